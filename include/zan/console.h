// The console: the one place that presents the screen model and turns input into keys.
// The terminal console speaks terminfo; the headless one runs the same services in tests. Each
// console a program can pick is declared here as a ConsoleFactory (below the interface).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zan/api.h"
#include "zan/narration.h"
#include "zan/screen.h"

namespace zan {

// Silent: a key that types no character (an arrow, Home, Tab, an unknown sequence, a function
// key without a text, a character code page 437 lacks). Pasted: a character of a text pasted
// into the terminal, which a line read takes as typed and a one-key read never takes for an
// answer.
enum class KeyKind { Char, Enter, Backspace, Escape, Function, Silent, Pasted };

// The code of Esc: the character a one-key read gives for it, and the byte that opens a
// terminal's escape sequences.
inline constexpr int kEscCode = 27;

// The function keys F1 to F10: the keys the console decodes and DEFINE_KEY gives texts.
inline constexpr int kFunctionKeys = 10;

// A key as the services see it. Char and Pasted: `code` is the code page 437 code 0-255. Function:
// `code` is the key number 1-10. Enter, Backspace, Escape and Silent: `code` is the character a
// one-key read gives for the key (13, 8, 27 and 0); make them with the functions below, so
// that each key is one value wherever it comes from.
struct Key {
  KeyKind kind = KeyKind::Char;
  int code = 0;

  static constexpr Key character(int code) { return {KeyKind::Char, code}; }
  static constexpr Key function(int n) { return {KeyKind::Function, n}; }
  static constexpr Key enter() { return {KeyKind::Enter, 13}; }
  static constexpr Key backspace() { return {KeyKind::Backspace, 8}; }
  static constexpr Key escape() { return {KeyKind::Escape, kEscCode}; }
  static constexpr Key silent() { return {KeyKind::Silent, 0}; }
  static constexpr Key pasted(int code) { return {KeyKind::Pasted, code}; }

  friend bool operator==(const Key&, const Key&) = default;
};

class ZAN_API Console {
 public:
  virtual ~Console();

  // Shows the model as it is now (and takes its recorded moves).
  virtual void present(Screen& screen) = 0;
  // Presents, then waits for the next key. Throws InputClosed when input has ended.
  virtual Key read_key(Screen& screen) = 0;
  // Presents, then waits `us` microseconds without reading keys (typed keys stay queued).
  virtual void wait_us(Screen& screen, long long us) = 0;
  // Gives the terminal back. Safe to call more than once.
  virtual void finish(Screen& screen) = 0;
};

// Runs the services with no terminal: keys come from a script, the screen is read from the
// model, waits are added up instead of slept.
class ZAN_API HeadlessConsole final : public Console {
 public:
  HeadlessConsole();
  ~HeadlessConsole() override;

  // Appends keys to the script: each byte of `text` a Char key (13 Enter, 8 Backspace, 27 Esc).
  void type(std::string_view text);
  void press(Key key);
  void press_function(int n) { press(Key::function(n)); }
  std::size_t keys_left() const { return script_.size(); }

  // Called with the screen each time a key is about to be read, before the key is taken.
  void on_read(std::function<void(const Screen&, int reads)> hook) { on_read_ = std::move(hook); }
  // Keeps a copy of the screen at every key read (off by default: long runs keep none).
  void keep_snapshots(bool keep) { keep_snapshots_ = keep; }
  const std::vector<Screen>& snapshots() const { return snapshots_; }

  long long waited_us() const { return waited_us_; }
  int waits() const { return waits_; }
  int presents() const { return presents_; }
  int reads() const { return reads_; }
  bool finished() const { return finished_; }

  void present(Screen& screen) override;
  Key read_key(Screen& screen) override;
  void wait_us(Screen& screen, long long us) override;
  void finish(Screen& screen) override;

 private:
  std::deque<Key> script_;
  std::function<void(const Screen&, int)> on_read_;
  std::vector<Screen> snapshots_;
  bool keep_snapshots_ = false;
  long long waited_us_ = 0;
  int waits_ = 0;
  int presents_ = 0;
  int reads_ = 0;
  bool finished_ = false;
};

// What makes the console a program runs in (run_program takes one). It throws a RuntimeError (a
// CannotRun: no terminal, no window) when it cannot make one.
using ConsoleFactory = std::function<std::unique_ptr<Console>()>;

// The consoles a program can pick, each a ConsoleFactory to give run_program:
//   zan::run_program("mygame", zan::terminal_console, body);
//   zan::run_program("mygame", zan::headless_console("100\r"), body);
// The program's own terminal (its controlling terminal, else standard input when that is one),
// the console run_program(name, body) runs in. Throws CannotRun when there is no terminal, or
// its type cannot show a screen.
ZAN_API std::unique_ptr<Console> terminal_console();
// The terminal console for a host that goes on after the program (the C interface's
// zan_run_program runs in it): a Ctrl-C there gives the terminal back and the SIGINT action
// found before, calls `interrupted` once, and ends the program's body through the call that
// waits in it, and every later one that reads a key or waits, as END_PROGRAM does with the
// status 130 (128 + SIGINT), instead of ending the process by the signal.
ZAN_API ConsoleFactory terminal_console_for_host(std::function<void()> interrupted);
// A HeadlessConsole that types `keys` (as HeadlessConsole::type does), then reports input
// closed; each console it makes types them from the start.
ZAN_API ConsoleFactory headless_console(std::string keys = {});

// The reader console: the program's terminal with no screen drawn, and at each wait for a key
// what `narration` gives (take_narration, in the program) as plain lines scrolling like a chat,
// the question last with the cursor after it and a typed line echoed there. Throws CannotRun as
// terminal_console does. For screen readers and braille displays: no cursor move, no colour.
ZAN_API ConsoleFactory reader_console_told(std::function<Narration()> narration);
// The reader console told by the services' own narration. The program turns the narration on
// (set_narration) for it to have anything to say.
ZAN_API ConsoleFactory reader_console();

// A console that wraps another and passes every call on to it. A wrapper derives from it,
// overrides the calls it watches and passes each on through this class: a recorder that keeps a
// copy of what passes works so over the terminal console, the headless one or any other.
class ZAN_API ForwardingConsole : public Console {
 public:
  // Throws CannotRun when there is no console to wrap.
  explicit ForwardingConsole(std::unique_ptr<Console> wrapped);
  ~ForwardingConsole() override;

  Console& wrapped() { return *wrapped_; }

  void present(Screen& screen) override;
  Key read_key(Screen& screen) override;
  void wait_us(Screen& screen, long long us) override;
  void finish(Screen& screen) override;

 private:
  std::unique_ptr<Console> wrapped_;
};

}  // namespace zan
