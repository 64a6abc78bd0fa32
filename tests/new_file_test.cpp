// zanplay's new data files (zanplay/new_file.cpp, on the platform layer's writer): a file that
// is there is left, a new one is written whole, and each step that fails is said as zanplay says
// it, with the file, what it was for, the step and the reason, leaving nothing behind.
#include "new_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include "file_io.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "zan/errors.h"

namespace {

namespace fs = std::filesystem;
using zan::detail::FileIo;
using zanplay::create_new_file;

// new_file.cpp is compiled into this program with the platform layer's objects, so the table it
// writes through is this program's own (active_file_io), not the one inside libzanrt.
class NewFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zan::detail::restore_file_io();
    old_dir_ = fs::current_path();
    fs::current_path(zan::test::make_temp_dir("zan_new_file_"));
  }
  void TearDown() override {
    zan::detail::restore_file_io();
    fs::current_path(old_dir_);
  }
  fs::path old_dir_;
};

TEST_F(NewFileTest, WritesANewFileAndLeavesOneThatIsThere) {
  EXPECT_TRUE(create_new_file("MARK.ZAN", "123456", "the passport"));
  EXPECT_EQ(zan::test::read_bytes("MARK.ZAN"), "123456");
  EXPECT_FALSE(create_new_file("MARK.ZAN", "654321", "the passport"));
  EXPECT_EQ(zan::test::read_bytes("MARK.ZAN"), "123456");
}

TEST_F(NewFileTest, AFailingStepIsSaidWithTheFileItsPurposeAndTheReason) {
  struct Case {
    const char* name;
    std::function<void(FileIo&)> break_io;
    const char* message;
  };
  const auto failing = [](int error) {
    return [error](int, const char*, const char*) {
      errno = error;
      return -1;
    };
  };
  const Case cases[] = {
      {"NOTADIR/MARK.ZAN", [](FileIo&) {},
       "NOTADIR/MARK.ZAN: cannot write the passport: look for it: Not a directory"},
      {"NODIR/MARK.ZAN", [](FileIo&) {},
       "NODIR/MARK.ZAN: cannot write the passport: create a temporary file: No such file or "
       "directory"},
      {"MARK.ZAN",
       [](FileIo& io) {
         io.write = [](int, const void*, std::size_t) -> ssize_t {
           errno = ENOSPC;
           return -1;
         };
       },
       "MARK.ZAN: cannot write the passport: write: No space left on device"},
      {"MARK.ZAN",
       [](FileIo& io) {
         io.fsync = [](int) {
           errno = EIO;
           return -1;
         };
       },
       "MARK.ZAN: cannot write the passport: fsync: Input/output error"},
      {"MARK.ZAN",
       [](FileIo& io) {
         io.close = [](int fd) {
           ::close(fd);
           errno = EDQUOT;
           return -1;
         };
       },
       "MARK.ZAN: cannot write the passport: close: Disk quota exceeded"},
      {"MARK.ZAN", [&](FileIo& io) { io.link = failing(EACCES); },
       "MARK.ZAN: cannot write the passport: link: Permission denied"},
      {"MARK.ZAN",
       [&](FileIo& io) {
         io.create_unnamed = [](int) {
           errno = EOPNOTSUPP;  // a file system without hard links makes no unnamed file
           return -1;
         };
         io.link = failing(EPERM);
         io.rename = failing(EROFS);
       },
       "MARK.ZAN: cannot write the passport: rename: Read-only file system"},
  };
  ASSERT_TRUE(zan::test::write_bytes("NOTADIR", ""));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    zan::detail::restore_file_io();
    c.break_io(zan::detail::active_file_io());
    try {
      create_new_file(c.name, "123456", "the passport");
      ADD_FAILURE() << "no error";
    } catch (const zan::RuntimeError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator("."), {}), 1) << "only NOTADIR is left";
  }
}

}  // namespace
