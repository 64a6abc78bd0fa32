// Graduating: a passport number for a directory that has none, and the exec of adieu.
#include "graduate.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "zan/runtime.h"

namespace zanplay {
namespace {

constexpr const char* kPassportFile = "MARK.ZAN";

volatile sig_atomic_t g_adieu_pid = 0;

void pass_on(int signal) {
  if (g_adieu_pid > 0) ::kill(g_adieu_pid, signal);
}

// zanplay's actions for the signals of the wait, set for it and put back after it: Ctrl-C and
// Ctrl-\ are adieu's alone, a SIGTERM or SIGHUP is passed on, and SIGCHLD has its default
// action, which the wait needs (ignored, as a program may be started with it, the system reaps
// adieu itself and the wait finds no child).
class WaitSignals {
 public:
  WaitSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction forward {};
    forward.sa_handler = pass_on;
    sigemptyset(&forward.sa_mask);
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
      ::sigaction(kSignals[i], i < 2 ? &ignore : i < 4 ? &forward : &by_default, &old_[i]);
    }
  }
  WaitSignals(const WaitSignals&) = delete;
  WaitSignals& operator=(const WaitSignals&) = delete;
  ~WaitSignals() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
      ::sigaction(kSignals[i], &old_[i], nullptr);
  }

 private:
  static constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD};
  struct sigaction old_[std::size(kSignals)]{};
};

// 100000-999999 from the run-time's random sequence, so --seed repeats it.
std::string random_passport() {
  const double draw = std::floor(static_cast<double>(zan::RANDOM()) * 900000.0);
  return std::to_string(100000 + static_cast<int>(draw));
}

}  // namespace

std::optional<std::string> adieu_beside() {
  std::vector<char> buf(4096);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return std::nullopt;
  std::string path(buf.data(), static_cast<std::size_t>(n));
  path = path.substr(0, path.rfind('/') + 1) + "adieu";
  if (access(path.c_str(), X_OK) != 0) return std::nullopt;
  return path;
}

std::optional<std::string> write_passport() {
  const std::string passport = random_passport();
  if (!zan::create_new_file(kPassportFile, passport, "the passport")) return std::nullopt;
  return passport;
}

int run_adieu(const std::string& adieu, const std::vector<std::string>& args) {
  std::string name = "adieu";
  std::vector<std::string> words = args;
  std::vector<char*> argv = {name.data()};
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // A descriptor among the arguments (after --record-fd) stays open in adieu.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--record-fd") {
      const int fd = std::stoi(args[i + 1]);
      posix_spawn_file_actions_adddup2(&actions, fd, fd);
    }
  }
  // adieu starts with the default actions for what zanplay ignores or passes on while it waits
  // (SIGCHLD too: it may have come to zanplay ignored), and with zanplay's signal mask as it
  // was. Until adieu's process is known, a SIGTERM or SIGHUP waits, blocked, to be passed on.
  const sigset_t passed_on = [] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
  }();
  sigset_t mask;
  ::sigprocmask(SIG_BLOCK, &passed_on, &mask);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &mask);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  const WaitSignals during_the_wait;
  pid_t pid = 0;
  const int error = posix_spawn(&pid, adieu.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (error == 0) g_adieu_pid = pid;
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  if (error != 0) throw zan::RuntimeError("cannot start " + adieu + ": " + strerror(error));
  int status = 0;
  int failure = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      failure = errno;
      break;
    }
  }
  g_adieu_pid = 0;
  // adieu's status is not known: not a success. Status 1, as for a program that cannot run.
  if (failure != 0)
    throw zan::CannotRun(std::string("cannot wait for adieu: ") + strerror(failure));
  return status;
}

int end_as(int wait_status) {
  if (WIFSIGNALED(wait_status)) {
    const int signal = WTERMSIG(wait_status);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    // Only a signal that cannot end the process comes back here: the shell's code for it.
    return 128 + signal;
  }
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 1;
}

}  // namespace zanplay
