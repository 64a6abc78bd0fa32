// The pseudo-terminal harness: starts the program on the slave side, plays the terminal on the
// master side with libvterm, and keeps every byte the program wrote.
#include "pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zan::e2e {
namespace {

// The reason comes from errno, so call this straight after the failed call, before anything else
// can change errno.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Writes the shortest UTF-8 form. U+20AC falls in the three-byte range: 0xE0 | 2, 0x80 | 0x02 and
// 0x80 | 0x2C give E2 82 AC.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The code points of a UTF-8 text; a malformed byte stands for itself.
std::vector<std::uint32_t> code_points(std::string_view utf8) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    // The mask drops the length bits of the lead byte. 0xE2 announces two more bytes, so 0x3F >> 2
    // = 0x0F leaves 2 as the top bits.
    std::uint32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    int taken = 1;
    // A character cut off by the end of the text stops here; taken then counts only the bytes that
    // were there, so i never passes the end.
    for (; taken <= extra && i + taken < utf8.size(); ++taken) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + taken]) & 0x3F);
    }
    out.push_back(cp);
    i += taken;
  }
  return out;
}

bool is_locale_variable(const std::string& name) {
  return name == "LANG" || name == "LANGUAGE" || name.rfind("LC_", 0) == 0;
}

std::vector<std::string> child_environment(const RunOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // COLUMNS and LINES could override the size of the pseudo-terminal in the program, and the
    // locale of the calling shell would change its output.
    if (name == "TERM" || name == "COLUMNS" || name == "LINES" || is_locale_variable(name))
      continue;
    env.push_back(entry);
  }
  env.push_back("TERM=xterm-256color");
  env.push_back("LANG=C.UTF-8");
  if (options.every_frame) env.push_back("ZAN_EVERY_FRAME=1");
  auto remove = [&env](const std::string& name) {
    // The "=" belongs to the comparison, so removing LC_ALL leaves a longer name that begins the
    // same way alone.
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
  };
  for (const auto& [name, value] : options.env) {
    remove(name);
    env.push_back(name + "=" + value);
  }
  for (const auto& name : options.unset_env) remove(name);
  return env;
}

// Makes a non-blocking descriptor behave like a blocking one: when its buffer is full, it waits up
// to 100 ms for room and tries again with what is left.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return;  // the program has gone; what it did not read is lost, as at a real terminal
    }
  }
}

}  // namespace

PtyProgram::PtyProgram(RunOptions options)
    : rows_(options.rows),
      cols_(options.cols),
      latin1_(options.latin1),
      reports_(options.cursor_reports),
      version_answer_(options.version_answer),
      synchronized_output_(options.synchronized_output),
      bytes_per_second_(options.bytes_per_second) {
  if (options.argv.empty()) throw std::invalid_argument("no program to run");

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtyProgram::on_output, this);
  screen_ = vterm_obtain_screen(vt_);
  callbacks_.settermprop = &PtyProgram::on_termprop;
  if (options.scrollback) {
    callbacks_.sb_pushline = &PtyProgram::on_pushline;
    callbacks_.sb_popline = &PtyProgram::on_popline;
  }
  // libvterm keeps the pointer, not a copy, so callbacks_ must live as long as vt_. They are set
  // before the reset so that the properties the reset sets already reach on_termprop.
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_reset(screen_, 1);
  feed(options.screen_before);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);
  int slave = -1;
  // The size goes in at creation, so the program finds it right from its first query. The modes
  // are read next, before a child exists that could change them.
  if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) fail("openpty");
  ::tcgetattr(slave, &initial_modes_);

  // The close-on-exec flag is not copied by dup2, so the program keeps descriptor 2 but neither of
  // the original pipe ends.
  int err_pipe[2] = {-1, -1};
  if (options.capture_stderr && ::pipe2(err_pipe, O_CLOEXEC) != 0) fail("pipe");

  // Everything the child needs is built before the fork.
  const std::vector<std::string> env = child_environment(options);
  // These pointers lead into the strings of env, and those of argv into options.argv; neither may
  // change before execve.
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  forked_at_ = std::chrono::steady_clock::now();
  pid_ = ::fork();
  if (pid_ < 0) fail("fork");
  // In the child, setsid comes first because only a session leader without a controlling terminal
  // can take the slave as one. Without that, the terminal's key signals and hangup would not reach
  // the program.
  if (pid_ == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(options.capture_stderr ? err_pipe[1] : slave, 2);
    // A slave numbered 0 to 2 is itself one of the standard descriptors now and must stay open.
    if (slave > 2) ::close(slave);
    ::close(master_);
    // A signal mask and ignored signals survive execve, so whatever the test process had set would
    // otherwise carry over into the program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGWINCH}) ::signal(sig, SIG_DFL);
    // Must follow the loop, which would set SIGHUP back to its default.
    if (options.ignore_hangup) ::signal(SIGHUP, SIG_IGN);
    // The directory changes before execve, so a relative argv[0] is resolved from cwd; PATH is not
    // searched. _exit leaves the exit handlers and the copied stdio buffers of the parent alone.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) _exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    // Reached only when execve failed. The message goes to descriptor 2, thus to the terminal or
    // into the captured stderr.
    static const char kMessage[] = "pty harness: cannot start the program\n";
    [[maybe_unused]] ssize_t ignored = ::write(2, kMessage, sizeof kMessage - 1);
    _exit(127);
  }
  ::close(slave);
  // By the system call: glibc 2.36's <sys/pidfd.h> declares it without C linkage.
  exit_fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  // A negative exit_fd_ is no error: pump and wait_for_exit_unread then fall back to short waits.
  if (exit_fd_ >= 0) ::fcntl(exit_fd_, F_SETFD, FD_CLOEXEC);
  // The parent must give up its write end, as it did with the slave above; while it held one,
  // reading would never come to an end after the program exits.
  if (options.capture_stderr) {
    ::close(err_pipe[1]);
    stderr_fd_ = err_pipe[0];
    ::fcntl(stderr_fd_, F_SETFL, O_NONBLOCK);
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_, F_SETFL, O_NONBLOCK);
}

// The blocking reap after SIGKILL leaves no zombie behind. screen_ belongs to vt_ and goes with
// it.
PtyProgram::~PtyProgram() {
  if (pid_ > 0 && running()) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) ::close(master_);
  if (stderr_fd_ >= 0) ::close(stderr_fd_);
  if (exit_fd_ >= 0) ::close(exit_fd_);
  vterm_free(vt_);
}

// The program's output. Unless libvterm answers them itself, the requests for the cursor's place
// are taken out and answered here.
void PtyProgram::feed(std::string_view bytes) {
  static constexpr std::string_view kAsk = "\x1b[6n";
  static constexpr std::string_view kVersionAsk = "\x1b[>0q";
  static constexpr std::string_view kSyncAsk = "\x1b[?2026$p";
  std::vector<std::string_view> asks;
  // CursorReports::Never is included: the request has to be taken out here, or libvterm would
  // answer it.
  if (reports_ != CursorReports::AsShown) asks.push_back(kAsk);
  if (!version_answer_.empty()) asks.push_back(kVersionAsk);
  if (synchronized_output_) asks.push_back(kSyncAsk);
  if (asks.empty()) {
    show(bytes);
    return;
  }
  // Starts with the tail held back by the last call, so a request split between two reads is whole
  // again.
  std::string data = std::move(unfed_);
  unfed_.clear();
  data.append(bytes);
  std::size_t from = 0;
  for (;;) {
    std::size_t at = std::string::npos;
    std::string_view ask;
    // Picks the earliest request of any kind, so the answers go out in the order the program
    // asked. npos is the largest size, so any match is below it.
    for (const std::string_view a : asks) {
      const std::size_t found = data.find(a, from);
      if (found < at) {
        at = found;
        ask = a;
      }
    }
    if (at == std::string::npos) break;
    const std::string_view before(data.data() + from, at - from);
    // What precedes the request must be shown before the answer is made, or the report would give
    // an outdated cursor position.
    show(before);
    follow_widths(before);
    if (ask == kAsk) {
      answer_report();
    } else if (ask == kVersionAsk && master_ >= 0) {
      write_all(master_, "\x1bP>|" + version_answer_ + "\x1b\\");
    } else if (master_ >= 0) {
      // The 2 in this mode report means that the terminal knows the mode and that it is currently
      // off.
      write_all(master_, "\x1b[?2026;2$y");
    }
    from = at + ask.size();
  }
  // A request may go on in the next read.
  std::size_t keep = 0;
  // Finds the longest end of the data that could begin a request. For "ab\x1b[" three bytes do not
  // match but two do, so "ab" is shown and "\x1b[" waits in unfed_. The bound a.size() - 1
  // suffices because whole requests were found above, and data.size() - from keeps out bytes
  // already handled.
  for (const std::string_view a : asks) {
    for (std::size_t n = std::min(a.size() - 1, data.size() - from); n > keep; --n) {
      if (data.compare(data.size() - n, n, a.substr(0, n)) == 0) {
        keep = n;
        break;
      }
    }
  }
  const std::string_view rest(data.data() + from, data.size() - from - keep);
  show(rest);
  follow_widths(rest);
  unfed_ = data.substr(data.size() - keep);
}

// Counts the cells that the wide glyphs of CursorReports take beyond libvterm's one, from the
// last cursor placement (cup, a column move, a carriage return or a line feed) on.
void PtyProgram::follow_widths(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // The state is a member because a sequence may be split between calls. The continue statements
    // go on with the next byte, so bytes of a sequence never count as glyphs.
    switch (escape_state_) {
      case 1:  // after Esc
        escape_state_ = byte == '(' ? 2 : byte == '[' ? 3 : 0;
        continue;
      case 2:  // Esc ( and the set for G0
        // Esc ( 0 selects the line-drawing set, in which plain ASCII bytes stand for lines; any
        // other set ends it.
        line_drawing_ = byte == '0';
        escape_state_ = 0;
        continue;
      case 3:  // within CSI, until its final byte
        if (byte >= 0x40 && byte <= 0x7E) {
          if (byte == 'H' || byte == 'f' || byte == 'G') extra_cells_ = 0;
          escape_state_ = 0;
        }
        continue;
      default:
        break;
    }
    if (byte == 0x1B) {
      escape_state_ = 1;
    } else if (byte == '\r' || byte == '\n') {
      extra_cells_ = 0;
    } else if (byte >= 0xC0 && !latin1_) {  // a UTF-8 character outside ASCII
      // Only the lead byte counts. The continuation bytes, 0x80 to 0xBF, match no branch, so a
      // three-byte character adds one cell.
      if (reports_ == CursorReports::WideGlyphs || reports_ == CursorReports::WideLineDrawing) {
        ++extra_cells_;
      }
    } else if (byte >= 0x20 && byte < 0x7F && line_drawing_) {
      if (reports_ == CursorReports::WideLineDrawing) ++extra_cells_;
    }
  }
}

void PtyProgram::answer_report() {
  if (reports_ == CursorReports::Never) return;
  // libvterm counts from 0 and the report from 1. Row 4 and column 9 with three extra cells are
  // reported as "\x1b[5;13R".
  VTermPos at{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &at);
  const std::string report =
      "\x1b[" + std::to_string(at.row + 1) + ";" + std::to_string(at.col + 1 + extra_cells_) + "R";
  if (reports_ == CursorReports::Held) {
    held_reports_ += report;
  } else if (master_ >= 0) {
    write_all(master_, report);
  }
}

// What the terminal is sent: shown (and answered), unless it stopped showing.
void PtyProgram::take_in(std::string_view bytes) {
  // Requests in the kept bytes stay unanswered too, until resume feeds them.
  if (stopped_) {
    unshown_.append(bytes);
    return;
  }
  if (stop_after_.empty()) {
    feed(bytes);
    return;
  }
  // Shown up to the end of the text, the rest kept.
  const std::size_t seen_before = output_.size() - bytes.size();
  // pump has already appended bytes to output_, so a text that straddles two reads is found as
  // well. With 100 bytes seen before and a text of five, the search starts at 95.
  const std::size_t search_from =
      seen_before > stop_after_.size() ? seen_before - stop_after_.size() : 0;
  const std::size_t at = output_.find(stop_after_, search_from);
  if (at == std::string::npos) {
    feed(bytes);
    return;
  }
  // Turns the end of the match into an offset within bytes: a match from 98 to 103 with 100 seen
  // before gives 3, so three bytes are shown and the rest is kept.
  const std::size_t end = at + stop_after_.size() - seen_before;
  feed(bytes.substr(0, end));
  unshown_.append(bytes.substr(end));
  stop_after_.clear();
  stopped_ = true;
}

void PtyProgram::stop_showing_after(std::string_view text) {
  stop_after_ = text;
  // If the text has already come, showing stops at once; whatever was shown after it stays on the
  // screen.
  if (output_.find(text) != std::string::npos) stopped_ = true;
}

// Feeds the kept bytes directly, not through take_in, since they are in output_ already and the
// stop is over.
void PtyProgram::resume() {
  stopped_ = false;
  stop_after_.clear();
  const std::string bytes = std::move(unshown_);
  unshown_.clear();
  feed(bytes);
}

// Sends all the held reports in one go, in the order they were asked for. After close_terminal
// they are simply dropped.
void PtyProgram::release_reports() {
  if (master_ >= 0) write_all(master_, held_reports_);
  held_reports_.clear();
}

void PtyProgram::show(std::string_view bytes) {
  // The terminal was set to UTF-8, so each Latin-1 byte is converted first: 0xE9 becomes C3 A9.
  if (latin1_) {
    std::string utf8;
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80) {
        utf8 += c;
      } else {
        utf8 += static_cast<char>(0xC0 | (byte >> 6));
        utf8 += static_cast<char>(0x80 | (byte & 0x3F));
      }
    }
    if (!utf8.empty()) vterm_input_write(vt_, utf8.data(), utf8.size());
    return;
  }
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

// Both libvterm's own answers and the keys from type and the press functions leave through here;
// after close_terminal they are dropped.
void PtyProgram::on_output(const char* bytes, std::size_t len, void* self) {
  auto* program = static_cast<PtyProgram*>(self);
  if (program->master_ >= 0) write_all(program->master_, std::string_view(bytes, len));
}

int PtyProgram::on_termprop(VTermProp prop, VTermValue* value, void* self) {
  if (prop == VTERM_PROP_CURSORVISIBLE)
    static_cast<PtyProgram*>(self)->cursor_visible_ = value->boolean;
  return 1;
}

int PtyProgram::on_pushline(int cols, const VTermScreenCell* cells, void* self) {
  static_cast<PtyProgram*>(self)->scrollback_.emplace_back(cells, cells + cols);
  return 1;
}

int PtyProgram::on_popline(int cols, VTermScreenCell* cells, void* self) {
  auto* program = static_cast<PtyProgram*>(self);
  // Returning 0 tells libvterm that there is no line to bring back.
  if (program->scrollback_.empty()) return 0;
  const std::vector<VTermScreenCell>& line = program->scrollback_.back();
  // The stored line may be narrower than the screen is now. One of 80 cells brought back at 100
  // columns gets 20 blanks in the default colours; a wider one is cut.
  VTermScreenCell blank{};
  blank.width = 1;
  vterm_state_get_default_colors(vterm_obtain_state(program->vt_), &blank.fg, &blank.bg);
  for (int col = 0; col < cols; ++col) {
    const auto at = static_cast<std::size_t>(col);
    cells[col] = at < line.size() ? line[at] : blank;
  }
  program->scrollback_.pop_back();
  return 1;
}

// Bypasses libvterm, so the bytes arrive exactly as given, unlike with type, where libvterm
// encodes each key.
void PtyProgram::send(std::string_view bytes) {
  if (master_ >= 0) write_all(master_, bytes);
}

void PtyProgram::type(std::string_view utf8) {
  for (std::uint32_t cp : code_points(utf8)) vterm_keyboard_unichar(vt_, cp, VTERM_MOD_NONE);
}

void PtyProgram::press_function(int n) {
  vterm_keyboard_key(vt_, static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)), VTERM_MOD_NONE);
}

void PtyProgram::press_enter() {
  vterm_keyboard_key(vt_, VTERM_KEY_ENTER, VTERM_MOD_NONE);
}
void PtyProgram::press_escape() {
  vterm_keyboard_key(vt_, VTERM_KEY_ESCAPE, VTERM_MOD_NONE);
}
void PtyProgram::press_backspace() {
  vterm_keyboard_key(vt_, VTERM_KEY_BACKSPACE, VTERM_MOD_NONE);
}

void PtyProgram::resize(int rows, int cols) {
  drain();  // what was written for the old size is laid out on it
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  // Changes the size the program can query; the kernel also sends SIGWINCH to the foreground group
  // if the size differs.
  if (master_ >= 0) ::ioctl(master_, TIOCSWINSZ, &size);
}

pid_t PtyProgram::foreground_group() const {
  return master_ >= 0 ? ::tcgetpgrp(master_) : -1;
}

void PtyProgram::send_signal(int sig) {
  // Once the program has been reaped, its pid may belong to another process, hence the check.
  if (running()) ::kill(pid_, sig);
}

// Drains first, because unread output is lost with the master side. Closing it hangs up the
// terminal. Setting output_ended_ keeps pump off the closed descriptor and lets wait_for_exit
// succeed.
void PtyProgram::close_terminal() {
  drain();
  if (master_ >= 0) ::close(master_);
  master_ = -1;
  output_ended_ = true;
}

// Collects the exit status at most once. Without block, wait4 returns 0 while the program still
// runs and nothing changes. ended_at_ is the moment the end was noticed, which can be later than
// the end itself.
void PtyProgram::reap(bool block) {
  if (pid_ <= 0 || !running()) return;
  int status = 0;
  rusage usage{};
  pid_t got = -1;
  do {
    got = ::wait4(pid_, &status, block ? 0 : WNOHANG, &usage);
  } while (got < 0 && errno == EINTR);
  if (got != pid_) return;
  ended_at_ = std::chrono::steady_clock::now();
  auto seconds = [](const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
  };
  status_.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  if (WIFEXITED(status)) {
    status_.exited = true;
    status_.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    status_.signalled = true;
    status_.signal = WTERMSIG(status);
  }
}

// One round: waits for an event, reads what is there and reaps. It returns false only when the
// output and stderr have ended and the program is reaped; the exit alone is not enough, since
// output may still be unread or another process may hold the slave open.
bool PtyProgram::pump(int timeout_ms) {
  pollfd fds[3]{};
  int count = 0;
  int master_slot = -1;
  int stderr_slot = -1;
  // An ended terminal would report a hangup on every poll and turn each wait into a busy loop.
  if (!output_ended_) {
    master_slot = count;
    fds[count++] = {master_, POLLIN, 0};
  }
  if (stderr_fd_ >= 0) {
    stderr_slot = count;
    fds[count++] = {stderr_fd_, POLLIN, 0};
  }
  // The child's end is an event of its pidfd; without one, a long wait comes in short slices.
  if (running() && exit_fd_ >= 0) {
    fds[count++] = {exit_fd_, POLLIN, 0};
  } else if (running() && timeout_ms > 20) {
    timeout_ms = 20;
  }
  ::poll(count > 0 ? fds : nullptr, static_cast<nfds_t>(count), timeout_ms);
  char buffer[4096];
  // Any event counts, not just POLLIN: a hangup without data must lead to the read that sets
  // output_ended_.
  if (master_slot >= 0 && fds[master_slot].revents != 0) {
    // A slow line takes the bytes its speed allows since it began, waiting for the next one
    // when none is due yet.
    std::size_t most = sizeof buffer;
    if (bytes_per_second_ > 0) {
      const auto now = std::chrono::steady_clock::now();
      if (slow_read_ == 0) line_start_ = now;
      const auto due_at = [&](long long bytes) {
        return line_start_ + std::chrono::microseconds(bytes * 1'000'000 / bytes_per_second_);
      };
      if (due_at(slow_read_ + 1) > now) std::this_thread::sleep_until(due_at(slow_read_ + 1));
      const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - line_start_).count();
      // At 960 bytes per second, 0.25 s after the start with 100 bytes read, 240 - 100 = 140 are
      // due. Rounding down may give 0 just after the sleep, so at least one byte is asked for.
      const long long due = static_cast<long long>(elapsed * bytes_per_second_) - slow_read_;
      most = static_cast<std::size_t>(std::clamp(due, 1LL, static_cast<long long>(sizeof buffer)));
    }
    for (;;) {
      const ssize_t n = ::read(master_, buffer, most);
      if (n > 0) {
        // Must come before take_in, which works out from the size of output_ where these bytes
        // begin.
        output_.append(buffer, static_cast<std::size_t>(n));
        take_in(std::string_view(buffer, static_cast<std::size_t>(n)));
        if (bytes_per_second_ > 0) {
          slow_read_ += n;
          // One read per round on a slow line, so that the next pump works out the allowance
          // afresh.
          break;
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || (n < 0 && errno == EIO)) output_ended_ = true;  // every slave side closed
      break;
    }
  }
  if (stderr_slot >= 0 && fds[stderr_slot].revents != 0) {
    for (;;) {
      const ssize_t n = ::read(stderr_fd_, buffer, sizeof buffer);
      if (n > 0) {
        stderr_.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {
        ::close(stderr_fd_);
        // The -1 marks stderr as ended for the result of pump and for wait_for_exit.
        stderr_fd_ = -1;
      }
      break;
    }
  }
  reap(false);
  return !(output_ended_ && stderr_fd_ < 0 && !running());
}

void PtyProgram::drain() {
  for (;;) {
    // pump also returns true when nothing came, so the sizes are compared to see when a round
    // brought no new bytes.
    const std::size_t before = output_.size() + stderr_.size();
    if (!pump(0) || output_.size() + stderr_.size() == before) break;
  }
}

bool PtyProgram::wait_for(const std::function<bool()>& condition,
                          std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    drain();
    if (condition()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
    // Any event ends the pump early, and the condition is then tested again. When nothing more can
    // come, the condition gets one last test instead of waiting out the deadline.
    if (!pump(static_cast<int>(left))) {
      drain();
      return condition();
    }
  }
}

bool PtyProgram::wait_for_text(std::string_view text, std::chrono::milliseconds deadline) {
  return wait_for([&] { return shows(text); }, deadline);
}

bool PtyProgram::wait_for_exit(std::chrono::milliseconds deadline) {
  return wait_for([&] { return !running() && output_ended_ && stderr_fd_ < 0; }, deadline);
}

// Leaves the output unread, so a program blocked on a full terminal stays blocked and the wait
// runs to its deadline.
bool PtyProgram::wait_for_exit_unread(std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    reap(false);
    if (!running()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    if (exit_fd_ >= 0) {
      pollfd exit{exit_fd_, POLLIN, 0};
      ::poll(&exit, 1, 20);
    } else {
      ::poll(nullptr, 0, 5);
    }
  }
}

ScreenCell PtyProgram::cell(int row, int col) const {
  ScreenCell out;
  VTermScreenCell c{};
  // Rows and columns count from 1 here and from 0 in libvterm. A place outside the screen reads as
  // a blank.
  if (row < 1 || row > rows_ || col < 1 || col > cols_ ||
      !vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c)) {
    out.text = " ";
    return out;
  }
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
    if (c.chars[i] == static_cast<std::uint32_t>(-1)) break;  // right half of a wide glyph
    append_utf8(out.text, c.chars[i]);
  }
  // The right half of a wide glyph also becomes a space, so row_text gives such a glyph followed
  // by a space, and a text looked for with shows must allow for that.
  if (out.text.empty()) out.text = " ";
  // A default colour leaves the field at its initial value; -2 stands for a colour given directly,
  // without a palette index.
  if (!VTERM_COLOR_IS_DEFAULT_FG(&c.fg))
    out.fg = VTERM_COLOR_IS_INDEXED(&c.fg) ? c.fg.indexed.idx : -2;
  if (!VTERM_COLOR_IS_DEFAULT_BG(&c.bg))
    out.bg = VTERM_COLOR_IS_INDEXED(&c.bg) ? c.bg.indexed.idx : -2;
  // Gives the colours as they appear on the screen, with the reverse attribute already applied.
  if (c.attrs.reverse) std::swap(out.fg, out.bg);
  return out;
}

std::string PtyProgram::row_text(int row) const {
  std::string text;
  for (int col = 1; col <= cols_; ++col) text += cell(row, col).text;
  return text;
}

std::string PtyProgram::screen_text() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) {
    std::string line = row_text(row);
    // In a blank row nothing is found, and npos + 1 wraps to 0, so the whole row is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  return text;
}

// Looks at each row by itself, so a text that wraps onto the next row is not found.
bool PtyProgram::shows(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row) {
    if (row_text(row).find(text) != std::string::npos) return true;
  }
  return false;
}

int PtyProgram::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

// The place on libvterm's screen, without the extra_cells_ that answer_report adds for the
// program.
int PtyProgram::cursor_col() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

bool PtyProgram::waits_for_key() const {
  if (!running()) return false;
    // The system call it is in: poll of two descriptors (ppoll where the system has no poll).
#ifdef SYS_poll
  constexpr long kPoll = SYS_poll;
#else
  constexpr long kPoll = SYS_ppoll;
#endif
  // The line begins with the call number and its arguments in hexadecimal, the second being the
  // number of descriptors: "7 0x7ffc... 0x2" on x86-64. While the program is not in a call the
  // fields differ, and the result is false.
  std::ifstream syscall("/proc/" + std::to_string(pid_) + "/syscall");
  std::string number, fds, count;
  syscall >> number >> fds >> count;
  return number == std::to_string(kPoll) && count == "0x2";
}

// rchar counts the bytes the program got from read calls of any kind, not just from the terminal.
// The result is -1 if the count cannot be read.
long long PtyProgram::bytes_read() const {
  std::ifstream io("/proc/" + std::to_string(pid_) + "/io");
  for (std::string name; io >> name;) {
    long long value = -1;
    io >> value;
    if (name == "rchar:") return value;
  }
  return -1;
}

// For conditions that can change without any output, such as waits_for_key: it looks again after
// at most about 5 ms, where wait_for could sleep until the next event. It also goes on to the
// deadline after the program has ended.
bool PtyProgram::wait_until(const std::function<bool()>& condition,
                            std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    drain();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    pump(5);
  }
}

termios PtyProgram::terminal_modes() const {
  termios modes{};
  // On Linux the master side returns the modes of the slave, so this shows what the program has
  // set.
  if (master_ < 0 || ::tcgetattr(master_, &modes) != 0) {
    throw std::runtime_error("the terminal is closed: its modes cannot be read");
  }
  return modes;
}

// Compares field by field, as the structure may hold padding; the speeds are left out.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace zan::e2e
