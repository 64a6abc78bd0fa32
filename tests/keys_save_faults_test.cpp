// SAVE_KEYS under faults: a full disk, a file size limit, a read-only file system, a directory
// that vanishes part-way, and the program killed at random moments. Afterwards KEYS.ZAN is
// always exactly the old ten lines or exactly the new ten, and no temporary file is left for the
// next load or save to trip over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "file_io.h"
#include "keys/keys.h"
#include "support/files.h"
#include "support/keys.h"
#include "support/temp_dir.h"
#include "test_hooks.h"
#include "zan/runtime.h"

namespace {

namespace fs = std::filesystem;

const zan::KeyTable kOldKeys = {"LOOK",  "INVENTORY", "",     "TAKE ", "DROP",
                                "NORTH", "SOUTH",     "EAST", "WEST",  "QUIT"};
const zan::KeyTable kNewKeys = {"open door", "  x",         "\"a, b\"", "up",    "down",
                                "",          "read scroll", "wait",     "score", "save"};

using zan::test::key_file_bytes;
using zan::test::write_bytes;

// The file's bytes, or "(missing)": also read in a child process, where no failure can be
// reported, and compared there.
std::string file_or_missing(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(missing)";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The directory's names, sorted, hidden ones included.
std::string listing(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    names.push_back(entry.path().filename().string());
  }
  if (error) return "(no directory)";
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

std::string save_error(const zan::KeyTable& keys) {
  try {
    zan::SAVE_KEYS(keys);
  } catch (const zan::RuntimeError& error) {
    return error.what();
  }
  return "(no error)";
}

void write_text(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t wrote = ::write(fd, text.data(), text.size());
  ::close(fd);
}

// Mounts made from here on are this process's own: as root a mount namespace is enough, anyone
// else gets one inside a user namespace where they are root. Empty, or why not.
std::string private_mounts() {
  if (::unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string("no mount namespace: ") + std::strerror(errno);
    }
    write_text("/proc/self/setgroups", "deny");
    write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("cannot make mounts private: ") + std::strerror(errno);
  }
  return {};
}

// What a save left behind, gathered in the child that made it.
struct Outcome {
  std::string skipped;  // why the fault could not be made; the rest is then empty
  std::string error;
  std::string file;
  std::string listing;
};

// Runs `save` in a child of its own, in `dir`, and reports what it said and what it left. A
// mount made there goes with the child.
Outcome in_child(const fs::path& dir, const std::function<Outcome()>& save) {
  int pipe_fds[2] = {-1, -1};
  EXPECT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    zan::reset_for_test();
    zan::detail::reset_file_io();
    std::string report;
    if (::chdir(dir.c_str()) != 0) {
      report = std::string("cannot enter the directory: ") + std::strerror(errno);
    } else {
      const Outcome outcome = save();
      for (const std::string* part :
           {&outcome.skipped, &outcome.error, &outcome.file, &outcome.listing}) {
        report += *part;
        report.push_back('\0');
      }
    }
    for (std::size_t done = 0; done < report.size();) {
      const ssize_t wrote = ::write(pipe_fds[1], report.data() + done, report.size() - done);
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    report.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child crashed: " << status;
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = report.find('\0', start)) != std::string::npos; start = end + 1) {
    parts.push_back(report.substr(start, end - start));
  }
  if (parts.size() != 4) return Outcome{"the child said: " + report, "", "", ""};
  return Outcome{parts[0], parts[1], parts[2], parts[3]};
}

class KeysSaveFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    zan::reset_for_test();
    zan::detail::reset_file_io();
    dir_ = zan::test::make_temp_dir("zan_save_faults_");
    old_dir_ = fs::current_path();
  }

  void TearDown() override {
    zan::detail::reset_file_io();
    fs::current_path(old_dir_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path dir_;
  fs::path old_dir_;
};

// A tmpfs of `options` on "disk" in the child's directory, holding the old KEYS.ZAN, which
// becomes the current directory; then `fault` and the save of the new keys.
Outcome save_on_tmpfs(const std::string& options, const std::function<std::string()>& fault) {
  Outcome outcome;
  outcome.skipped = private_mounts();
  if (!outcome.skipped.empty()) return outcome;
  fs::create_directory("disk");
  if (::mount("tmpfs", "disk", "tmpfs", 0, options.c_str()) != 0) {
    outcome.skipped = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return outcome;
  }
  fs::current_path("disk");
  if (!write_bytes("KEYS.ZAN", key_file_bytes(kOldKeys))) {
    outcome.skipped = "cannot write the old KEYS.ZAN";
    return outcome;
  }
  outcome.skipped = fault();
  if (!outcome.skipped.empty()) return outcome;
  outcome.error = save_error(kNewKeys);
  outcome.file = file_or_missing("KEYS.ZAN");
  outcome.listing = listing(".");
  return outcome;
}

// One fault, the error SAVE_KEYS must report under it and the directory it must leave.
struct FaultCase {
  const char* name;
  std::function<Outcome()> save;
  std::string error;
  std::string listing;
};

const FaultCase kFaultCases[] = {
    {"FullDisk",
     [] {
       return save_on_tmpfs("size=16k", [] {
         // Every page the tmpfs has left goes to a filler file.
         std::ofstream filler("FILLER", std::ios::binary);
         const std::string page(4096, 'f');
         for (int i = 0; i < 16 && filler.write(page.data(), page.size()); ++i) filler.flush();
         return std::string();
       });
     },
     "KEYS.ZAN: cannot write: No space left on device", "FILLER KEYS.ZAN"},
    {"FileSizeLimitBelowTheNewFile",
     [] {
       Outcome outcome;
       if (!write_bytes("KEYS.ZAN", key_file_bytes(kOldKeys))) {
         outcome.skipped = "cannot write the old KEYS.ZAN";
         return outcome;
       }
       ::signal(SIGXFSZ, SIG_IGN);
       const rlimit limit{40, 40};
       if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
         outcome.skipped = std::string("cannot limit the file size: ") + std::strerror(errno);
         return outcome;
       }
       outcome.error = save_error(kNewKeys);
       outcome.file = file_or_missing("KEYS.ZAN");
       outcome.listing = listing(".");
       return outcome;
     },
     "KEYS.ZAN: cannot write: File too large", "KEYS.ZAN"},
    {"ReadOnlyFileSystem",
     [] {
       return save_on_tmpfs("size=64k", [] {
         if (::mount("tmpfs", ".", "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0) {
           return std::string();
         }
         return std::string("cannot remount read-only: ") + std::strerror(errno);
       });
     },
     "KEYS.ZAN: cannot write: Read-only file system", "KEYS.ZAN"},
};

// Shown in the test's listing by its name, not its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class KeysSaveFault : public KeysSaveFaults, public ::testing::WithParamInterface<FaultCase> {};

// Each fault in a child of its own; where this host cannot make it (no mount namespace, a
// chroot whose root is no mount point) the test says so and is skipped.
TEST_P(KeysSaveFault, AFailedSaveLeavesTheOldTenLinesAndNothingElse) {
  const FaultCase& c = GetParam();
  const Outcome outcome = in_child(dir_, c.save);
  if (!outcome.skipped.empty()) GTEST_SKIP() << outcome.skipped;
  EXPECT_EQ(outcome.error, c.error);
  EXPECT_EQ(outcome.file, key_file_bytes(kOldKeys));
  EXPECT_EQ(outcome.listing, c.listing);
}

INSTANTIATE_TEST_SUITE_P(Faults, KeysSaveFault, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                           return std::string(param.param.name);
                         });

// The directory goes away between the start of the save and its end: removed, or moved
// elsewhere by another program while the texts are written.
TEST_F(KeysSaveFaults, ADirectoryThatVanishesPartWay) {
  const fs::path work = dir_ / "game";
  const fs::path moved = dir_ / "moved";
  struct Case {
    const char* what;
    std::function<void()> vanish;
    std::string error;
    std::string work_listing;
    std::string moved_file;
  };
  const Case cases[] = {
      {"removed", [&] { fs::remove_all(work); },
       "KEYS.ZAN: cannot write: No such file or directory", "(no directory)", "(missing)"},
      // The save finishes in the directory it began in, wherever that now is.
      {"moved", [&] { fs::rename(work, moved); }, "(no error)", "(no directory)",
       key_file_bytes(kNewKeys)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directory(work);
    ASSERT_TRUE(write_bytes(work / "KEYS.ZAN", key_file_bytes(kOldKeys)));
    fs::current_path(work);
    zan::detail::FileIo& io = zan::detail::file_io();
    const auto real_write = io.write;
    bool vanished = false;
    io.write = [&](int fd, const void* data, std::size_t size) {
      if (!vanished) {
        vanished = true;
        c.vanish();
      }
      return real_write(fd, data, size);
    };
    EXPECT_EQ(save_error(kNewKeys), c.error);
    zan::detail::reset_file_io();
    fs::current_path(dir_);
    EXPECT_TRUE(vanished);
    EXPECT_EQ(listing(work), c.work_listing);
    EXPECT_EQ(file_or_missing(moved / "KEYS.ZAN"), c.moved_file);
    if (fs::exists(moved)) {
      EXPECT_EQ(listing(moved), "KEYS.ZAN") << "no temporary file beside it";
    }
    std::error_code ignored;
    fs::remove_all(moved, ignored);
    fs::remove_all(work, ignored);
  }
}

// The save runs in a child that stops at each of its steps until told to go on; the test lets
// it go on from a random step and kills it a random few instructions later, so that over the
// runs the kill falls in every stretch of the save, system calls included.
TEST_F(KeysSaveFaults, KilledAtARandomMomentTheFileIsOldOrNewAndTheNextSaveTidiesUp) {
  constexpr int kRuns = 100;
  fs::current_path(dir_);
  ASSERT_TRUE(write_bytes("KEYS.ZAN", key_file_bytes(kOldKeys)));
  std::mt19937 random(4711);
  int old_seen = 0;
  int new_seen = 0;
  int steps_seen = 0;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const zan::KeyTable& from = run % 2 == 0 ? kOldKeys : kNewKeys;
    const zan::KeyTable& to = run % 2 == 0 ? kNewKeys : kOldKeys;
    ASSERT_TRUE(write_bytes("KEYS.ZAN", key_file_bytes(from)));
    int to_child[2] = {-1, -1};
    int from_child[2] = {-1, -1};
    ASSERT_EQ(::pipe2(to_child, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(from_child, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      zan::reset_for_test();
      zan::detail::reset_file_io();
      auto step = [&] {
        char c = 's';
        if (::write(from_child[1], &c, 1) != 1 || ::read(to_child[0], &c, 1) != 1) ::_exit(3);
      };
      zan::detail::FileIo& io = zan::detail::file_io();
      const zan::detail::FileIo real = io;
      io.write = [&](int fd, const void* data, std::size_t size) {
        step();
        return real.write(fd, data, size);
      };
      io.fsync = [&](int fd) {
        step();
        return real.fsync(fd);
      };
      io.close = [&](int fd) {
        step();
        return real.close(fd);
      };
      io.rename = [&](int dir_fd, const char* from_name, const char* to_name) {
        step();
        return real.rename(dir_fd, from_name, to_name);
      };
      step();  // before the save opens anything
      zan::SAVE_KEYS(to);
      step();  // after it returned
      ::_exit(0);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    // Steps: the start, one write, the file's fsync and close, the rename, the directory's
    // fsync, the return: seven stops, of which one is chosen.
    const int kill_after = std::uniform_int_distribution(1, 7)(random);
    const int spin = std::uniform_int_distribution(0, 20'000)(random);
    int steps = 0;
    char c = 0;
    while (::read(from_child[0], &c, 1) == 1) {
      ++steps;
      if (::write(to_child[1], "g", 1) != 1) break;
      if (steps == kill_after) {
        std::atomic<int> spun{0};
        while (spun.fetch_add(1, std::memory_order_relaxed) < spin) {
        }
        ::kill(pid, SIGKILL);
        break;
      }
    }
    steps_seen = std::max(steps_seen, steps);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(to_child[1]);
    ::close(from_child[0]);
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << status;

    const std::string file = file_or_missing("KEYS.ZAN");
    if (file == key_file_bytes(to)) {
      ++(run % 2 == 0 ? new_seen : old_seen);
    } else {
      ASSERT_EQ(file, key_file_bytes(from)) << "after step " << kill_after;
      ++(run % 2 == 0 ? old_seen : new_seen);
    }
    // Whatever a killed save left, the next load reads KEYS.ZAN and nothing else.
    zan::KeyTable loaded;
    ASSERT_NO_THROW(zan::LOAD_KEYS(loaded));
    EXPECT_EQ(key_file_bytes(loaded), file);
  }
  EXPECT_EQ(steps_seen, 7) << "the save made the system calls this test steps through";
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);

  // One save that runs to its end, and the temporary files of the killed ones are gone.
  EXPECT_EQ(save_error(kNewKeys), "(no error)");
  EXPECT_EQ(file_or_missing("KEYS.ZAN"), key_file_bytes(kNewKeys));
  EXPECT_EQ(listing("."), "KEYS.ZAN");
}

}  // namespace
