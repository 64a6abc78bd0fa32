// Shared by the tests of the key file, the key editor and the title screen: a fresh run-time in
// a temporary directory of its own, KEYS.ZAN written from bytes or fixtures, and what a function
// key types.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "test_hooks.h"
#include "zan/cp437.h"
#include "zan/runtime.h"

namespace zan::testing {

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline std::string fixture(std::string_view name) {
  const std::string path = std::string(ZAN_FIXTURES) + "/keys/" + std::string(name);
  std::string bytes = read_bytes(path);
  EXPECT_FALSE(bytes.empty()) << "missing fixture " << path;
  return bytes;
}

// Ten texts as SAVE_KEYS lays them out: each followed by CR LF, nothing else.
inline std::string key_file_bytes(const std::array<std::string, 10>& texts) {
  std::string bytes;
  for (const std::string& text : texts) bytes += text + "\r\n";
  return bytes;
}

inline ino_t inode_of(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_ino;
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
    char name[] = "/tmp/zan-keys-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }

  void TearDown() override {
    std::filesystem::current_path(old_dir_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  HeadlessConsole& con() { return *con_; }
  std::string typed_by(int n) { return zan::testing::typed_by(*con_, n); }

  HeadlessConsole* con_ = nullptr;
  std::filesystem::path old_dir_;
  std::string dir_;
};

}  // namespace zan::testing

namespace zan::testing {

// Row `row` of a screen as glyphs, trailing blanks dropped.
inline std::string trimmed_row(const Screen& s, int row) {
  std::string text = s.row_text(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The glyphs of columns first-last of a row, blanks kept.
inline std::string cells_text(const Screen& s, int row, int first, int last) {
  std::string text;
  for (int col = first; col <= last; ++col)
    text += to_utf8(std::string(1, static_cast<char>(s.at(row, col).code)));
  return text;
}

}  // namespace zan::testing
