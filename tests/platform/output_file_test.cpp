// A file written from its start (output_file.h): made or emptied, written piece by piece, and
// each call's failure given back as the system's error, with the fault hook of file_io.h
// reaching every step as it reaches the writer of whole files.
#include "output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "file_io.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using zan::detail::FileIo;
using zan::detail::OutputFile;

// Gives each test an empty directory of its own as the current one, so the tests can use bare
// names such as GAME.REC, and starts it with the real system calls in the table.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zan::detail::restore_file_io();
    old_dir_ = fs::current_path();
    fs::current_path(zan::test::make_temp_dir("zan_output_file_"));
  }
  void TearDown() override {
    // The table is shared by the whole process, and a test may end with a hook still set, as the
    // one that replaces pwrite does; without this the next user of the table would inherit the
    // failure.
    zan::detail::restore_file_io();
    fs::current_path(old_dir_);
  }
  fs::path old_dir_;
};

TEST_F(OutputFileTest, MakesANewFileOrEmptiesOneAndWritesItPieceByPiece) {
  // The second pass puts 100 bytes under the name first. The two writes make only 12, so a file
  // that was opened without being emptied would show a tail of x's in the last check.
  for (const bool there : {false, true}) {
    SCOPED_TRACE(there ? "a longer file there" : "no file there");
    if (there) {
      ASSERT_TRUE(zan::test::write_bytes("GAME.REC", std::string(100, 'x')));
    }
    std::error_code error;
    OutputFile file = OutputFile::create_or_truncate("GAME.REC", error);
    ASSERT_FALSE(error) << error.message();
    ASSERT_TRUE(file.is_open());
    // Each call returns a std::error_code, which is false when it holds no error, so EXPECT_FALSE
    // here means success.
    EXPECT_FALSE(file.write("first "));
    EXPECT_FALSE(file.write("second"));
    EXPECT_FALSE(file.sync());
    EXPECT_FALSE(file.close());
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(zan::test::read_bytes("GAME.REC"), "first second");
  }
}

TEST_F(OutputFileTest, EachFailingStepGivesTheSystemsError) {
  const auto failing_write = [](int error) {
    return [error](int, const void*, std::size_t) -> ssize_t {
      errno = error;
      return -1;
    };
  };
  struct Case {
    const char* what;
    std::function<void(FileIo&)> break_io;
    // The steps are judged one by one: a failed write is followed by a sync and a close that are
    // expected to give 0, so an earlier error must not stick to the file.
    int create, write, sync, close;  // the error each step gives (0: none)
  };
  const Case cases[] = {
      {"the open",
       [](FileIo& io) {
         io.create_or_truncate = [](const char*) {
           errno = EACCES;
           return -1;
         };
       },
       EACCES, 0, 0, 0},
      {"a write", [&](FileIo& io) { io.write = failing_write(ENOSPC); }, 0, ENOSPC, 0, 0},
      {"a write that takes nothing",
       [](FileIo& io) { io.write = [](int, const void*, std::size_t) -> ssize_t { return 0; }; }, 0,
       EIO, 0, 0},
      {"the sync",
       [](FileIo& io) {
         io.fsync = [](int) {
           errno = EIO;
           return -1;
         };
       },
       0, 0, EIO, 0},
      {"the close",
       [](FileIo& io) {
         // The descriptor is really closed before the failure is reported, so the case leaks none.
         io.close = [](int fd) {
           ::close(fd);
           errno = EDQUOT;
           return -1;
         };
       },
       0, 0, 0, EDQUOT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zan::detail::restore_file_io();
    // Must follow the restore above, or the hooks of earlier cases would add up and a later case
    // would fail at the wrong step.
    c.break_io(zan::detail::active_file_io());
    std::error_code error;
    OutputFile file = OutputFile::create_or_truncate("GAME.REC", error);
    EXPECT_EQ(error.value(), c.create);
    EXPECT_EQ(file.is_open(), c.create == 0);
    if (c.create != 0) {
      EXPECT_EQ(file.write("x").value(), EBADF);  // nothing is written to a file not open
      EXPECT_FALSE(fs::exists("GAME.REC"));
      continue;
    }
    // A write that returns 0 sets no errno, yet EIO is expected: no progress has to count as an
    // error.
    EXPECT_EQ(file.write("record").value(), c.write);
    EXPECT_EQ(file.sync().value(), c.sync);
    EXPECT_EQ(file.close().value(), c.close);
    // Holds for the failed close too: the file gives up its descriptor whatever close returned.
    EXPECT_FALSE(file.is_open());
    fs::remove("GAME.REC");
  }
}

TEST_F(OutputFileTest, ADirectoryIsNoFileToWrite) {
  fs::create_directory("GAME.REC");
  std::error_code error;
  const OutputFile file = OutputFile::create_or_truncate("GAME.REC", error);
  EXPECT_EQ(error, std::errc::is_a_directory);
  EXPECT_FALSE(file.is_open());
}

// The exclusive make leaves whatever has the name, a broken link included; a file it made is
// rewritten in place at an offset, the appends going on at its end.
TEST_F(OutputFileTest, MadeOnlyWhereNothingHasTheNameAndRewrittenInPlace) {
  ASSERT_TRUE(zan::test::write_bytes("THEIRS.REC", "keep"));
  fs::create_symlink("nowhere", "LINK.REC");
  for (const char* taken : {"THEIRS.REC", "LINK.REC"}) {
    SCOPED_TRACE(taken);
    std::error_code error;
    const OutputFile file = OutputFile::create_exclusive(taken, error);
    EXPECT_EQ(error, std::errc::file_exists);
    EXPECT_FALSE(file.is_open());
  }
  EXPECT_EQ(zan::test::read_bytes("THEIRS.REC"), "keep");
  EXPECT_TRUE(fs::is_symlink("LINK.REC"));
  // An open that followed the broken link would have made its target, so the target's absence is
  // checked as well as the link itself.
  EXPECT_FALSE(fs::exists("nowhere"));

  std::error_code error;
  OutputFile file = OutputFile::create_exclusive("GAME.REC", error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_FALSE(file.write("header      \n"));
  // Offset 7 is just past "header ", so NEW takes the place of three of the padding spaces and the
  // line keeps its 13 bytes. The next write must still land at offset 13, not at 10 where this one
  // ended.
  EXPECT_FALSE(file.write_at(7, "NEW"));
  EXPECT_FALSE(file.write("event\n"));
  EXPECT_FALSE(file.close());
  EXPECT_EQ(zan::test::read_bytes("GAME.REC"), "header NEW  \nevent\n");

  zan::detail::active_file_io().pwrite = [](int, const void*, std::size_t, off_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  file = OutputFile::create_or_truncate("GAME.REC", error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_EQ(file.write_at(0, "x").value(), EIO);
}

// A handle another program handed on is taken only where it is a regular file open for
// writing, and is then kept from the programs this one starts.
TEST_F(OutputFileTest, AHandedOnHandleIsTakenOnlyForAFileOpenForWriting) {
  ASSERT_TRUE(zan::test::write_bytes("GAME.REC", ""));
  const int read_only = ::open("GAME.REC", O_RDONLY);
  const int writable = ::open("GAME.REC", O_WRONLY | O_APPEND);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ASSERT_GE(read_only, 0);
  ASSERT_GE(writable, 0);
  // In turn: no descriptor, a regular file not open for writing, a writable end that is no regular
  // file, and a number not expected to be open.
  for (const int refused : {-1, read_only, pipe_ends[1], 999}) {
    SCOPED_TRACE(refused);
    std::error_code error;
    const OutputFile file = OutputFile::adopt(refused, error);
    EXPECT_EQ(error.value(), EBADF);
    EXPECT_FALSE(file.is_open());
  }
  EXPECT_EQ(::fcntl(pipe_ends[1], F_GETFD), 0) << "a refused handle is left as it was";
  std::error_code error;
  OutputFile file = OutputFile::adopt(writable, error);
  ASSERT_FALSE(error) << error.message();
  // The very descriptor is taken over, not a duplicate, so file.close() below closes it and the
  // last loop leaves it out.
  EXPECT_EQ(file.handle(), writable);
  EXPECT_EQ(::fcntl(writable, F_GETFD), FD_CLOEXEC);
  EXPECT_FALSE(file.write("line\n"));
  EXPECT_FALSE(file.close());
  EXPECT_EQ(zan::test::read_bytes("GAME.REC"), "line\n");
  for (const int fd : {read_only, pipe_ends[0], pipe_ends[1]}) ::close(fd);
}

}  // namespace
