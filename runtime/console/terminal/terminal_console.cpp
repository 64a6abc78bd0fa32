// The console on the program's own terminal: terminal modes, keys through the decoder, the
// screen through the output engine, and the terminal given back on every way out (normal end,
// errors, input that closes, signals, crashes, exit); the signals' handlers are in
// terminal_signals.cpp.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "capability.h"
#include "file_handle.h"
#include "file_io.h"
#include "glyph_width_probe.h"
#include "key_decoder.h"
#include "locale_charset.h"
#include "no_terminal.h"
#include "plain_terminal.h"
#include "size_notice.h"
#include "terminal_keys.h"
#include "terminal_output.h"
#include "terminal_signals.h"
#include "terminfo.h"
#include "zan/console.h"
#include "zan/runtime.h"

namespace zan::detail {
namespace {

// How long the terminal is given to take the bytes that give it back before the program ends
// without them: a terminal that reads nothing (stopped with Ctrl-S, a frozen window) must not
// keep a program from ending.
constexpr int kHandBackWaitMs = 1500;

// How long a device-status request sent after a frame may go unanswered before the terminal is
// taken for one that stopped answering: from then on only the output queue holds frames back.
constexpr long long kStatusGiveUpUs = 5'000'000;
// While a frame is held, how often the output queue is looked at again.
constexpr int kHeldFrameCheckMs = 10;
// What asks for the device status, and what brackets a frame in synchronized output.
constexpr std::string_view kStatusRequest = "\x1b[5n";
constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";

// What a Ctrl-C that ends only the program's body (end_body_on_interrupt) ends it with, as
// END_PROGRAM would: 128 + SIGINT, as a shell reports a program that Ctrl-C ended.
constexpr int kInterruptedStatus = 128 + SIGINT;

// The end of input that a hang-up is, noted as one first (hung_up()).
InputClosed hang_up(const char* message) {
  note_hang_up();
  return InputClosed(message);
}

long long now_us() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1'000;
}

// ", or Ctrl-C to leave" for the terminal's interrupt key as the program found it set, nothing
// where it has none.
std::string leave_by_key(const termios& modes) {
  const auto key = static_cast<unsigned char>(modes.c_cc[VINTR]);
  if ((modes.c_lflag & ISIG) == 0 || key == _POSIX_VDISABLE) return {};
  std::string name;
  if (key < 0x20) {
    name = std::string("Ctrl-") + static_cast<char>('@' + key);
  } else if (key == 0x7F) {
    name = "Ctrl-?";
  } else if (key < 0x7F) {
    name = std::string(1, static_cast<char>(key));
  } else {
    return {};
  }
  return ", or press " + name + " to leave";
}

// A descriptor of the terminal, and its owner when it is the console's own opening (empty
// when it is standard input, shared with the shell).
struct OpenedTerminal {
  int fd = -1;
  UniqueHandle owned;
};

// Said once, after the terminal is given back, when the terminal's type was guessed: where its
// own description can be had, from the Debian package that has it or from the terminal's own
// machine, which has it since the terminal runs there.
void say_type_was_guessed() {
  static bool said = false;
  const std::string& type = terminfo::guessed_type();
  if (said || type.empty()) return;
  said = true;
  std::string where;
  if (type.find("alacritty") != std::string::npos) {
    where = "  Its own description is in the Debian package ncurses-term.\n";
  } else if (type.find("kitty") != std::string::npos) {
    where = "  Its own description is in the Debian package kitty-terminfo.\n";
  } else if (type.starts_with("foot")) {
    where = "  Its own description is in the Debian package foot-terminfo.\n";
  } else {
    where =
        "  Its own description can be copied here from the machine the terminal runs on:\n"
        "  infocmp -x | ssh HOST tic -x -      (HOST: this machine's name)\n";
  }
  const std::string text =
      fit_message(std::string(program_invocation_short_name) + ": terminal type \"" + type +
                  "\" is not known here; it was shown as an xterm.\n" + where);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

class TerminalConsole;
TerminalConsole* g_active = nullptr;  // the console to give back at exit
void give_back_at_exit();

class TerminalConsole final : public PlainTerminal {
 public:
  // `plain`: the screen is never drawn (PlainTerminal), only text written with write_text.
  TerminalConsole(OpenedTerminal terminal, bool plain);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void present(Screen& screen) override;
  Key read_key(Screen& screen) override;
  void wait_us(Screen& screen, long long us) override;
  void finish(Screen& screen) override;
  KeyDecoder& key_decoder() override { return decoder_; }
  void write_text(std::string_view text) override {
    flush(std::string(text));
    if (!text.empty()) line_open_ = text.back() != '\n';
  }
  const LocaleCharset& locale() const override { return locale_; }

  // Without the screen (exit, a destructor): modes, scroll region, attributes, keypad and
  // cursor visibility, and the cursor below what the terminal was last sent.
  void give_back_modes();
  // After a wait of the files was interrupted: ends the program if a signal asks it to.
  void end_if_signalled();

  // For a host that goes on after the program: a Ctrl-C gives the terminal back and puts the
  // caller's SIGINT action back as at the end, calls `told`, and ends the program's body
  // through the call that waits in it (a ProgramEnd of status 130), and through every later
  // one; it does not end the process. One that comes while the body is busy is told at the end.
  void end_body_on_interrupt(std::function<void()> told);

 private:
  void append_modes_back(std::string& out) const;
  // Plain: a line the text left open is ended, so that what comes after starts on its own.
  void end_open_line(std::string& out) {
    if (line_open_) out += "\r\n";
    line_open_ = false;
  }
  void handle_signals(Screen& screen);
  void suspend(Screen& screen);
  void resume(Screen& screen);
  void wait_for_foreground();
  void hand_back(Screen& screen);
  void take_terminal();
  void check_size(Screen* screen, bool anew = false);
  void read_byte();
  void drop_rest_of_paste(bool after_input_signal);
  void flush(const std::string& bytes);
  void send_in_time(const std::string& bytes);
  void probe_terminal();
  bool link_busy();
  void send_frame(Screen& screen);
  void send_held(Screen& screen);
  void read_answers_in_wait();
  void await_status_answers();
  [[noreturn]] void end_by(const PendingSignals& pending);
  // Whether `sig` ends only the body (end_body_on_interrupt); if so it is told now.
  bool ends_body(int sig);
  void check_interrupted() const;

  UniqueHandle owned_fd_;
  int fd_ = -1;
  bool plain_ = false;
  bool line_open_ = false;  // plain: the text written last ended inside a line
  termios saved_modes_{};
  LocaleCharset locale_;  // what the terminal is taken to show, from the locale
  TerminalOutput output_;
  KeyDecoder decoder_;
  std::string smkx_;
  std::string rmkx_;
  std::string paste_on_;  // bracketed paste, where the terminal has it
  std::string paste_off_;
  std::unique_ptr<TerminalSignals> signals_;
  bool too_small_ = false;
  bool byte_waiting_ = false;  // the byte after the last one read was there when it was read
  termios program_modes_{};
  bool finished_ = false;
  std::function<void()> interrupt_told_;  // set: a Ctrl-C ends the body only
  bool interrupted_ = false;
  // What goes to the terminal is coalesced: a frame made while the terminal has not taken the
  // last one (bytes in the output queue, or the status request sent after it unanswered) is held,
  // and the next frame sent is the screen as it is by then.
  bool coalesce_ = true;
  bool answers_status_ = false;    // the terminal answered the start-up probe's status request
  bool synchronized_ = false;      // it has synchronized output (DEC mode 2026)
  bool held_ = false;              // a frame was made and not sent
  long long status_asked_us_ = 0;  // when the last status request was sent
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

TerminalConsole::TerminalConsole(OpenedTerminal terminal, bool plain)
    : owned_fd_(std::move(terminal.owned)),
      fd_(terminal.fd),
      plain_(plain),
      locale_(locale_charset("")),
      output_(
          [fd = terminal.fd] {
            load_terminal_type(fd);
            return TerminalCaps::from_description(terminfo::describe(),
                                                  std::getenv("STY") != nullptr);
          }(),
          locale_.utf8) {
  if (::tcgetattr(fd_, &saved_modes_) != 0) throw NoTerminal("no terminal to run in");
  output_.set_charset(locale_.charset);
  decoder_.add_keys(key_strings(terminfo::describe()));
  decoder_.use_locale("");  // typed text comes in the locale's character set
  // ESCDELAY, as in curses programs: a slow link may need a longer wait for the rest of a key.
  if (const auto wait_us = escape_wait_from_escdelay(std::getenv("ESCDELAY"))) {
    decoder_.set_escape_wait_us(*wait_us);
  }
  // ZAN_REPAINT=full sends every frame whole: the baseline that bench/ measures the bytes
  // against. Nothing else reads it.
  if (const char* repaint = std::getenv("ZAN_REPAINT"); repaint != nullptr) {
    output_.set_full_repaint(std::string_view(repaint) == "full");
  }
  // ZAN_EVERY_FRAME=1 sends every frame as it is made, however slowly the terminal takes them, as
  // a recording or the headless console keeps them: for tests that follow each frame (a message
  // shown only during a pause at --pace 0). Nothing else reads it.
  if (const char* every = std::getenv("ZAN_EVERY_FRAME"); every != nullptr) {
    coalesce_ = std::string_view(every) != "1";
  }
  smkx_ = terminfo::string("smkx");
  rmkx_ = terminfo::string("rmkx");
  // A paste then comes marked as one, so that it is typed text only (see the key decoder).
  paste_on_ = terminfo::string("BE");
  paste_off_ = terminfo::string("BD");

  signals_ = std::make_unique<TerminalSignals>(fd_, saved_modes_);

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
  // A wait of the files that a signal interrupted (an open on a hung file system) ends as a key
  // read would.
  set_interruption_check([] {
    if (g_active != nullptr) g_active->end_if_signalled();
  });
  take_terminal();
  // Plain lines draw no cell, whatever the size or the glyphs' widths, and ask nothing.
  if (plain_) return;
  probe_terminal();
  check_size(nullptr);
}

// The one start-up probe, before anything is drawn. Terminal types of the xterm family, tmux and
// screen are asked their name and version (XTVERSION) and whether they have synchronized output
// (DECRQM 2026); every terminal is asked its status, or in Chinese, Japanese and Korean locales,
// where many terminals draw the box, block and suit glyphs two cells wide (which breaks every
// frame), where the cursor goes after such a glyph, which answers as much.
void TerminalConsole::probe_terminal() {
  const char* term = std::getenv("TERM");
  const std::string_view requests = feature_requests(term != nullptr ? term : "");
  TerminalAnswers answers;
  if (locale_.utf8 && locale_.east_asian) {
    const GlyphCells cells = measure_ambiguous_width(
        fd_, decoder_,
        TerminalCaps::from_description(terminfo::describe(), std::getenv("STY") != nullptr),
        requests);
    if (cells.glyph == 2) output_.use_stand_ins(cells.line_drawing == 1);
    answers = answers_before_report(decoder_, requests, cells);
  } else {
    answers = ask_terminal(fd_, decoder_, requests);
  }
  answers_status_ = answers.status;
  synchronized_ = answers.synchronized;
  // xterm names itself "XTerm(patch)"; tmux ("tmux 3.3a") and others repeat only ASCII. GNU
  // screen passes no such answer on, and ignores rep besides.
  if (answers.version.starts_with("XTerm(") && std::getenv("STY") == nullptr) {
    output_.repeat_any_glyph();
  }
}

void TerminalConsole::take_terminal() {
  ::tcsetattr(fd_, TCSANOW, &program_modes_);
  g_active = this;
  std::string out;
  terminfo::put(out, smkx_);
  terminfo::put(out, paste_on_);
  flush(out);
  signals_->arm(true);
}

// The keypad's and the paste's modes as the terminal had them before the program.
void TerminalConsole::append_modes_back(std::string& out) const {
  terminfo::put(out, rmkx_);
  terminfo::put(out, paste_off_);
}

TerminalConsole::~TerminalConsole() {
  if (!finished_) give_back_modes();
  signals_.reset();
  owned_fd_.reset();
}

// Sends `bytes`, waiting for a terminal that takes them slowly but not past a signal that ends
// the program (a hang-up ends it as the end of input, at the next wait). First the bytes that a
// crash would give the terminal back with are made for what the terminal is being sent: no
// handler calls terminfo, and a crash as soon as these bytes have arrived finds them ready.
void TerminalConsole::flush(const std::string& bytes) {
  std::string crash;
  if (!plain_) output_.append_given_back(crash);
  if (plain_) crash += "\r\n";  // the shell's prompt on a line of its own
  append_modes_back(crash);
  signals_->prepare_crash_bytes(crash);
  if (bytes.empty()) return;
  WriteOptions options;
  options.wake_fd = signals_->pipe_fd();
  options.keep_going = [this] {
    const int sig = signals_->ending_pending();
    return sig == 0 || sig == SIGHUP;
  };
  if (write_all(fd_, bytes, options) == std::errc::operation_canceled) end_by(signals_->take());
}

// The bytes of the hand-back, waited for only so long, and the modes as they were found, at
// once: the program changes only input modes and keeps the output ones, and what it wrote was
// laid out by the line discipline as it was written, so nothing waits for the terminal to read
// it first (TCSADRAIN would hold the program until the terminal's side had read every byte).
void TerminalConsole::send_in_time(const std::string& bytes) {
  signals_->arm(false);
  WriteOptions options;
  options.wait_ms = kHandBackWaitMs;
  write_all(fd_, bytes, options);
  ::tcsetattr(fd_, TCSANOW, &saved_modes_);
}

// A signal that ends the program came while the terminal was taking nothing: what it was being
// sent is given up, the terminal is given back in time and the program ends by the signal.
void TerminalConsole::end_by(const PendingSignals& pending) {
  const int sig = pending.ending;
  drop_rest_of_paste(pending.from_input);
  std::string out;
  if (!plain_) output_.append_given_back(out);
  end_open_line(out);
  append_modes_back(out);
  send_in_time(out);
  finished_ = true;
  if (g_active == this) g_active = nullptr;
  signals_->restore();
  if (ends_body(sig)) throw ProgramEnd(kInterruptedStatus);
  die_by(sig);
}

void TerminalConsole::end_body_on_interrupt(std::function<void()> told) {
  interrupt_told_ = std::move(told);
}

bool TerminalConsole::ends_body(int sig) {
  if (sig != SIGINT || !interrupt_told_) return false;
  if (!interrupted_) {
    interrupted_ = true;
    interrupt_told_();
  }
  return true;
}

// After a Ctrl-C that ended the body, nothing more is read from the terminal nor waited for.
void TerminalConsole::check_interrupted() const {
  if (interrupted_) throw ProgramEnd(kInterruptedStatus);
}

void TerminalConsole::give_back_modes() {
  if (finished_) return;
  await_status_answers();
  drop_rest_of_paste(false);
  finished_ = true;
  std::string out;
  if (!plain_) output_.append_given_back(out);
  end_open_line(out);
  append_modes_back(out);
  send_in_time(out);
  if (g_active == this) g_active = nullptr;
  say_type_was_guessed();
}

// A wait outside the console was interrupted: a signal that ends the program ends it now, the
// terminal given back first; a hang-up as the end of input.
void TerminalConsole::end_if_signalled() {
  if (signals_->ending_pending() == 0) return;
  const PendingSignals pending = signals_->take();
  answers_status_ = false;  // as in handle_signals
  if (pending.ending == SIGHUP) {
    drop_rest_of_paste(pending.from_input);
    throw hang_up("input closed: the terminal hung up");
  }
  end_by(pending);
}

void TerminalConsole::handle_signals(Screen& screen) {
  const PendingSignals pending = signals_->take();
  if (pending.ending != 0) {
    // Ended by a signal, the program does not wait for answers still owed: a terminal that
    // reads nothing must not hold it past the hand-back's own wait.
    answers_status_ = false;
    drop_rest_of_paste(pending.from_input);
    // A hang-up is the terminal going away: input has ended, and the program ends as it does
    // at the end of input, through its top, with status 1.
    if (pending.ending == SIGHUP) throw hang_up("input closed: the terminal hung up");
    finish(screen);
    if (ends_body(pending.ending)) throw ProgramEnd(kInterruptedStatus);
    die_by(pending.ending);
  }
  if (pending.suspend) {
    drop_rest_of_paste(pending.from_input);  // the shell reads the terminal meanwhile
    suspend(screen);
  } else if (pending.continued) {
    resume(screen);  // stopped by other means than Ctrl-Z (kill -STOP), now continued
  }
  if (pending.resized) check_size(&screen);
}

// The last frame, then the terminal as the program found it, the cursor below what it wrote.
void TerminalConsole::hand_back(Screen& screen) {
  held_ = false;
  await_status_answers();
  std::string out;
  if (plain_) {
    screen.take_moves();
    end_open_line(out);
  } else {
    if (!too_small_) {
      std::string frame;
      output_.present(screen, frame);
      if (synchronized_ && !frame.empty()) {
        out += kSyncBegin;
        out += frame;
        out += kSyncEnd;
      } else {
        out += frame;
      }
    }
    output_.give_back(screen, out);
  }
  append_modes_back(out);
  send_in_time(out);
}

// Ctrl-Z: the terminal is given back as at the end, the program stops, and is resumed when it is
// continued.
void TerminalConsole::suspend(Screen& screen) {
  hand_back(screen);

  struct sigaction ours {};
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, &ours);
  ::raise(SIGTSTP);  // returns once continued (at once where no shell can continue the job)
  ::sigaction(SIGTSTP, &ours, nullptr);
  resume(screen);
}

// Continued after a stop of any kind (Ctrl-Z, kill -STOP): in the terminal's foreground the
// program takes its modes back and draws everything anew, since the shell has used the
// terminal meanwhile (and, after a stop the program never saw, set its own modes); continued
// in the background (bg), it first waits for the foreground.
void TerminalConsole::resume(Screen& screen) {
  wait_for_foreground();
  take_terminal();
  output_.forget();
  check_size(&screen, true);
}

// Stopped again until the shell brings the job to the foreground, as the kernel stops a
// background job that sets the terminal's modes, the whole process group with it. Where that
// stop is not carried out (SIGTTOU ignored or blocked, a group no shell can continue) nothing is
// waited for.
void TerminalConsole::wait_for_foreground() {
  signals_->take_continued();  // the continue being answered
  for (;;) {
    const pid_t foreground = ::tcgetpgrp(fd_);
    if (foreground < 0 || foreground == ::getpgrp()) return;
    ::kill(0, SIGTTOU);  // returns once continued: the handler has run by then
    if (!signals_->take_continued()) return;
  }
}

// A terminal smaller than the screen shows a notice instead, until it is large enough again;
// then everything the program drew is drawn again. Any change of size loses what the record
// knew: terminals rewrap, scroll or cut what they show when resized, and some pull lines back
// from their scrollback into the rows the program took for the ones it found, row 25 among
// them. So after a change of size everything is erased before the drawing is sent again; at
// start what the terminal shows is the found screen, and stays.
// `anew`: the terminal was used by others meanwhile, so a notice is shown again too.
void TerminalConsole::check_size(Screen* screen, bool anew) {
  if (plain_) return;  // lines of text wrap and scroll on any terminal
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
    if (changed || !too_small_ || anew) {
      output_.show_notice(size_notice_text(cols, rows, leave_by_key(saved_modes_)), out);
    }
    too_small_ = true;
    flush(out);
    return;
  }
  if (too_small_) {
    // Keys typed while the notice showed were typed at no screen of the program's: a stake and
    // its answers typed blind would act on screens the player never saw. Those read meanwhile
    // wait in the decoder, the rest in the terminal.
    ::tcflush(fd_, TCIFLUSH);
    byte_waiting_ = false;
    decoder_.drop_keys();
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
  if (too_small_ || plain_) {
    screen.take_moves();  // all of it is drawn again once the terminal is large enough
    return;
  }
  if (coalesce_ && link_busy()) {
    // The screen model has the frame; the terminal gets the newest one once it can take it.
    held_ = true;
    return;
  }
  send_frame(screen);
}

// The terminal has not yet taken the last frame: bytes wait in the output queue, or the status
// request sent after it is unanswered (for kStatusGiveUpUs at most, after which the terminal is
// taken for one that does not answer).
bool TerminalConsole::link_busy() {
  int queued = 0;
  if (::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0) return true;
  if (!answers_status_ || decoder_.answers_owed(KeyDecoder::AnswerKind::Status) == 0) return false;
  if (now_us() - status_asked_us_ < kStatusGiveUpUs) return true;
  answers_status_ = false;  // a late answer is still taken as one, never as a key
  return false;
}

// The screen as it is now; in synchronized output where the terminal has it, and followed by a
// status request where the terminal answers one.
void TerminalConsole::send_frame(Screen& screen) {
  held_ = false;
  std::string frame;
  output_.present(screen, frame);
  if (frame.empty()) return;
  std::string out;
  if (synchronized_) out += kSyncBegin;
  out += frame;
  if (synchronized_) out += kSyncEnd;
  if (coalesce_ && answers_status_) {
    out += kStatusRequest;
    decoder_.expect_answer(KeyDecoder::AnswerKind::Status);
    status_asked_us_ = now_us();
  }
  flush(out);
}

// A held frame goes as soon as the terminal can take it.
void TerminalConsole::send_held(Screen& screen) {
  if (held_ && !finished_ && !too_small_ && !link_busy()) send_frame(screen);
}

// During a pause with a frame held: the status answer is read as it comes, a byte at a time and
// only while one is owed. Keys that come before it stay in the decoder for the next key read.
void TerminalConsole::read_answers_in_wait() {
  while (answers_status_ && decoder_.answers_owed(KeyDecoder::AnswerKind::Status) > 0) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1 || (p.revents & POLLIN) == 0) return;
    std::uint8_t byte = 0;
    if (::read(fd_, &byte, 1) != 1) return;  // the key read says what ended the input
    decoder_.feed(byte, now_us(), byte_waiting_);
    pollfd next{fd_, POLLIN, 0};
    byte_waiting_ = ::poll(&next, 1, 0) == 1 && (next.revents & POLLIN) != 0;
  }
}

// Before the terminal is given back: the status requests still unanswered are answered to the
// program, not to the shell after it (for kHandBackWaitMs at most). Keys that come before the
// answers were typed while the terminal had not shown the program's last frames; they go with
// the program.
void TerminalConsole::await_status_answers() {
  if (!answers_status_) return;
  const long long end = now_us() + kHandBackWaitMs * 1000LL;
  while (decoder_.answers_owed(KeyDecoder::AnswerKind::Status) > 0) {
    const long long left = end - now_us();
    if (left <= 0) return;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>((left + 999) / 1000));
    if (ready < 0 && errno == EINTR) continue;
    if (ready != 1 || (p.revents & POLLIN) == 0) return;
    std::uint8_t byte = 0;
    const ssize_t n = ::read(fd_, &byte, 1);
    if (n == 1) {
      decoder_.feed(byte, now_us(), true);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      return;
    }
  }
}

// Bytes are read one at a time and only until a key is whole, as curses reads them: what is
// typed after the last key the program takes stays in the terminal for the shell.
Key TerminalConsole::read_key(Screen& screen) {
  check_interrupted();
  present(screen);
  for (;;) {
    handle_signals(screen);
    send_held(screen);
    if (!too_small_) {
      if (auto key = decoder_.take()) return *key;
    }
    if (!byte_waiting_) {
      const long long deadline = decoder_.deadline_us();
      int timeout_ms = -1;
      if (deadline >= 0) {
        const long long left = deadline - now_us();
        timeout_ms = left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
      }
      if (held_ && (timeout_ms < 0 || timeout_ms > kHeldFrameCheckMs)) {
        timeout_ms = kHeldFrameCheckMs;  // the output queue is looked at again
      }
      pollfd fds[2] = {{fd_, POLLIN, 0}, {signals_->pipe_fd(), POLLIN, 0}};
      const int ready = ::poll(fds, 2, timeout_ms);
      if (ready < 0 && errno != EINTR) throw InputClosed("input closed");
      decoder_.tick(now_us());
      if (ready <= 0 || fds[1].revents != 0) continue;  // signals are seen at the loop's top
      if ((fds[0].revents & POLLNVAL) != 0) throw InputClosed("input closed");
      if (fds[0].revents == 0) continue;
    }
    read_byte();
  }
}

// One byte into the decoder. While it waits for the rest of a key, whether the next byte is
// already there decides what the bytes are: sent together, they are one key however long the
// wait (an Esc and a letter, Alt and the letter), and they are read at once.
void TerminalConsole::read_byte() {
  std::uint8_t byte = 0;
  const ssize_t n = ::read(fd_, &byte, 1);
  if (n == 1) {
    decoder_.feed(byte, now_us(), byte_waiting_);
    pollfd next{fd_, POLLIN, 0};
    byte_waiting_ =
        decoder_.deadline_us() >= 0 && ::poll(&next, 1, 0) == 1 && (next.revents & POLLIN) != 0;
    return;
  }
  byte_waiting_ = false;
  // With ICANON off a terminal reads no end of file of its own: nothing (or EIO) is what a
  // terminal gives once it has gone away, before or without the SIGHUP that says so.
  if (n == 0 || (n < 0 && errno == EIO)) throw hang_up("input closed");
  if (errno != EINTR && errno != EAGAIN) throw InputClosed("input closed");
}

// The rest of a bracketed paste under way when the program ends or stops is read and dropped up
// to the paste's end, so that none of it reaches the shell, for the escape wait at most (a
// terminal may never send that end); keys typed outside a paste stay. A Ctrl-C (or Ctrl-\,
// Ctrl-Z) made the kernel drop the input before it, the start of a paste that held it too: what
// comes with it, within a few milliseconds, is taken for the rest of such a paste.
void TerminalConsole::drop_rest_of_paste(bool after_input_signal) {
  constexpr long long kWithTheSignalUs = 10'000;
  const long long start = now_us();
  if (!decoder_.in_paste()) {
    if (!after_input_signal) return;
    pollfd first{fd_, POLLIN, 0};
    const long long wait_us = std::min(kWithTheSignalUs, decoder_.escape_wait_us());
    if (::poll(&first, 1, static_cast<int>((wait_us + 999) / 1000)) != 1 ||
        (first.revents & POLLIN) == 0) {
      return;
    }
    decoder_.drop_until_paste_end();
  }
  const long long end = start + decoder_.escape_wait_us();
  while (decoder_.in_paste()) {
    const long long left = end - now_us();
    if (left < 0) break;
    pollfd next{fd_, POLLIN, 0};
    const int ready = ::poll(&next, 1, static_cast<int>((left + 999) / 1000));
    if (ready < 0 && errno == EINTR) continue;
    if (ready != 1 || (next.revents & POLLIN) == 0) break;
    std::uint8_t byte = 0;
    const ssize_t n = ::read(fd_, &byte, 1);
    if (n == 1) {
      decoder_.feed(byte, now_us(), true);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      break;
    }
  }
  decoder_.forget_paste();
}

void TerminalConsole::wait_us(Screen& screen, long long us) {
  check_interrupted();
  present(screen);
  const long long end = now_us() + (us > 0 ? us : 0);
  for (;;) {
    handle_signals(screen);
    if (held_) {
      read_answers_in_wait();
      send_held(screen);
    }
    long long left = end - now_us();
    if (left <= 0) return;
    // While a frame is held the wait wakes for the status answer, or to look at the output
    // queue again.
    const bool answer_owed =
        held_ && answers_status_ && decoder_.answers_owed(KeyDecoder::AnswerKind::Status) > 0;
    if (held_) left = std::min(left, kHeldFrameCheckMs * 1000LL);
    pollfd p[2] = {{signals_->pipe_fd(), POLLIN, 0}, {fd_, POLLIN, 0}};
    const timespec timeout{static_cast<time_t>(left / 1'000'000),
                           static_cast<long>(left % 1'000'000) * 1'000};
    ::ppoll(p, answer_owed ? 2 : 1, &timeout, nullptr);
  }
}

void TerminalConsole::finish(Screen& screen) {
  if (finished_) return;
  drop_rest_of_paste(signals_->pending().from_input);
  hand_back(screen);
  finished_ = true;
  if (g_active == this) g_active = nullptr;
  // A Ctrl-C that came while the program was busy still ends it, now that all is given back.
  // A hang-up does not: it comes with the end of input that is already ending the program.
  const int sig = signals_->take().ending;
  signals_->restore();
  say_type_was_guessed();
  if (sig != 0 && sig != SIGHUP && !ends_body(sig)) die_by(sig);
}

void give_back_at_exit() {
  if (g_active != nullptr) g_active->give_back_modes();
}

// The controlling terminal, opened anew; else standard input when it is a terminal, opened anew
// through /proc, or itself (shared with the shell, not owned) when that fails. Nothing when
// there is no terminal at all.
std::optional<OpenedTerminal> open_terminal() {
  int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) return OpenedTerminal{fd, UniqueHandle(fd)};
  if (!::isatty(STDIN_FILENO)) return std::nullopt;
  fd = ::open("/proc/self/fd/0", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) return OpenedTerminal{fd, UniqueHandle(fd)};
  return OpenedTerminal{STDIN_FILENO, UniqueHandle()};
}

}  // namespace

}  // namespace zan::detail

namespace zan {

// A terminal, and of a type the console can show a screen on (as the console will check).
bool terminal_available() {
  const std::optional<detail::OpenedTerminal> terminal = detail::open_terminal();
  if (!terminal) return false;
  try {
    detail::load_terminal_type(terminal->fd);
  } catch (const detail::NoTerminal&) {
    return false;
  }
  return true;
}

}  // namespace zan

namespace zan {

// The console's descriptor is its own opening of the terminal, so that it can be made
// non-blocking (a write then never waits past a signal, nor past the hand-back's time) without
// changing the descriptors the program shares with its shell.
namespace {

std::unique_ptr<detail::TerminalConsole> open_terminal_console(bool plain) {
  std::optional<detail::OpenedTerminal> terminal = detail::open_terminal();
  if (!terminal) throw detail::NoTerminal("no terminal to run in");
  // One shared with the shell is left blocking.
  if (terminal->owned) ::fcntl(terminal->fd, F_SETFL, ::fcntl(terminal->fd, F_GETFL) | O_NONBLOCK);
  return std::make_unique<detail::TerminalConsole>(std::move(*terminal), plain);
}

}  // namespace

std::unique_ptr<Console> terminal_console() {
  return open_terminal_console(false);
}

std::unique_ptr<detail::PlainTerminal> detail::plain_terminal_console() {
  return open_terminal_console(true);
}

}  // namespace zan

namespace zan {

ConsoleFactory terminal_console_for_host(std::function<void()> interrupted) {
  return [interrupted = std::move(interrupted)]() -> std::unique_ptr<Console> {
    std::unique_ptr<Console> made = terminal_console();
    static_cast<detail::TerminalConsole&>(*made).end_body_on_interrupt(interrupted);
    return made;
  };
}

}  // namespace zan
