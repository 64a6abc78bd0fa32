// Runs a program in a pseudo-terminal and reads its screen back through libvterm, as a person
// at an 80x25 terminal would see it. Waiting is always for a condition, with a generous deadline.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zan::e2e {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds kDeadline = 10s;

// How the emulated terminal answers a request for the cursor's place (Esc [ 6 n). The wide
// ones answer as a terminal that draws those glyphs two cells wide: one more column for each
// such glyph written since the cursor was last placed (libvterm itself draws them in one).
enum class CursorReports {
  AsShown,          // where libvterm has the cursor
  WideGlyphs,       // every glyph outside ASCII takes two cells; the line-drawing set one
  WideLineDrawing,  // the line-drawing set's glyphs take two cells as well
  Never,            // no answer
  Held,             // where libvterm has the cursor, but only once release_reports() is called
};

struct RunOptions {
  std::vector<std::string> argv;                         // argv[0] is the program's path
  std::string cwd;                                       // empty: the test's own working directory
  std::vector<std::pair<std::string, std::string>> env;  // set on top of the defaults
  std::vector<std::string> unset_env;                    // removed after the defaults
  // Bytes fed to the emulated terminal before the program starts, as a shell would have left
  // them ("old text\r\n$ ").
  std::string screen_before;
  int rows = 25;
  int cols = 80;
  bool ignore_hangup = false;  // the program starts with SIGHUP ignored, as under nohup
  // The emulator keeps the lines that scroll off its top and pulls them back in at the top as
  // it grows, moving every row down, as xterm and tmux with a scrollback do.
  bool scrollback = false;
  bool capture_stderr = false;  // standard error to a pipe read by stderr_text()
  // The terminal is an ISO-8859-1 one: each byte 0x80-0xFF it is sent is the character of that
  // number (shown through libvterm's UTF-8), and text for it is sent with send(), not type().
  bool latin1 = false;
  CursorReports cursor_reports = CursorReports::AsShown;
  // How the terminal names itself when asked (XTVERSION, Esc [ > 0 q), as "XTerm(390)" or
  // "tmux 3.3a"; empty: it does not answer (libvterm does not).
  std::string version_answer;
  // The terminal answers DECRQM for synchronized output (mode 2026) as having it (reset);
  // libvterm itself answers that it does not know the mode.
  bool synchronized_output = false;
  // The terminal takes the program's output at this many bytes a second (960 for a 9600-baud
  // line), 0 for as fast as it comes.
  int bytes_per_second = 0;
  // Every frame is sent as it is made (ZAN_EVERY_FRAME=1), as the tests that follow each frame
  // need; false: the console coalesces frames while the terminal has not shown the last one.
  bool every_frame = true;
};

// One cell as the emulated terminal shows it. Colours are ANSI indexes, -1 for the default.
struct ScreenCell {
  std::string text;  // UTF-8; an erased cell is " "
  int fg = -1;
  int bg = -1;
};

struct ExitStatus {
  bool exited = false;  // ended by itself: `code` is its exit status
  int code = -1;
  bool signalled = false;  // killed by `signal`
  int signal = 0;
  double cpu_seconds = 0;  // user and system time of the program, once it ended
};

class PtyProgram {
 public:
  explicit PtyProgram(RunOptions options);
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // ---- input, as a terminal sends it ----
  void send(std::string_view bytes);  // raw bytes to the program
  void type(std::string_view utf8);   // text, one character at a time, through the keyboard
  void press_function(int n);         // F1-F12
  void press_enter();
  void press_escape();
  void press_backspace();
  // The terminal window changes size: the emulator, then the kernel (which sends SIGWINCH).
  void resize(int rows, int cols);
  void send_signal(int sig);
  // Closes the terminal's side of the pseudo-terminal: the program's terminal hangs up.
  void close_terminal();
  // Sends the answers to requests for the cursor's place held back (CursorReports::Held).
  void release_reports();
  // The terminal stops showing what it is sent once `text` has come (as a terminal on a link
  // that stalls): what comes after it waits, unshown and unanswered, until resume().
  void stop_showing_after(std::string_view text);
  void resume();
  // Bytes the program wrote that the terminal has not shown yet (stop_showing_after).
  const std::string& unshown() const { return unshown_; }

  // ---- waiting ----
  // Reads output until `condition` holds or the deadline passes; returns whether it held.
  bool wait_for(const std::function<bool()>& condition,
                std::chrono::milliseconds deadline = kDeadline);
  bool wait_for_text(std::string_view text, std::chrono::milliseconds deadline = kDeadline);
  // As wait_for, for a condition that no output changes (the program's state): looked at every
  // few milliseconds.
  bool wait_until(const std::function<bool()>& condition,
                  std::chrono::milliseconds deadline = kDeadline);
  bool wait_for_exit(std::chrono::milliseconds deadline = kDeadline);
  // Waits for the program to end without reading what it writes, as a terminal that has
  // stopped reading; its output stays to be read after.
  bool wait_for_exit_unread(std::chrono::milliseconds deadline = kDeadline);
  // Reads whatever output is there now, without waiting.
  void drain();

  // ---- what the terminal shows ----
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  std::string row_text(int row) const;  // 1-based, UTF-8, every cell (trailing blanks kept)
  std::string screen_text() const;      // all rows, each with trailing blanks cut, '\n' after each
  bool shows(std::string_view text) const;
  ScreenCell cell(int row, int col) const;  // 1-based
  int cursor_row() const;                   // 1-based
  int cursor_col() const;
  bool cursor_visible() const { return cursor_visible_; }

  // ---- the program ----
  pid_t pid() const { return pid_; }
  // The terminal's foreground process group (as a shell with job control sets it), -1 when
  // there is none.
  pid_t foreground_group() const;
  bool running() const { return !status_.exited && !status_.signalled; }
  // The program waits in its key read (a poll of the terminal and its signal pipe), as the
  // kernel shows it.
  bool waits_for_key() const;
  // The bytes the program has read so far, from any file (its rchar).
  long long bytes_read() const;
  const ExitStatus& status() const { return status_; }
  // When the fork was made, and when the harness saw the program end (the fork's time until
  // then); for measuring start-up from the process's birth, not from the terminal's set-up.
  std::chrono::steady_clock::time_point forked_at() const { return forked_at_; }
  std::chrono::steady_clock::time_point ended_at() const { return ended_at_; }
  std::size_t bytes_written() const { return output_.size(); }
  const std::string& output() const { return output_; }  // every byte the program wrote
  std::string stderr_text() const { return stderr_; }
  // The terminal modes as the program's side sees them now (also after it ended).
  termios terminal_modes() const;
  // The modes the terminal had when the program started.
  const termios& initial_modes() const { return initial_modes_; }

 private:
  void feed(std::string_view bytes);
  void show(std::string_view bytes);
  void follow_widths(std::string_view bytes);
  void answer_report();
  void take_in(std::string_view bytes);
  bool pump(int timeout_ms);  // one poll round; false when nothing more can come
  void reap(bool block);
  static void on_output(const char* bytes, std::size_t len, void* self);
  static int on_termprop(VTermProp prop, VTermValue* value, void* self);
  static int on_pushline(int cols, const VTermScreenCell* cells, void* self);
  static int on_popline(int cols, VTermScreenCell* cells, void* self);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  std::vector<std::vector<VTermScreenCell>> scrollback_;  // the newest line last
  int master_ = -1;
  int stderr_fd_ = -1;
  int exit_fd_ = -1;  // readable when the program ends (a pidfd), -1 where there is none
  pid_t pid_ = -1;
  int rows_ = 25;
  int cols_ = 80;
  bool cursor_visible_ = true;
  bool latin1_ = false;
  CursorReports reports_ = CursorReports::AsShown;
  std::string unfed_;          // the start of a request for the cursor's place, cut by a read
  std::string held_reports_;   // answers not yet sent (CursorReports::Held)
  int extra_cells_ = 0;        // cells taken beyond libvterm's since the cursor was placed
  int escape_state_ = 0;       // where follow_widths is in an escape sequence
  bool line_drawing_ = false;  // the line-drawing set is in use (Esc ( 0)
  bool output_ended_ = false;
  ExitStatus status_{};
  std::chrono::steady_clock::time_point forked_at_{};
  std::chrono::steady_clock::time_point ended_at_{};
  std::string output_;
  std::string stderr_;
  std::string version_answer_;
  bool synchronized_output_ = false;
  int bytes_per_second_ = 0;
  std::chrono::steady_clock::time_point line_start_{};  // a slow line's first read
  long long slow_read_ = 0;                             // the bytes it has taken since
  std::string stop_after_;  // stop_showing_after's text, empty when showing
  bool stopped_ = false;
  std::string unshown_;
  termios initial_modes_{};
};

// True when the two sets of terminal modes agree on everything a program may change.
bool same_modes(const termios& a, const termios& b);

}  // namespace zan::e2e
