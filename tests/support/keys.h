// For the tests of the key file, the key editor and the title screen: a fresh run-time in a
// temporary directory of its own, KEYS.ZAN written from bytes or fixtures, and what a function
// key types.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/files.h"
#include "support/temp_dir.h"
#include "test_hooks.h"
#include "zan/console.h"
#include "zan/runtime.h"

namespace zan::test {

// A key file of the fixtures (tests/fixtures/keys/NAME).
inline std::string fixture(std::string_view name) {
  const std::string path = std::string(ZAN_FIXTURES) + "/keys/" + std::string(name);
  std::string bytes = read_bytes(path);
  EXPECT_FALSE(bytes.empty()) << "missing fixture " << path;
  return bytes;
}

// Ten texts as SAVE_KEYS lays them out: each followed by CR LF, nothing else.
inline std::string key_file_bytes(const std::array<std::string, kFunctionKeys>& texts) {
  std::string bytes;
  for (const std::string& text : texts) bytes += text + "\r\n";
  return bytes;
}

// What function key n types, read back through READ_LINE on row 25 between two brackets (so an
// empty text shows as "[]"). Leaves rows 1-24 as they were.
inline std::string typed_by(HeadlessConsole& con, int n) {
  con.type("[");
  con.press_function(n);
  con.type("]\r");
  Screen& s = screen();
  const int row = s.cursor_row();
  const int col = s.cursor_col();
  s.move_cursor(25, 1);
  std::string line = READ_LINE();
  s.move_cursor(row, col);
  return line;
}

// Each test runs in a fresh run-time state, in an empty temporary directory of its own.
class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    con_ = &reset_for_test();
    old_dir_ = std::filesystem::current_path();
    dir_ = make_temp_dir("zan-keys-");
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
  }

  void TearDown() override { std::filesystem::current_path(old_dir_); }

  HeadlessConsole& con() { return *con_; }
  std::string typed_by(int n) { return zan::test::typed_by(*con_, n); }

  HeadlessConsole* con_ = nullptr;
  std::filesystem::path old_dir_;
  std::string dir_;
};

}  // namespace zan::test
