// Tests of the numbered files: the item reader, record reads, and output that is saved whole or
// not at all, each in a fresh temporary directory of its own.
#include "support/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "file_io.h"
#include "internal.h"
#include "support/temp_dir.h"
#include "test_hooks.h"
#include "zan/runtime.h"

namespace {

namespace fs = std::filesystem;
using zan::CLOSE_FILE;
using zan::FileMode;
using zan::OPEN_FILE;
using zan::READ_ITEM;
using zan::READ_RECORD;
using zan::WRITE_LINE;

using zan::test::read_bytes;
using zan::test::write_bytes;

// The fixture path comes from a build-time macro. It has to be absolute, because SetUp moves the
// working directory into a temporary one and a relative path would be looked up there.
std::string fixture(std::string_view name) {
  return read_bytes(std::string(ZAN_FIXTURES) + "/" + std::string(name));
}

// What a directory holds, sorted, hidden names included (a left temporary file shows here).
std::vector<std::string> entries(const fs::path& dir = ".") {
  // A directory iterator gives names in no promised order and leaves out "." and "..", so sorting
  // is what lets tests compare the result with a fixed list.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Turns a thrown RuntimeError into its text, so that a test can compare messages directly. A call
// that does not throw gives "(no error)", which then shows up in the failed comparison. Exceptions
// of other types pass through and fail the test by themselves.
std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const zan::RuntimeError& error) {
    return error.what();
  }
  return "(no error)";
}

// Works on number 1, which must be free. It does not check that the file ends after `count` items;
// with fewer items READ_ITEM throws, CLOSE_FILE is skipped, and number 1 stays open until the
// files are forgotten.
std::vector<std::string> read_items(std::string_view name, int count) {
  std::vector<std::string> items;
  OPEN_FILE(1, name, FileMode::Input);
  for (int i = 0; i < count; ++i) items.push_back(READ_ITEM(1));
  CLOSE_FILE(1);
  return items;
}

// Also works on number 1. An output error can come out of WRITE_LINE or only out of CLOSE_FILE, so
// tests of failing saves wrap this whole call in error_of rather than a single step.
void save_lines(std::string_view name, const std::vector<std::string>& lines) {
  OPEN_FILE(1, name, FileMode::Output);
  for (const auto& line : lines) WRITE_LINE(1, line);
  CLOSE_FILE(1);
}

// stat follows symbolic links, so this gives the bits of the target. The mask drops the file type
// and the set-user-ID, set-group-ID and sticky bits.
mode_t permission_bits(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

// Listing /proc/self/fd itself opens a descriptor, which appears in the listing; hence the minus
// one. With 0, 1 and 2 open the iterator sees four entries and the result is 3.
int open_descriptors() {
  return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), {})) - 1;
}

// Ten lines with an empty third one. Saved with CR LF they take 66 bytes: eight lines of 7, the
// empty line's 2, and 8 for "new 10". The tests that cut writes into small pieces depend on this
// size being well above a few pieces.
const std::vector<std::string> kNewKeys = {"new 1", "new 2", "",      "new 4", "new 5",
                                           "new 6", "new 7", "new 8", "new 9", "new 10"};

// The open file numbers, the I/O hooks and the working directory belong to the whole process, so
// each test starts by resetting them and ends by restoring them. Tests of this class must
// therefore not run at the same time within one process.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zan::detail::forget_all_files();
    zan::detail::reset_file_io();
    dir_ = zan::test::make_temp_dir("zan_files_");
    old_dir_ = fs::current_path();
    fs::current_path(dir_);
    // Counted last, when the directory is in place and no numbered file is open, so that TearDown
    // compares against a clean start.
    descriptors_ = open_descriptors();
  }

  void TearDown() override {
    // Forgetting comes before the descriptor count: a test may end with a number still open, and
    // that file has to be closed before anything left over can be called a leak.
    zan::detail::forget_all_files();
    zan::detail::reset_file_io();
    // Every path through the file services, failures included, closes what it opened.
    EXPECT_EQ(open_descriptors(), descriptors_);
    // A mount test ends with its working directory inside the mount, so the directory is changed
    // back first. MNT_DETACH takes the mount out of the tree at once even if something still uses
    // it.
    fs::current_path(old_dir_);
    if (!mount_.empty()) ::umount2(mount_.c_str(), MNT_DETACH);
  }

  // A tmpfs at `name` inside the test's directory; false (with the reason) when none can be had.
  bool mount_tmpfs(const std::string& name, const std::string& options, std::string* why) {
    // Root alone is not enough, for instance in a container without the mount capability, so a
    // failing mount call is also reported through `why`. Callers then skip the test instead of
    // failing it.
    if (::geteuid() != 0) {
      *why = "mounting needs root";
      return false;
    }
    fs::create_directory(name);
    const std::string path = (dir_ / name).string();
    if (::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      *why = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
      return false;
    }
    // Set only after the mount has succeeded, so TearDown never unmounts something that was not
    // mounted here. There is room for one path, so a test can have one such mount.
    mount_ = path;
    return true;
  }

  // The test's own directory, which is also its working directory, so tests can use bare file
  // names.
  fs::path dir_;
  fs::path old_dir_;
  // Empty while nothing is mounted; otherwise the full path, which stays valid after the working
  // directory changes.
  std::string mount_;
  int descriptors_ = 0;
};

// ---- The item reader ----------------------------------------------------------------------------

TEST_F(FilesTest, TenItemsKeepEmptyLinesCommasQuotesAndBlanks) {
  // An item is a whole line: commas do not split it, quotes are not removed, and blanks at either
  // end stay.
  ASSERT_TRUE(write_bytes("KEYS.ZAN", fixture("ten_lines_empty_third.zan")));
  const std::vector<std::string> expected = {"get lamp",
                                             "north, then east",
                                             "",
                                             "say \"xyzzy\"",
                                             "   three blanks first",
                                             "trailing blanks   ",
                                             "\"quoted, with comma\"",
                                             "a,b,,c",
                                             " ",
                                             "tenth line"};
  EXPECT_EQ(read_items("KEYS.ZAN", 10), expected);
}

TEST_F(FilesTest, TwelveLinesReadTenAndEightLinesRunOut) {
  ASSERT_TRUE(write_bytes("KEYS.ZAN", fixture("twelve_lines.zan")));
  const std::vector<std::string> items = read_items("KEYS.ZAN", 10);
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items.front(), "line 1");
  EXPECT_EQ(items.back(), "line 10");

  ASSERT_TRUE(write_bytes("KEYS.ZAN", fixture("eight_lines.zan")));
  OPEN_FILE(1, "KEYS.ZAN", FileMode::Input);
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(READ_ITEM(1), "line " + std::to_string(n));
  EXPECT_EQ(error_of([] { READ_ITEM(1); }), "KEYS.ZAN: input past end of file");
  // Reading past the end gives the same error again and leaves the number open, so the CLOSE_FILE
  // below still succeeds.
  EXPECT_EQ(error_of([] { READ_ITEM(1); }), "KEYS.ZAN: input past end of file");
  CLOSE_FILE(1);
}

TEST_F(FilesTest, CrLfLfAndLoneCrEachEndALine) {
  ASSERT_TRUE(write_bytes("MIXED.ZAN", fixture("mixed_line_ends.zan")));
  OPEN_FILE(2, "MIXED.ZAN", FileMode::Input);
  // Each empty item comes from two line ends in a row, and the last item has no line end at all.
  // The reader must neither drop the former nor lose the latter.
  for (const char* item :
       {"crlf", "lf", "lone cr", "crlf again", "", "six", "", "last, no line end"}) {
    EXPECT_EQ(READ_ITEM(2), item);
  }
  EXPECT_EQ(error_of([] { READ_ITEM(2); }), "MIXED.ZAN: input past end of file");
  CLOSE_FILE(2);
}

TEST_F(FilesTest, LineEndsAcrossTheEdgeOfAReadChunk) {
  constexpr std::size_t kChunk = zan::detail::kReadChunkBytes;
  for (const std::string end : {"\r\n", "\r", "\n"}) {
    // With CR LF, the three lengths put the pair at the very end of the first chunk, split it with
    // CR last in one chunk and LF first in the next, or put it wholly in the second chunk. In the
    // split case a reader that forgets the CR would return an extra empty item before "after".
    for (std::size_t length : {kChunk - 2, kChunk - 1, kChunk}) {
      SCOPED_TRACE(testing::Message() << "line end " << testing::PrintToString(end)
                                      << ", first line " << length << " bytes");
      const std::string first(length, 'a');
      ASSERT_TRUE(write_bytes("EDGE.ZAN", first + end + "after" + end + end + "end"));
      OPEN_FILE(1, "EDGE.ZAN", FileMode::Input);
      EXPECT_EQ(READ_ITEM(1), first);
      EXPECT_EQ(READ_ITEM(1), "after");
      EXPECT_EQ(READ_ITEM(1), "");
      EXPECT_EQ(READ_ITEM(1), "end");
      EXPECT_EQ(error_of([] { READ_ITEM(1); }), "EDGE.ZAN: input past end of file");
      CLOSE_FILE(1);
    }
  }
}

TEST_F(FilesTest, EmptyFilesAndLastLines) {
  struct Case {
    const char* bytes;
    std::vector<std::string> items;
  };
  // A line end closes a line and does not start another, so "x" and "x\r" both hold one item, and
  // an empty file holds none. "\r\r\n" is a lone CR followed by a CR LF pair: two empty items, not
  // three.
  const Case cases[] = {
      {"", {}},     {"\r\n", {""}}, {"\n\n", {"", ""}}, {"\r\r\n", {"", ""}},
      {"x", {"x"}}, {"x\r", {"x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    ASSERT_TRUE(write_bytes("LAST.ZAN", c.bytes));
    OPEN_FILE(1, "LAST.ZAN", FileMode::Input);
    for (const auto& item : c.items) EXPECT_EQ(READ_ITEM(1), item);
    EXPECT_EQ(error_of([] { READ_ITEM(1); }), "LAST.ZAN: input past end of file");
    CLOSE_FILE(1);
  }
}

// ---- Writing lines -----------------------------------------------------------------------------

TEST_F(FilesTest, KeyFileLayoutIsExactlyTheTextsAndCrLf) {
  save_lines("KEYS.ZAN", {"abc", "", "", "", "", "", "", "", "", ""});
  std::string expected = "abc\r\n";
  for (int i = 0; i < 9; ++i) expected += "\r\n";
  // Five bytes for "abc" with its line end, and nine empty lines of two bytes each: 5 + 18 = 23.
  // This guards the expected text itself before it is compared with the file.
  ASSERT_EQ(expected.size(), 23u);
  EXPECT_EQ(read_bytes("KEYS.ZAN"), expected);
}

TEST_F(FilesTest, EveryByteButCrAndLfRoundTrips) {
  // The 254 byte values that can stand inside a line. CR and LF are left out because the reader
  // takes either as a line end, so a text holding one would come back as several items.
  std::string all;
  for (int code = 0; code < 256; ++code) {
    if (code != '\r' && code != '\n') all += static_cast<char>(code);
  }
  const std::vector<std::string> lines = {
      all, "", "  \"a, b\" ", std::string(1, '\0'), std::string(1024 * 1024, 'x'), "last"};
  save_lines("ROUND.ZAN", lines);
  EXPECT_EQ(read_items("ROUND.ZAN", static_cast<int>(lines.size())), lines);
}

TEST_F(FilesTest, OutputAppearsOnlyAtClose) {
  ASSERT_TRUE(write_bytes("KEYS.ZAN", "old\r\n"));
  OPEN_FILE(1, "KEYS.ZAN", FileMode::Output);
  WRITE_LINE(1, "new");
  // While the number is open, the target's name still shows the old content; the new lines become
  // visible in one step at CLOSE_FILE.
  EXPECT_EQ(read_bytes("KEYS.ZAN"), "old\r\n");
  CLOSE_FILE(1);
  EXPECT_EQ(read_bytes("KEYS.ZAN"), "new\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"KEYS.ZAN"});

  // Opening and closing without a single line still saves, and gives an empty file.
  OPEN_FILE(1, "EMPTY.ZAN", FileMode::Output);
  CLOSE_FILE(1);
  EXPECT_EQ(read_bytes("EMPTY.ZAN"), "");
}

TEST_F(FilesTest, ForgettingAnOutputFileRemovesItsTemporary) {
  ASSERT_TRUE(write_bytes("KEYS.ZAN", "old\r\n"));
  OPEN_FILE(1, "KEYS.ZAN", FileMode::Output);
  OPEN_FILE(2, "NEW.ZAN", FileMode::Output);
  WRITE_LINE(1, "new");
  WRITE_LINE(2, "new");
  // Forgetting drops the output instead of saving it: KEYS.ZAN keeps its old bytes and NEW.ZAN
  // never appears.
  zan::detail::forget_all_files();
  EXPECT_EQ(entries(), std::vector<std::string>{"KEYS.ZAN"});
  EXPECT_EQ(read_bytes("KEYS.ZAN"), "old\r\n");
}

TEST_F(FilesTest, PermissionBitsAreKept) {
  struct Case {
    int old_mode;  // -1: no old file
    mode_t umask;
    mode_t expected;
  };
  // A replaced file keeps its old bits whatever the umask is, so 0777 under umask 077 stays 0777.
  // A new file gets 0666 less the umask: 022 gives 0644 and 027 gives 0640.
  const Case cases[] = {
      {0604, 022, 0604}, {0600, 022, 0600}, {0777, 077, 0777}, {-1, 022, 0644}, {-1, 027, 0640}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << "old " << c.old_mode << ", umask " << c.umask);
    fs::remove("KEYS.ZAN");
    if (c.old_mode >= 0) {
      ASSERT_TRUE(write_bytes("KEYS.ZAN", "old\r\n"));
      // chmod ignores the umask, so the old file has exactly the bits of the case, however it was
      // created.
      ASSERT_EQ(::chmod("KEYS.ZAN", static_cast<mode_t>(c.old_mode)), 0);
    }
    // The umask belongs to the whole process, so it is changed just for the save and then put
    // back.
    const mode_t old_umask = ::umask(c.umask);
    save_lines("KEYS.ZAN", kNewKeys);
    ::umask(old_umask);
    EXPECT_EQ(permission_bits("KEYS.ZAN"), c.expected);
  }
}

TEST_F(FilesTest, SymlinkedTargetKeepsItsLink) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // link name, what it holds
    std::string real;
    bool real_exists;
  };
  // An absolute target checks that the save does not simply join every link's text to the
  // directory holding the link. A relative one is resolved from the link's own directory:
  // "data/hop" holding "keys.txt" means data/keys.txt.
  const std::string absolute = (dir_ / "data" / "keys.txt").string();
  const Case cases[] = {
      {"relative link into a directory", {{"KEYS.ZAN", "data/keys.txt"}}, "data/keys.txt", true},
      {"absolute link", {{"KEYS.ZAN", absolute}}, "data/keys.txt", true},
      {"chain of links",
       {{"KEYS.ZAN", "data/hop"}, {"data/hop", "keys.txt"}},
       "data/keys.txt",
       true},
      {"dangling link", {{"KEYS.ZAN", "data/keys.txt"}}, "data/keys.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("data");
    // Removes the link itself, not what it points to, so links from the last case cannot affect
    // this one.
    fs::remove("KEYS.ZAN");
    fs::create_directory("data");
    if (c.real_exists) {
      ASSERT_TRUE(write_bytes(c.real, "old\r\n"));
    }
    for (const auto& [link, target] : c.links) fs::create_symlink(target, link);

    save_lines("KEYS.ZAN", {"new"});
    // Renaming a new file straight over KEYS.ZAN would replace the link by a regular file. Every
    // link in the chain must still be there with its text unchanged, while the new bytes are in
    // the real file, even if that did not exist before.
    for (const auto& [link, target] : c.links) {
      ASSERT_TRUE(fs::is_symlink(link)) << link;
      EXPECT_EQ(fs::read_symlink(link).string(), target);
    }
    EXPECT_EQ(read_bytes(c.real), "new\r\n");
    // Temporary files have hidden names, and both the link's directory and the target's are
    // searched for leftovers.
    for (const auto& name : entries("data")) EXPECT_NE(name.front(), '.') << name;
    for (const auto& name : entries()) EXPECT_NE(name.front(), '.') << name;
  }
}

// ---- Output that fails
// ----------------------------------------------------------------------------

// The old file survives byte for byte, no temporary is left, and the number is free again.
void expect_old_file_intact(const std::string& old) {
  // Looks in the working directory and expects KEYS.ZAN to be alone there, so a test on a mounted
  // file system must change into it first. The failing CLOSE_FILE is what shows that number 1 is
  // free.
  EXPECT_EQ(read_bytes("KEYS.ZAN"), old);
  EXPECT_EQ(entries(), std::vector<std::string>{"KEYS.ZAN"});
  EXPECT_EQ(error_of([] { CLOSE_FILE(1); }), "file #1 not open");
}

TEST_F(FilesTest, FailedSaveLeavesTheOldFile) {
  using Io = zan::detail::FileIo;
  struct Case {
    const char* what;
    // Replaces one operation in the hooks. The counter is passed by reference so that a hook can
    // fail at a chosen call; it lives in the loop body and so outlasts the save that uses it.
    std::function<void(Io&, int&)> break_io;
    const char* message;
  };
  const Case cases[] = {
      {"write fails at once",
       [](Io& io, int&) {
         io.write = [](int, const void*, std::size_t) -> ssize_t {
           errno = ENOSPC;
           return -1;
         };
       },
       "KEYS.ZAN: cannot write: No space left on device"},
      {"write fails part-way",
       [](Io& io, int& calls) {
         io.write = [&calls](int fd, const void* data, std::size_t size) -> ssize_t {
           // The first two calls store at most 7 bytes each and the third fails, so no more than
           // 14 of the 66 bytes have been written when the error comes. The unfinished output must
           // not reach KEYS.ZAN.
           if (++calls == 3) {
             errno = EIO;
             return -1;
           }
           return ::write(fd, data, std::min<std::size_t>(size, 7));
         };
       },
       "KEYS.ZAN: cannot write: Input/output error"},
      {"fsync fails",
       [](Io& io, int&) {
         io.fsync = [](int) {
           errno = EIO;
           return -1;
         };
       },
       "KEYS.ZAN: cannot write: Input/output error"},
      {"close fails",
       [](Io& io, int&) {
         // The descriptor is really closed before failure is reported; otherwise the count in
         // TearDown would find it still open. errno is set afterwards because the real close may
         // change it.
         io.close = [](int fd) {
           ::close(fd);
           errno = EDQUOT;
           return -1;
         };
       },
       "KEYS.ZAN: cannot write: Disk quota exceeded"},
      {"rename fails",
       [](Io& io, int&) {
         // Fails when the new content is already complete, so this case checks that a finished
         // temporary file is removed too.
         io.rename = [](int, const char*, const char*) {
           errno = EACCES;
           return -1;
         };
       },
       "KEYS.ZAN: cannot write: Permission denied"},
  };
  const std::string old = fixture("ten_lines_empty_third.zan");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write_bytes("KEYS.ZAN", old));
    int calls = 0;
    zan::detail::reset_file_io();
    c.break_io(zan::detail::file_io(), calls);
    EXPECT_EQ(error_of([] { save_lines("KEYS.ZAN", kNewKeys); }), c.message);
    // The real operations are back before the checks, and before `calls` goes out of scope while a
    // hook may still refer to it.
    zan::detail::reset_file_io();
    expect_old_file_intact(old);
  }
}

TEST_F(FilesTest, WriteThatFailsBeforeCloseFreesTheNumber) {
  ASSERT_TRUE(write_bytes("KEYS.ZAN", "old\r\n"));
  zan::detail::file_io().write = [](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  OPEN_FILE(1, "KEYS.ZAN", FileMode::Output);
  // One line of a full write chunk makes the error come out of WRITE_LINE, not CLOSE_FILE as with
  // short output. The number is freed at that moment, so the next WRITE_LINE finds it not open.
  const std::string big(zan::detail::kWriteChunkBytes, 'x');
  EXPECT_EQ(error_of([&] { WRITE_LINE(1, big); }),
            "KEYS.ZAN: cannot write: No space left on device");
  EXPECT_EQ(error_of([] { WRITE_LINE(1, "more"); }), "file #1 not open");
  expect_old_file_intact("old\r\n");
}

TEST_F(FilesTest, ShortAndInterruptedWritesStillSaveEverything) {
  int calls = 0;
  zan::detail::file_io().write = [&calls](int fd, const void* data, std::size_t size) -> ssize_t {
    // Every second call is interrupted and the others take at most 3 bytes. The 66 bytes thus need
    // at least 22 successful writes, which makes 43 calls or more. The save must continue after a
    // short write from where it stopped, and repeat an interrupted one.
    if (++calls % 2 == 0) {
      errno = EINTR;
      return -1;
    }
    return ::write(fd, data, std::min<std::size_t>(size, 3));
  };
  save_lines("KEYS.ZAN", kNewKeys);
  EXPECT_EQ(read_items("KEYS.ZAN", 10), kNewKeys);
  // Shows that the hook was really used; otherwise the test could pass with a few ordinary writes.
  EXPECT_GT(calls, 20);
}

TEST_F(FilesTest, UnsyncedDirectoryIsReportedAfterTheSave) {
  int syncs = 0;
  zan::detail::file_io().fsync = [&syncs](int fd) {
    // The first sync of a save is for the file and the second for its directory. By the second the
    // new file already has its name, so the error cannot mean that the old content survived: the
    // message says "written", and the checks below expect the new bytes.
    if (++syncs == 2) {
      errno = EIO;
      return -1;
    }
    return ::fsync(fd);
  };
  EXPECT_EQ(error_of([] { save_lines("KEYS.ZAN", {"new"}); }),
            "KEYS.ZAN: written, but not synced to disk: Input/output error");
  EXPECT_EQ(read_bytes("KEYS.ZAN"), "new\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"KEYS.ZAN"});
}

TEST_F(FilesTest, ReadOnlyMountRefusesTheSave) {
  std::string why;
  if (!mount_tmpfs("ro", "size=64k", &why)) GTEST_SKIP() << why;
  const std::string old = fixture("ten_lines_empty_third.zan");
  ASSERT_TRUE(write_bytes("ro/KEYS.ZAN", old));
  // The mount starts out writable so that the old file can be put there, and is made read-only
  // afterwards. Unlike permission bits, a read-only mount stops root as well.
  ASSERT_EQ(::mount("tmpfs", mount_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0)
      << std::strerror(errno);
  // OPEN_FILE takes bare file names only, so the test moves into the mount instead of naming
  // "ro/KEYS.ZAN".
  fs::current_path("ro");
  EXPECT_EQ(error_of([] { save_lines("KEYS.ZAN", kNewKeys); }),
            "KEYS.ZAN: cannot write: Read-only file system");
  expect_old_file_intact(old);
}

TEST_F(FilesTest, FullFileSystemLeavesTheOldFile) {
  std::string why;
  if (!mount_tmpfs("tiny", "size=16k", &why)) GTEST_SKIP() << why;
  const std::string old = fixture("ten_lines_empty_third.zan");
  ASSERT_TRUE(write_bytes("tiny/KEYS.ZAN", old));
  fs::current_path("tiny");
  EXPECT_EQ(error_of([] {
              // A line of 256 KiB cannot fit in a 16 KiB file system, so the kernel itself reports
              // the lack of space, with no hook involved. The old file must survive although the
              // disk is full.
              save_lines("KEYS.ZAN", {std::string(256 * 1024, 'x'), "never reached"});
            }),
            "KEYS.ZAN: cannot write: No space left on device");
  expect_old_file_intact(old);
}

// ---- Records
// -------------------------------------------------------------------------------------

TEST_F(FilesTest, RecordsReadBytesOrBlanks) {
  struct Case {
    const char* what;
    std::optional<std::string> file;  // none: no file at all
    int length;
    int record;
    std::string expected;
  };
  // 200 bytes against the default length: record 2 starts at byte 128, leaving 72 bytes of "b",
  // and 56 blanks fill it up to 128.
  const std::string two_hundred = std::string(128, 'a') + std::string(72, 'b');
  // Records count from 1, so record n starts at (n - 1) * length; with length 6, record 2 of
  // "ABCDEFGHIJKL" is "GHIJKL". What the file cannot supply is blanks, never an error. Record
  // INT_MAX starts at 12,884,901,876, which does not fit in 32 bits, so the offset needs a wider
  // type. The control-byte strings give their length because a NUL would otherwise end them.
  const Case cases[] = {
      {"missing file", std::nullopt, 6, 1, "      "},
      {"short file", "123", 6, 1, "123   "},
      {"record 2", "ABCDEFGHIJKL", 6, 2, "GHIJKL"},
      {"record 2 cut short", "ABCDEFGHI", 6, 2, "GHI   "},
      {"past the end", "ABCDEF", 6, 2, "      "},
      {"far past the end", "ABCDEF", 6, INT_MAX, "      "},
      {"control bytes kept", std::string("\r\n\0a\xff\x1a", 6), 6, 1,
       std::string("\r\n\0a\xff\x1a", 6)},
      {"default length", two_hundred, zan::kDefaultRecordLength, 2,
       std::string(72, 'b') + std::string(56, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("MARK.ZAN");
    if (c.file) {
      ASSERT_TRUE(write_bytes("MARK.ZAN", *c.file));
    }
    OPEN_FILE(4, "MARK.ZAN", FileMode::Record, c.length);
    EXPECT_EQ(READ_RECORD(4, c.record), c.expected);
    CLOSE_FILE(4);
    // Opening for records must not create a missing file, and reading must leave an existing one
    // unchanged.
    EXPECT_EQ(fs::exists("MARK.ZAN"), c.file.has_value());
    if (c.file) {
      EXPECT_EQ(read_bytes("MARK.ZAN"), *c.file);
    }
  }
}

// ---- Numbers, names and modes
// ----------------------------------------------------------------------

TEST_F(FilesTest, MisusedNumbersNamesAndModesAreRunTimeErrors) {
  ASSERT_TRUE(write_bytes("KEYS.ZAN", fixture("eight_lines.zan")));
  fs::create_directory("sub");
  struct Case {
    const char* what;
    std::function<void()> action;
    const char* message;
  };
  // The order of checks shows in the messages: a number outside 1-255 is reported as bad even
  // where it is also not open. Opening a number twice is refused whatever the second name and mode
  // are.
  const Case cases[] = {
      {"missing input file", [] { OPEN_FILE(1, "NONE.ZAN", FileMode::Input); },
       "NONE.ZAN: file not found"},
      {"number already open",
       [] {
         OPEN_FILE(1, "KEYS.ZAN", FileMode::Input);
         OPEN_FILE(1, "OTHER.ZAN", FileMode::Output);
       },
       "file #1 already open"},
      {"read from a number not open", [] { READ_ITEM(3); }, "file #3 not open"},
      {"write to a number not open", [] { WRITE_LINE(3, "x"); }, "file #3 not open"},
      {"record from a number not open", [] { READ_RECORD(3, 1); }, "file #3 not open"},
      {"close a number not open", [] { CLOSE_FILE(3); }, "file #3 not open"},
      {"read after close",
       [] {
         OPEN_FILE(1, "KEYS.ZAN", FileMode::Input);
         CLOSE_FILE(1);
         READ_ITEM(1);
       },
       "file #1 not open"},
      {"number 0", [] { READ_ITEM(0); }, "file #0: bad file number (1-255)"},
      {"number 256", [] { OPEN_FILE(256, "KEYS.ZAN", FileMode::Input); },
       "file #256: bad file number (1-255)"},
      {"negative number", [] { CLOSE_FILE(-1); }, "file #-1: bad file number (1-255)"},
      {"write to an input file",
       [] {
         OPEN_FILE(1, "KEYS.ZAN", FileMode::Input);
         WRITE_LINE(1, "x");
       },
       "file #1 open for input, not output"},
      {"item from a record file",
       [] {
         OPEN_FILE(4, "KEYS.ZAN", FileMode::Record, 6);
         READ_ITEM(4);
       },
       "file #4 open for record, not input"},
      {"name with a directory", [] { OPEN_FILE(1, "sub/KEYS.ZAN", FileMode::Input); },
       "sub/KEYS.ZAN: not a bare file name"},
      {"empty name", [] { OPEN_FILE(1, "", FileMode::Output); }, "\"\": not a bare file name"},
      {"input from a directory", [] { OPEN_FILE(1, "sub", FileMode::Input); },
       "sub: cannot open: Is a directory"},
      {"output over a directory", [] { OPEN_FILE(1, "sub", FileMode::Output); },
       "sub: cannot write: Is a directory"},
      {"record length 0", [] { OPEN_FILE(4, "MARK.ZAN", FileMode::Record, 0); },
       "MARK.ZAN: record length 0 out of range (1-32767)"},
      {"record length 32768", [] { OPEN_FILE(4, "MARK.ZAN", FileMode::Record, 32768); },
       "MARK.ZAN: record length 32768 out of range (1-32767)"},
      {"record 0",
       [] {
         OPEN_FILE(4, "MARK.ZAN", FileMode::Record, 6);
         READ_RECORD(4, 0);
       },
       "file #4: bad record number 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(error_of(c.action), c.message);
    // Several actions open a file and then fail on the next call, leaving the number in use;
    // without this the next case would report "already open".
    zan::detail::forget_all_files();
  }
  // None of the refused calls may leave anything behind: no OTHER.ZAN from the second open, no
  // MARK.ZAN from the record cases, and no temporary file.
  EXPECT_EQ(entries(), (std::vector<std::string>{"KEYS.ZAN", "sub"}));
}

// A name that is not a regular file (a FIFO, a device) is refused at the open, before anything
// waits on it: a FIFO's open would otherwise wait for a writer that never comes. (Should the open
// still be waiting long after it began, a writer comes along to free it, and the test fails
// rather than hangs. The open itself may hold the FIFO open for a moment, to ask what it is:
// a writer let in at once could find that moment and take it for a wait.)
TEST_F(FilesTest, AFileThatIsNotRegularIsRefusedBeforeAnythingWaitsOnIt) {
  ASSERT_EQ(::mkfifo("PIPE.ZAN", 0600), 0);
  // The open follows the link, so what counts is the kind of file it leads to: a character device
  // here.
  fs::create_symlink("/dev/null", "NULL.ZAN");
  struct Case {
    const char* what;
    const char* name;
    FileMode mode;
  };
  const Case cases[] = {
      {"a FIFO for input", "PIPE.ZAN", FileMode::Input},
      {"a FIFO for records", "PIPE.ZAN", FileMode::Record},
      {"a device for input", "NULL.ZAN", FileMode::Input},
      {"a device for records", "NULL.ZAN", FileMode::Record},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<bool> done = false;
    // Runs beside the open because a blocked open would hold up the test's own thread, which then
    // could not help itself.
    std::thread writer([&done] {
      const auto rescue_from = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!done) {
        if (std::chrono::steady_clock::now() < rescue_from) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          continue;
        }
        // With O_NONBLOCK, opening a FIFO for writing fails at once unless some process has it
        // open or is waiting to open it for reading. Success therefore means that a reader was
        // still there after 20 seconds, and the arrival of a writer releases it.
        const int fd = ::open("PIPE.ZAN", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          ::close(fd);
          ADD_FAILURE() << "the open waited for a writer";
          return;
        }
        std::this_thread::yield();
      }
    });
    EXPECT_EQ(error_of([&c] { OPEN_FILE(2, c.name, c.mode, 6); }),
              std::string(c.name) + ": not a regular file");
    // Must come before the join: the writer leaves its loop only on this flag or after a rescue,
    // so joining first could wait forever.
    done = true;
    writer.join();
    zan::detail::forget_all_files();
  }
}

TEST_F(FilesTest, ClosedNumberCanBeOpenedAgainInAnotherMode) {
  ASSERT_TRUE(write_bytes("KEYS.ZAN", fixture("eight_lines.zan")));
  OPEN_FILE(1, "KEYS.ZAN", FileMode::Input);
  EXPECT_EQ(READ_ITEM(1), "line 1");
  CLOSE_FILE(1);
  OPEN_FILE(1, "KEYS.ZAN", FileMode::Record, 6);
  EXPECT_EQ(READ_RECORD(1, 1), "line 1");
  CLOSE_FILE(1);
  OPEN_FILE(1, "KEYS.ZAN", FileMode::Input);
  EXPECT_EQ(READ_ITEM(1), "line 1");
  CLOSE_FILE(1);
}

}  // namespace
