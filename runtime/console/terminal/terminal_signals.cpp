// The console's signal handlers: a self-pipe for the signals the console answers in its own time,
// and the crash handler that gives the terminal back with bytes made before the crash.
#include "terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "zan/errors.h"

namespace zan::detail {
namespace {

// Answered by the console: each writes its number into the pipe, marked when the kernel raised
// it. The signals that end the program interrupt a blocked write (no SA_RESTART), so that the
// write loop sees them.
constexpr int kPipedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};
// A crash: the terminal is given back at once, then the action from before runs.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kCrashBytesMax = 512;
// Added to a signal's number in the pipe: the kernel raised it (SI_KERNEL), as the terminal does
// for its interrupt, quit and suspend keys; a signal sent with kill has no such mark. Signal
// numbers stay below it.
constexpr unsigned char kByTheKernel = 0x80;

bool ends_program(int sig) {
  return sig == SIGINT || sig == SIGTERM || sig == SIGHUP || sig == SIGQUIT;
}

int g_signal_read = -1;
int g_signal_write = -1;

// What the crash handler reads. Two buffers: the console fills the one not in use and then
// switches, so a crash in the middle of an update finds the last whole one.
int g_terminal = -1;
termios g_found_modes{};
char g_crash_bytes[2][kCrashBytesMax] = {};
volatile sig_atomic_t g_crash_length[2] = {0, 0};
volatile sig_atomic_t g_crash_current = 0;
volatile sig_atomic_t g_armed = 0;
struct sigaction g_piped_before[std::size(kPipedSignals)] = {};
struct sigaction g_crash_before[std::size(kCrashSignals)] = {};
bool g_installed = false;

// Pending state read from the pipe and not yet taken.
PendingSignals g_pending{};

extern "C" void on_piped_signal(int sig, siginfo_t* info, void* /*context*/) {
  const int saved = errno;
  const bool by_kernel = info != nullptr && info->si_code == SI_KERNEL;
  const auto byte = static_cast<unsigned char>(sig | (by_kernel ? kByTheKernel : 0));
  [[maybe_unused]] const ssize_t n = ::write(g_signal_write, &byte, 1);
  errno = saved;
}

extern "C" void on_crash(int sig, siginfo_t* info, void* /*context*/) {
  const int saved = errno;
  if (g_armed != 0) {
    g_armed = 0;
    const int current = g_crash_current;
    const char* bytes = g_crash_bytes[current];
    std::size_t left = static_cast<std::size_t>(g_crash_length[current]);
    // The descriptor does not block: a terminal that takes nothing gets nothing.
    for (int tries = 0; left > 0 && tries < 100; ++tries) {
      const ssize_t n = ::write(g_terminal, bytes, left);
      if (n > 0) {
        bytes += n;
        left -= static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EINTR) {
        break;
      }
    }
    ::tcsetattr(g_terminal, TCSANOW, &g_found_modes);
  }
  // The action from before: a fault made by an instruction comes again when the handler returns
  // and reaches it with its own details; one sent (kill, abort) is sent again and arrives as soon
  // as this handler returns.
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
    if (kCrashSignals[i] == sig) ::sigaction(sig, &g_crash_before[i], nullptr);
  }
  const bool fault = sig != SIGABRT && info != nullptr && info->si_code > 0;
  if (!fault) ::raise(sig);
  errno = saved;
}

void install_all() {
  for (std::size_t i = 0; i < std::size(kPipedSignals); ++i) {
    const int sig = kPipedSignals[i];
    // A signal ignored when the program started (nohup, a background job) stays ignored; a
    // change of size and a continue are the console's own business.
    const bool own = sig == SIGWINCH || sig == SIGCONT;
    if (!own && g_piped_before[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_sigaction = on_piped_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | (ends_program(sig) ? 0 : SA_RESTART);
    ::sigaction(sig, &action, nullptr);
  }
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
    struct sigaction action {};
    action.sa_sigaction = on_crash;
    sigemptyset(&action.sa_mask);
    // On the alternate stack where there is one (the sanitizers set one up), so that a stack
    // overflow is handled too.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigaction(kCrashSignals[i], &action, nullptr);
  }
}

}  // namespace

TerminalSignals::TerminalSignals(int fd, const termios& found) {
  if (g_signal_read < 0) {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
      throw RuntimeError("cannot make the signal pipe");
    }
    g_signal_read = fds[0];
    g_signal_write = fds[1];
  }
  g_terminal = fd;
  g_found_modes = found;
  g_crash_length[0] = 0;
  g_crash_length[1] = 0;
  g_armed = 0;
  for (std::size_t i = 0; i < std::size(kPipedSignals); ++i) {
    ::sigaction(kPipedSignals[i], nullptr, &g_piped_before[i]);
  }
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
    ::sigaction(kCrashSignals[i], nullptr, &g_crash_before[i]);
  }
  g_pending = {};
  install_all();
  g_installed = true;
}

TerminalSignals::~TerminalSignals() {
  restore();
}

void TerminalSignals::restore() {
  if (!g_installed) return;
  g_armed = 0;
  for (std::size_t i = 0; i < std::size(kPipedSignals); ++i) {
    ::sigaction(kPipedSignals[i], &g_piped_before[i], nullptr);
  }
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
    ::sigaction(kCrashSignals[i], &g_crash_before[i], nullptr);
  }
  g_installed = false;
}

int TerminalSignals::pipe_fd() const {
  return g_signal_read;
}

void TerminalSignals::collect() {
  unsigned char bytes[64];
  for (;;) {
    const ssize_t n = ::read(g_signal_read, bytes, sizeof bytes);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const int sig = bytes[i] & ~kByTheKernel;
      // The kernel raises others too (a change of size, a hang-up): only these come from keys.
      const bool key = sig == SIGINT || sig == SIGQUIT || sig == SIGTSTP;
      if (key && (bytes[i] & kByTheKernel) != 0) g_pending.from_input = true;
      if (sig == SIGWINCH) {
        g_pending.resized = true;
      } else if (sig == SIGTSTP) {
        g_pending.suspend = true;
      } else if (sig == SIGCONT) {
        g_pending.continued = true;
      } else if (g_pending.ending == 0) {
        g_pending.ending = sig;
      }
    }
  }
}

PendingSignals TerminalSignals::take() {
  collect();
  const PendingSignals taken = g_pending;
  g_pending = {};
  return taken;
}

int TerminalSignals::ending_pending() {
  collect();
  return g_pending.ending;
}

const PendingSignals& TerminalSignals::pending() {
  collect();
  return g_pending;
}

bool TerminalSignals::take_continued() {
  collect();
  const bool continued = g_pending.continued;
  g_pending.continued = false;
  return continued;
}

void TerminalSignals::prepare_crash_bytes(std::string_view bytes) {
  const int next = 1 - g_crash_current;
  const std::size_t length = std::min(bytes.size(), kCrashBytesMax);
  std::memcpy(g_crash_bytes[next], bytes.data(), length);
  g_crash_length[next] = static_cast<sig_atomic_t>(length);
  g_crash_current = next;
}

void TerminalSignals::arm(bool armed) {
  g_armed = armed ? 1 : 0;
}

[[noreturn]] void die_by(int sig) {
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

}  // namespace zan::detail
