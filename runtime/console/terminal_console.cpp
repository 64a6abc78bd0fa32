// The console on the program's own terminal: terminal modes, keys through the decoder, the
// screen through the output engine, and the terminal given back on every way out (normal end,
// errors, input that closes, fatal signals, exit).
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "internal.h"
#include "key_decoder.h"
#include "terminal_output.h"
#include "terminfo.h"
#include "zan/console.h"
#include "zan/runtime.h"

namespace zan::detail {
namespace {

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP};
// How long a full terminal is waited for before the write is tried again.
constexpr int kWritableWaitMs = 1000;

// The self-pipe: signal handlers only write the signal's number here, the waits read it.
int g_signal_read = -1;
int g_signal_write = -1;

extern "C" void on_signal(int sig) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] const ssize_t n = ::write(g_signal_write, &byte, 1);
  errno = saved;
}

long long now_us() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1'000;
}

// Writes everything, as one write where the terminal takes it; a terminal that has gone
// (EIO after a hang-up) takes nothing, and that is not an error worth more than silence.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, kWritableWaitMs);
    } else {
      return;
    }
  }
}

bool locale_is_utf8() {
  locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  const char* codeset = ::nl_langinfo_l(CODESET, locale);
  const bool utf8 = codeset != nullptr &&
                    (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "utf8") == 0);
  ::freelocale(locale);
  return utf8;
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

class TerminalConsole;
TerminalConsole* g_active = nullptr;  // the console to give back at exit
void give_back_at_exit();

class TerminalConsole final : public Console {
 public:
  TerminalConsole(int fd, bool own_fd);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void present(Screen& screen) override;
  Key read_key(Screen& screen) override;
  void wait_us(Screen& screen, long long us) override;
  void finish(Screen& screen) override;

  // Without the screen (exit, a destructor): modes, scroll region, attributes, keypad and
  // cursor visibility, all but the cursor's place.
  void give_back_modes();
  void restore_modes();

 private:
  void handle_signals(Screen& screen);
  void suspend(Screen& screen);
  void hand_back(Screen& screen);
  void take_terminal();
  int take_fatal_signal();
  void check_size(Screen* screen);
  void install_signals();
  void restore_signals();
  void flush(const std::string& bytes) { write_all(fd_, bytes); }

  int fd_ = -1;
  bool own_fd_ = false;
  termios saved_modes_{};
  TerminalOutput output_;
  KeyDecoder decoder_;
  std::string smkx_;
  std::string rmkx_;
  struct sigaction old_actions_[std::size(kHandledSignals)] = {};
  bool too_small_ = false;
  bool check_size_pending_ = false;
  bool suspend_pending_ = false;
  termios program_modes_{};
  bool finished_ = false;
  int pending_fatal_ = 0;
};

// The terminal type of TERM loaded, and one that can show a screen. Throws NoTerminal.
void load_terminal_type(int fd) {
  terminfo::load(nullptr, fd);
  if (terminfo::string("cup").empty()) {
    const char* type = std::getenv("TERM");
    throw NoTerminal(std::string("terminal type \"") + (type != nullptr ? type : "") +
                     "\" cannot move the cursor");
  }
}

TerminalConsole::TerminalConsole(int fd, bool own_fd)
    : fd_(fd),
      own_fd_(own_fd),
      output_(
          [fd] {
            load_terminal_type(fd);
            return TerminalCaps::from_terminfo();
          }(),
          locale_is_utf8()) {
  if (::tcgetattr(fd_, &saved_modes_) != 0) throw NoTerminal("no terminal to run in");
  decoder_.add_terminfo();
  decoder_.use_locale("");  // typed text comes in the locale's character set
  // ZAN_REPAINT=full sends every frame whole: the baseline that bench/ measures the bytes
  // against. Nothing else reads it.
  if (const char* repaint = std::getenv("ZAN_REPAINT"); repaint != nullptr) {
    output_.set_full_repaint(std::string_view(repaint) == "full");
  }
  smkx_ = terminfo::string("smkx");
  rmkx_ = terminfo::string("rmkx");

  install_signals();

  // Keys one at a time, no echo; signals stay, so Ctrl-C interrupts. Input bytes arrive as
  // typed (no CR to LF, no flow control), output is left as the terminal had it.
  program_modes_ = saved_modes_;
  program_modes_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  program_modes_.c_lflag |= ISIG;
  program_modes_.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | IXON);
  program_modes_.c_cc[VMIN] = 1;
  program_modes_.c_cc[VTIME] = 0;

  static const bool registered = [] { return std::atexit(give_back_at_exit) == 0; }();
  (void)registered;
  take_terminal();
  check_size(nullptr);
}

void TerminalConsole::take_terminal() {
  ::tcsetattr(fd_, TCSANOW, &program_modes_);
  g_active = this;
  std::string out;
  terminfo::put(out, smkx_);
  flush(out);
}

TerminalConsole::~TerminalConsole() {
  if (!finished_) give_back_modes();
  restore_signals();
  if (own_fd_ && fd_ >= 0) ::close(fd_);
}

void TerminalConsole::give_back_modes() {
  if (finished_) return;
  finished_ = true;
  std::string out;
  terminfo::put(out, terminfo::string("rmacs"));
  terminfo::put(out, terminfo::string("csr"), 0, output_.rows() - 1);
  terminfo::put(out, terminfo::string("sgr0"));
  terminfo::put(out, rmkx_);
  terminfo::put(out, terminfo::string("cnorm"));
  flush(out);
  restore_modes();
  if (g_active == this) g_active = nullptr;
}

void TerminalConsole::install_signals() {
  if (g_signal_read < 0) {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
      throw RuntimeError("cannot make the signal pipe");
    }
    g_signal_read = fds[0];
    g_signal_write = fds[1];
  }
  for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
    const int sig = kHandledSignals[i];
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    old_actions_[i] = old;
    // A signal ignored when the program started (nohup, a background job) stays ignored.
    if (sig != SIGWINCH && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(sig, &action, nullptr);
  }
}

void TerminalConsole::restore_signals() {
  for (std::size_t i = 0; i < std::size(kHandledSignals); ++i) {
    ::sigaction(kHandledSignals[i], &old_actions_[i], nullptr);
  }
}

// The first fatal signal waiting in the pipe (0 for none); a resize is remembered.
int TerminalConsole::take_fatal_signal() {
  unsigned char bytes[64];
  for (;;) {
    const ssize_t n = ::read(g_signal_read, bytes, sizeof bytes);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (bytes[i] == SIGWINCH) {
        check_size_pending_ = true;
      } else if (bytes[i] == SIGTSTP) {
        suspend_pending_ = true;
      } else if (pending_fatal_ == 0) {
        pending_fatal_ = bytes[i];
      }
    }
  }
  return pending_fatal_;
}

void TerminalConsole::handle_signals(Screen& screen) {
  if (const int sig = take_fatal_signal(); sig != 0) {
    // A hang-up is the terminal going away: input has ended, and the program ends as it does
    // at the end of input, through its top, with status 1.
    if (sig == SIGHUP) {
      pending_fatal_ = 0;
      throw InputClosed("input closed: the terminal hung up");
    }
    finish(screen);
    die_by(sig);
  }
  if (suspend_pending_) {
    suspend_pending_ = false;
    suspend(screen);
  }
  if (check_size_pending_) {
    check_size_pending_ = false;
    check_size(&screen);
  }
}

// The last frame, then the terminal as the program found it, the cursor below what it wrote.
void TerminalConsole::hand_back(Screen& screen) {
  std::string out;
  if (!too_small_) output_.present(screen, out);
  output_.give_back(screen, out);
  terminfo::put(out, rmkx_);
  flush(out);
  restore_modes();
}

// The modes as the program found them, at once. The program changes only input modes and
// keeps the output ones, and what it wrote was laid out by the line discipline as it was
// written, so nothing waits for the terminal to read it first (TCSADRAIN would hold the
// program until the terminal's side had read every byte).
void TerminalConsole::restore_modes() {
  ::tcsetattr(fd_, TCSANOW, &saved_modes_);
}

// Ctrl-Z: the terminal is given back as at the end, the program stops; when it is continued it
// takes the terminal again and draws everything anew, since the shell has used the screen.
void TerminalConsole::suspend(Screen& screen) {
  hand_back(screen);

  struct sigaction ours {};
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, &ours);
  ::raise(SIGTSTP);  // returns once continued (at once where no shell can continue the job)
  ::sigaction(SIGTSTP, &ours, nullptr);

  take_terminal();
  output_.forget();
  check_size(&screen);
}

// A terminal smaller than the screen shows a notice instead, until it is large enough again;
// then everything the program drew is drawn again. Any change of size loses what the record
// knew: terminals rewrap, scroll or cut what they show when resized, and some pull lines back
// from their scrollback below and beside the drawing, which is erased before it is drawn again.
void TerminalConsole::check_size(Screen* screen) {
  winsize size{};
  int rows = kRows;
  int cols = kCols;
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    cols = size.ws_col;
  }
  const bool small = rows < kLeastRows || cols < kLeastCols;
  const bool changed = rows != output_.rows() || cols != output_.cols();
  output_.set_size(rows, cols);
  std::string out;
  if (small) {
    if (changed || !too_small_) {
      output_.show_notice("ZAN needs a terminal of at least 80 columns and 24 rows; this one is " +
                              std::to_string(cols) + "x" + std::to_string(rows) + ".",
                          out);
    }
    too_small_ = true;
    flush(out);
    return;
  }
  if (too_small_) {
    output_.drop_notice(out);  // the notice goes; what the program drew comes back below
    too_small_ = false;
  } else if (changed) {
    output_.forget();
    if (screen != nullptr) output_.erase_outside(out);  // not at start: that is the found screen
  }
  flush(out);
  if (screen != nullptr) present(*screen);
}

void TerminalConsole::present(Screen& screen) {
  if (finished_) return;
  if (too_small_) {
    screen.take_moves();  // all of it is drawn again once the terminal is large enough
    return;
  }
  std::string out;
  output_.present(screen, out);
  flush(out);
}

Key TerminalConsole::read_key(Screen& screen) {
  present(screen);
  for (;;) {
    handle_signals(screen);
    if (!too_small_) {
      if (auto key = decoder_.take()) return *key;
    }
    const long long deadline = decoder_.deadline_us();
    int timeout_ms = -1;
    if (deadline >= 0) {
      const long long left = deadline - now_us();
      timeout_ms = left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {g_signal_read, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout_ms);
    if (ready < 0 && errno != EINTR) throw InputClosed("input closed");
    decoder_.tick(now_us());
    if (ready <= 0 || fds[1].revents != 0) continue;  // signals are seen at the loop's top
    if ((fds[0].revents & POLLNVAL) != 0) throw InputClosed("input closed");
    if (fds[0].revents == 0) continue;
    char bytes[256];
    const ssize_t n = ::read(fd_, bytes, sizeof bytes);
    if (n > 0) {
      decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)), now_us());
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      throw InputClosed("input closed");  // end of file, or the terminal hung up
    }
  }
}

void TerminalConsole::wait_us(Screen& screen, long long us) {
  present(screen);
  const long long end = now_us() + (us > 0 ? us : 0);
  for (;;) {
    handle_signals(screen);
    const long long left = end - now_us();
    if (left <= 0) return;
    pollfd p{g_signal_read, POLLIN, 0};
    const timespec timeout{static_cast<time_t>(left / 1'000'000),
                           static_cast<long>(left % 1'000'000) * 1'000};
    ::ppoll(&p, 1, &timeout, nullptr);
  }
}

void TerminalConsole::finish(Screen& screen) {
  if (finished_) return;
  hand_back(screen);
  finished_ = true;
  if (g_active == this) g_active = nullptr;
  // A Ctrl-C that came while the program was busy still ends it, now that all is given back.
  // A hang-up does not: it comes with the end of input that is already ending the program.
  const int sig = take_fatal_signal();
  restore_signals();
  if (sig != 0 && sig != SIGHUP) die_by(sig);
}

void give_back_at_exit() {
  if (g_active != nullptr) g_active->give_back_modes();
}

}  // namespace

}  // namespace zan::detail

namespace zan {

// A terminal, and of a type the console can show a screen on (as the console will check).
bool terminal_available() {
  int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  const bool own = fd >= 0;
  if (!own) {
    if (::isatty(STDIN_FILENO) == 0) return false;
    fd = STDIN_FILENO;
  }
  bool usable = true;
  try {
    detail::load_terminal_type(fd);
  } catch (const detail::NoTerminal&) {
    usable = false;
  }
  if (own) ::close(fd);
  return usable;
}

}  // namespace zan

namespace zan::detail {

std::unique_ptr<Console> make_terminal_console() {
  int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  bool own = true;
  if (fd < 0) {
    if (!::isatty(STDIN_FILENO)) throw NoTerminal("no terminal to run in");
    fd = STDIN_FILENO;
    own = false;
  }
  try {
    return std::make_unique<TerminalConsole>(fd, own);
  } catch (...) {
    if (own) ::close(fd);
    throw;
  }
}

}  // namespace zan::detail
