// Tests of the platform layer's writer at its create_if_absent end (the replace end is proved
// through the numbered files' saves, files_test.cpp and keys_save_faults_test.cpp): a new file
// appears whole where nothing has the name and never replaces anything, not even something that
// appears while it is written; each failing step is reported as that step and leaves nothing.
#include "atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "file_io.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using zan::detail::AtomicFile;
using zan::detail::FileIo;
using zan::detail::WriteError;
using zan::detail::WriteStep;
using zan::test::read_bytes;
using zan::test::write_bytes;

constexpr AtomicFile::End kCreate = AtomicFile::End::create_if_absent;

std::vector<std::string> entries() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

int open_descriptors() {
  return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), {})) - 1;
}

// A file system without hard links (FAT, a browser's) makes no unnamed file either.
int no_unnamed_files(int /*dir_fd*/) {
  errno = EOPNOTSUPP;
  return -1;
}

// The writer's whole use as zanplay makes it: false when something has the name.
bool create(const std::string& name, const std::string& bytes) {
  AtomicFile file(name, kCreate);
  if (file.taken()) return false;
  file.write(bytes);
  return file.commit();
}

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zan::detail::restore_file_io();
    old_dir_ = fs::current_path();
    fs::current_path(zan::test::make_temp_dir("zan_atomic_"));
    old_mask_ = ::umask(022);
    descriptors_ = open_descriptors();
  }

  void TearDown() override {
    zan::detail::restore_file_io();
    // Every way through the writer, failures included, closes what it opened.
    EXPECT_EQ(open_descriptors(), descriptors_);
    ::umask(old_mask_);
    fs::current_path(old_dir_);
  }

  fs::path old_dir_;
  mode_t old_mask_ = 0;
  int descriptors_ = 0;
};

TEST_F(AtomicFileTest, CreatesTheWholeFileWhereNothingHasTheName) {
  ASSERT_TRUE(create("MARK.ZAN", "123456"));
  EXPECT_EQ(read_bytes("MARK.ZAN"), "123456");
  // As creat() would have made it under the umask, and no temporary file left beside it.
  EXPECT_EQ(fs::status("MARK.ZAN").permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                      fs::perms::group_read |
                                                      fs::perms::others_read);
  EXPECT_EQ(entries(), std::vector<std::string>{"MARK.ZAN"});
}

TEST_F(AtomicFileTest, LeavesWhateverHasTheNameAlready) {
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a file", [] { ASSERT_TRUE(write_bytes("MARK.ZAN", "654321")); }},
      {"an empty file", [] { ASSERT_TRUE(write_bytes("MARK.ZAN", "")); }},
      {"a broken link", [] { fs::create_symlink("nowhere", "MARK.ZAN"); }},
      {"a directory", [] { fs::create_directory("MARK.ZAN"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("MARK.ZAN");
    c.make();
    const fs::file_status before = fs::symlink_status("MARK.ZAN");
    const std::string bytes = fs::is_regular_file(before) ? read_bytes("MARK.ZAN") : "";
    AtomicFile file("MARK.ZAN", kCreate);
    EXPECT_TRUE(file.taken());
    file.write("123456");
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(fs::symlink_status("MARK.ZAN").type(), before.type());
    if (fs::is_regular_file(before)) {
      EXPECT_EQ(read_bytes("MARK.ZAN"), bytes);
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"MARK.ZAN"});
  }
}

// Another writer puts a file in place between the first look and the link: it is kept, with or
// without hard links on the file system.
TEST_F(AtomicFileTest, NeverReplacesAFileThatAppearsMeanwhile) {
  for (const bool hard_links : {true, false}) {
    SCOPED_TRACE(hard_links ? "with hard links" : "without hard links");
    fs::remove("MARK.ZAN");
    FileIo& io = zan::detail::active_file_io();
    if (!hard_links) io.create_unnamed = no_unnamed_files;
    io.link = [hard_links](int dir, const char* from, const char* to) {
      EXPECT_TRUE(write_bytes("MARK.ZAN", "theirs"));
      if (!hard_links) {
        errno = EPERM;
        return -1;
      }
      return ::linkat(dir, from, dir, to, AT_SYMLINK_FOLLOW);
    };
    EXPECT_FALSE(create("MARK.ZAN", "ours"));
    EXPECT_EQ(read_bytes("MARK.ZAN"), "theirs");
    EXPECT_EQ(entries(), std::vector<std::string>{"MARK.ZAN"});
  }
}

// A file system without hard links (FAT, a browser's) gets the file by rename.
TEST_F(AtomicFileTest, WithoutHardLinksTheFileIsRenamedIntoPlace) {
  for (const int refusal : {EPERM, EMLINK, ENOTSUP, ENOSYS}) {
    SCOPED_TRACE(refusal);
    fs::remove("MARK.ZAN");
    zan::detail::active_file_io().create_unnamed = no_unnamed_files;
    zan::detail::active_file_io().link = [refusal](int, const char*, const char*) {
      errno = refusal;
      return -1;
    };
    ASSERT_TRUE(create("MARK.ZAN", "123456"));
    EXPECT_EQ(read_bytes("MARK.ZAN"), "123456");
    EXPECT_EQ(entries(), std::vector<std::string>{"MARK.ZAN"});
  }
}

TEST_F(AtomicFileTest, AFailingStepIsReportedAndLeavesNothing) {
  struct Case {
    const char* what;
    std::function<void(FileIo&)> break_io;
    WriteStep step;
    int error;
  };
  const auto failing = [](int error) {
    return [error](int, const char*, const char*) {
      errno = error;
      return -1;
    };
  };
  const Case cases[] = {
      {"write",
       [](FileIo& io) {
         io.write = [](int, const void*, std::size_t) -> ssize_t {
           errno = ENOSPC;
           return -1;
         };
       },
       WriteStep::write, ENOSPC},
      {"write that takes nothing",
       [](FileIo& io) { io.write = [](int, const void*, std::size_t) -> ssize_t { return 0; }; },
       WriteStep::write, EIO},
      {"fsync",
       [](FileIo& io) {
         io.fsync = [](int) {
           errno = EIO;
           return -1;
         };
       },
       WriteStep::sync, EIO},
      {"close",
       [](FileIo& io) {
         io.close = [](int fd) {
           ::close(fd);
           errno = EDQUOT;
           return -1;
         };
       },
       WriteStep::close, EDQUOT},
      {"link", [&](FileIo& io) { io.link = failing(EACCES); }, WriteStep::link, EACCES},
      {"rename without hard links",
       [&](FileIo& io) {
         io.create_unnamed = no_unnamed_files;
         io.link = failing(EPERM);
         io.rename = failing(EROFS);
       },
       WriteStep::rename, EROFS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zan::detail::restore_file_io();
    c.break_io(zan::detail::active_file_io());
    try {
      create("MARK.ZAN", "123456");
      ADD_FAILURE() << "no error";
    } catch (const WriteError& e) {
      EXPECT_EQ(e.step(), c.step);
      EXPECT_EQ(e.error(), c.error);
    }
    EXPECT_EQ(entries(), std::vector<std::string>{});
  }
}

// The file is in place once linked: a directory that cannot be synced after it fails nothing
// (the replace end reports it, files_test.cpp).
TEST_F(AtomicFileTest, AnUnsyncedDirectoryAfterTheLinkIsNoFailure) {
  int syncs = 0;
  zan::detail::active_file_io().fsync = [&syncs](int fd) {
    if (++syncs == 2) {
      errno = EIO;
      return -1;
    }
    return ::fsync(fd);
  };
  ASSERT_TRUE(create("MARK.ZAN", "123456"));
  EXPECT_EQ(syncs, 2);
  EXPECT_EQ(read_bytes("MARK.ZAN"), "123456");
}

// A writer removes only what a writer made: a leftover goes once a file is in place only if its
// name is a temporary's (".NAME.zan-tmp-" and six letters or digits), it is a regular file and
// no live writer holds its lock. Files of the player's own that merely look alike stay, at both
// ends of the writer.
TEST_F(AtomicFileTest, OnlyTheTemporariesOfKilledWritersAreRemoved) {
  for (const AtomicFile::End end : {AtomicFile::End::replace, kCreate}) {
    SCOPED_TRACE(end == kCreate ? "create_if_absent" : "replace");
    for (const std::string& name : entries()) fs::remove_all(name);
    ASSERT_TRUE(write_bytes(".KEYS.ZAN.zan-tmp-Qx7bZa", "killed"));
    ASSERT_TRUE(write_bytes(".KEYS.ZAN.backup", "the player's"));
    ASSERT_TRUE(write_bytes(".KEYS.ZAN.abc123", "the player's"));
    ASSERT_TRUE(write_bytes(".KEYS.ZAN.zan-tmp-Live00", "live"));
    ASSERT_TRUE(write_bytes(".KEYS.ZAN.zan-tmp-toolong", "not one of ours"));
    ASSERT_TRUE(write_bytes(".KEYS.ZAN.zan-tmp-a.b-cd", "not one of ours"));
    fs::create_directory(".KEYS.ZAN.zan-tmp-Dir000");
    ASSERT_EQ(::mkfifo(".KEYS.ZAN.zan-tmp-Fifo00", 0600), 0);
    fs::create_symlink(".KEYS.ZAN.backup", ".KEYS.ZAN.zan-tmp-Link00");
    const int live = ::open(".KEYS.ZAN.zan-tmp-Live00", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);
    {
      AtomicFile file("KEYS.ZAN", end);
      ASSERT_FALSE(file.taken());
      file.write("LOOK\r\n");
      ASSERT_TRUE(file.commit());
    }
    ::close(live);
    EXPECT_EQ(entries(), (std::vector<std::string>{
                             ".KEYS.ZAN.abc123", ".KEYS.ZAN.backup", ".KEYS.ZAN.zan-tmp-Dir000",
                             ".KEYS.ZAN.zan-tmp-Fifo00", ".KEYS.ZAN.zan-tmp-Link00",
                             ".KEYS.ZAN.zan-tmp-Live00", ".KEYS.ZAN.zan-tmp-a.b-cd",
                             ".KEYS.ZAN.zan-tmp-toolong", "KEYS.ZAN"}));
    EXPECT_EQ(read_bytes(".KEYS.ZAN.backup"), "the player's");
    EXPECT_EQ(read_bytes("KEYS.ZAN"), "LOOK\r\n");
  }
}

// While the new file is written it lies beside the target: a replacing save under a name that
// says whose it is; a new file under no name at all (O_TMPFILE), linked straight to its own.
TEST_F(AtomicFileTest, TheNewFileIsUnnamedOrNamedAsATemporaryWhileItIsWritten) {
  const int probe = ::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (probe < 0) GTEST_SKIP() << "this file system makes no unnamed file (O_TMPFILE)";
  ::close(probe);
  for (const AtomicFile::End end : {AtomicFile::End::replace, kCreate}) {
    SCOPED_TRACE(end == kCreate ? "create_if_absent" : "replace");
    fs::remove("MARK.ZAN");
    std::vector<std::string> seen;
    zan::detail::active_file_io().write = [&seen](int fd, const void* data, std::size_t size) {
      seen = entries();
      return ::write(fd, data, size);
    };
    {
      AtomicFile file("MARK.ZAN", end);
      file.write("123456");
      ASSERT_TRUE(file.commit());
    }
    if (end == kCreate) {
      EXPECT_EQ(seen, std::vector<std::string>{});
    } else {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_TRUE(seen[0].starts_with(".MARK.ZAN.zan-tmp-")) << seen[0];
      EXPECT_EQ(seen[0].size(), std::string(".MARK.ZAN.zan-tmp-").size() + 6) << seen[0];
    }
    EXPECT_EQ(read_bytes("MARK.ZAN"), "123456");
    EXPECT_EQ(entries(), std::vector<std::string>{"MARK.ZAN"});
  }
}

}  // namespace
