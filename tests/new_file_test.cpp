// A program's new data files (zan::create_new_file, runtime/new_file.cpp, on the platform
// layer's writer inside libzanrt): a file that is there is left, a new one is written whole, and
// each step that fails is said as zanplay says it, with the file, what it was for, the step and
// the reason, leaving nothing behind. zanplay's starter KEYS.ZAN is written there, under the
// fault hook of libzanrt's table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include "file_io.h"
#include "starter_keys.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "test_hooks.h"
#include "zan/errors.h"
#include "zan/runtime.h"

namespace {

namespace fs = std::filesystem;
using zan::create_new_file;
using zan::detail::FileIo;

// The table the file is written through is libzanrt's own (the tests' build reaches it through
// test_hooks.h), the one every other file of a program is written through.
class NewFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zan::detail::reset_file_io();
    old_dir_ = fs::current_path();
    fs::current_path(zan::test::make_temp_dir("zan_new_file_"));
  }
  void TearDown() override {
    zan::detail::reset_file_io();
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
    zan::detail::reset_file_io();
    c.break_io(zan::detail::file_io());
    try {
      create_new_file(c.name, "123456", "the passport");
      ADD_FAILURE() << "no error";
    } catch (const zan::RuntimeError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator("."), {}), 1) << "only NOTADIR is left";
  }
}

// The fault hook set on libzanrt's table reaches zanplay's starter KEYS.ZAN: its write fails
// as zanplay says it, and leaves no file; with the hook gone it is written.
TEST_F(NewFileTest, LibzanrtsFaultHookFailsZanplaysStarterFile) {
  zan::detail::file_io().write = [](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  try {
    zanplay::write_starter_keys();
    ADD_FAILURE() << "the starter keys were written past the fault hook";
  } catch (const zan::RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()),
              "KEYS.ZAN: cannot write the starter keys: write: No space left on device");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator("."), {}), 0);
  zan::detail::reset_file_io();
  EXPECT_TRUE(zanplay::write_starter_keys());
  EXPECT_TRUE(fs::exists("KEYS.ZAN"));
}

}  // namespace
