// The terminal console's signals. Those that end the program (Ctrl-C, Ctrl-\, SIGTERM, a hang-up),
// a change of size, Ctrl-Z and a continue after any stop only write their number into a pipe
// that the console's waits read,
// so that the console ends or redraws in its own time. A crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT) cannot wait: its handler writes bytes made beforehand to the terminal, puts the
// terminal's modes back, and lets the action installed before it run.
#pragma once

#include <termios.h>

#include <string_view>

namespace zan::detail {

// What the signals that came since they were last taken ask of the console.
struct PendingSignals {
  int ending = 0;          // the first signal that ends the program, 0 for none
  bool resized = false;    // the terminal changed size
  bool suspend = false;    // Ctrl-Z
  bool continued = false;  // continued after a stop of any kind (SIGCONT)
  // One of them was raised by the terminal from its input (Ctrl-C, Ctrl-\, Ctrl-Z), and the
  // kernel dropped the input that came before it, as it does without NOFLSH.
  bool from_input = false;
};

class TerminalSignals {
 public:
  // Handlers for the terminal on `fd`; a crash gives it back its modes `found`.
  TerminalSignals(int fd, const termios& found);
  ~TerminalSignals();  // the actions from before back
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // The pipe's end to wait on: readable when a signal came.
  int pipe_fd() const;
  // Everything that came since the last take, and nothing kept.
  PendingSignals take();
  // The signal that ends the program if one has come (0 for none); it stays to be taken.
  int ending_pending();
  // What has come and is not yet taken; it stays to be taken.
  const PendingSignals& pending();
  // Whether the program was continued since this was last asked (or taken); the rest stays.
  bool take_continued();

  // The bytes a crash sends to give the terminal back; made outside any handler and kept up to
  // date by the console. Longer ones are cut to what the handler holds.
  void prepare_crash_bytes(std::string_view bytes);
  // The terminal is given back (or taken again): a crash sends the prepared bytes only while armed.
  void arm(bool armed);

  // The actions from before back, for good (at the end, or before a stop).
  void restore();

 private:
  void collect();
};

// Ends the process by `sig` with its default action, as if it had never been caught.
[[noreturn]] void die_by(int sig);

}  // namespace zan::detail
