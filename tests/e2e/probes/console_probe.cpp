// A small program of the end-to-end tests' own that puts the terminal console through its
// paces with the public services only; its first argument chooses what it does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "support/call_recorder.h"
#include "zan/console.h"
#include "zan/runtime.h"

namespace {

using zan::LineEnd;

// Every code 0-255 on rows 1-4, then both colour pairs the routines use; cursor hidden.
int glyphs() {
  for (int row = 0; row < 4; ++row) {
    std::string codes;
    for (int col = 0; col < 64; ++col) codes += static_cast<char>(row * 64 + col);
    zan::MOVE_CURSOR(row + 1, 1);
    zan::PRINT_TEXT(codes, LineEnd::Stay);
  }
  zan::MOVE_CURSOR(6, 1);
  zan::SET_COLOUR(7, 0);
  zan::PRINT_TEXT("white on black", LineEnd::Stay);
  zan::MOVE_CURSOR(7, 1);
  zan::SET_COLOUR(0, 7);
  zan::PRINT_TEXT("black on white", LineEnd::Stay);
  zan::SET_COLOUR(7, 0);
  zan::SHOW_CURSOR(false);
  zan::MOVE_CURSOR(8, 1);
  zan::PRINT_TEXT("ready", LineEnd::Stay);
  zan::READ_KEYS(1);
  return 0;
}

// F1 types its text into a line read at row 5; what was read shows on row 6.
int fkey() {
  zan::DEFINE_KEY(1, "LOOK");
  zan::MOVE_CURSOR(4, 1);
  zan::PRINT_TEXT("line:", LineEnd::Stay);
  zan::MOVE_CURSOR(5, 1);
  const std::string line = zan::READ_LINE();
  zan::MOVE_CURSOR(6, 1);
  zan::PRINT_TEXT("read [" + line + "]", LineEnd::Stay);
  zan::READ_KEYS(1);
  return 0;
}

// Three line ends on row 24 scroll the viewport 1-24 up by three; row 25 is never written.
int scroll() {
  zan::MOVE_CURSOR(24, 1);
  zan::PRINT_TEXT("first", LineEnd::End);
  zan::PRINT_TEXT("second", LineEnd::End);
  zan::PRINT_TEXT("third", LineEnd::End);
  zan::PRINT_TEXT("scrolled", LineEnd::Stay);
  zan::READ_KEYS(1);
  return 0;
}

// Clears the viewport and shows that it did, then waits for a key.
int clear() {
  zan::CLEAR_SCREEN();
  zan::PRINT_TEXT("cleared", LineEnd::Stay);
  zan::READ_KEYS(1);
  return 0;
}

// Writes row 1 and row 25 (which no routine writes), then waits for a key.
int row25() {
  zan::MOVE_CURSOR(25, 1);
  zan::PRINT_TEXT("hidden row", LineEnd::Stay);
  zan::MOVE_CURSOR(1, 1);
  zan::PRINT_TEXT("top row", LineEnd::Stay);
  zan::READ_KEYS(1);
  return 0;
}

// Draws a little, waits for a key, then crashes: a store to an address that is not mapped, or
// an abort.
int crash(bool by_abort) {
  zan::MOVE_CURSOR(1, 1);
  zan::PRINT_TEXT("crashing", LineEnd::Stay);
  zan::READ_KEYS(1);
  if (by_abort) std::abort();
  volatile std::uintptr_t unmapped = 64;  // read at run time, so no compiler sees the fault
  *reinterpret_cast<volatile int*>(unmapped) = 1;
  return 0;
}

// Draws screen after screen for ever, each presented, never waiting: a terminal that stops
// reading soon has the probe blocked in a write.
int flood() {
  for (long frame = 0;; ++frame) {
    for (int row = 1; row <= 24; ++row) {
      zan::MOVE_CURSOR(row, 1);
      zan::PRINT_TEXT("flood " + std::to_string(frame) + " " + std::string(60, 'a' + frame % 26),
                      LineEnd::Stay);
    }
    zan::present();
  }
}

// Draws a little and then waits for keys for ever.
int wait() {
  zan::MOVE_CURSOR(1, 1);
  zan::PRINT_TEXT("waiting", LineEnd::Stay);
  zan::MOVE_CURSOR(3, 10);
  zan::SET_COLOUR(0, 7);
  zan::PRINT_TEXT("drawn", LineEnd::Stay);
  zan::SET_COLOUR(7, 0);
  for (;;) zan::READ_KEYS(1);
}

// Reads lines for ever, each shown on row 2.
int line() {
  zan::MOVE_CURSOR(1, 1);
  zan::PRINT_TEXT("reading", LineEnd::Stay);
  for (;;) {
    zan::MOVE_CURSOR(3, 1);
    const std::string text = zan::READ_LINE();
    zan::MOVE_CURSOR(2, 1);
    zan::PRINT_TEXT(text, LineEnd::Stay);
  }
}

// Each key read shows as its code on row 2: the keyboard as the routines see it.
int keys() {
  zan::MOVE_CURSOR(1, 1);
  zan::PRINT_TEXT("keys", LineEnd::Stay);
  std::string seen;
  for (;;) {
    const std::string key = zan::READ_KEYS(1);
    seen += std::to_string(static_cast<unsigned char>(key[0])) + " ";
    zan::MOVE_CURSOR(2, 1);
    zan::PRINT_TEXT(seen, LineEnd::Stay);
    if (key == "q") return 0;
  }
}

// Shows the pause step it started with, then pauses step by step, reading no key, until GO.ZAN
// in its directory holds "g"; then reads two keys, those typed meanwhile, and shows them on row 2.
int pause_then_keys() {
  zan::MOVE_CURSOR(1, 1);
  zan::PRINT_TEXT("pausing, step " + std::to_string(zan::pause_step_us()) + " us", LineEnd::Stay);
  zan::set_pause_step_us(1000);
  for (;;) {
    zan::OPEN_FILE(1, "GO.ZAN", zan::FileMode::Record, 1);
    const std::string go = zan::READ_RECORD(1, 1);
    zan::CLOSE_FILE(1);
    if (go == "g") break;
    zan::PAUSE(10);
  }
  const std::string keys = zan::READ_KEYS(2);
  zan::MOVE_CURSOR(2, 1);
  zan::PRINT_TEXT("after the pause [" + keys + "]", LineEnd::Stay);
  zan::READ_KEYS(1);
  return 0;
}

// The pause step the program starts with, on row 1, until a key.
int starting_step() {
  zan::MOVE_CURSOR(1, 1);
  zan::PRINT_TEXT("step " + std::to_string(zan::pause_step_us()) + " us", LineEnd::Stay);
  zan::READ_KEYS(1);
  return 0;
}

// The first four numbers of the program's own random sequence, each as its 24 bits, on row 1.
int random_numbers() {
  std::string shown;
  for (int i = 0; i < 4; ++i) {
    shown += std::to_string(static_cast<long>(zan::RANDOM() * 16777216.0f)) + " ";
  }
  zan::MOVE_CURSOR(1, 1);
  zan::PRINT_TEXT(shown, LineEnd::Stay);
  return 0;
}

}  // namespace

// The keys probe in the terminal console wrapped by a recorder; once the terminal is given
// back, each call that passed is a line on stderr.
int recorded() {
  auto record = std::make_shared<zan::test::PassedCalls>();
  const int status =
      zan::run_program("console_probe", zan::test::recorded(zan::terminal_console, record), keys);
  for (const std::string& call : record->calls) std::fprintf(stderr, "%s\n", call.c_str());
  return status;
}

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "recorded") return recorded();
  return zan::run_program("console_probe", [mode]() -> int {
    if (mode == "glyphs") return glyphs();
    if (mode == "fkey") return fkey();
    if (mode == "scroll") return scroll();
    if (mode == "clear") return clear();
    if (mode == "crash") return crash(false);
    if (mode == "abort") return crash(true);
    if (mode == "flood") return flood();
    if (mode == "row25") return row25();
    if (mode == "wait") return wait();
    if (mode == "line") return line();
    if (mode == "keys") return keys();
    if (mode == "pause") return pause_then_keys();
    if (mode == "random") return random_numbers();
    if (mode == "step") return starting_step();
    if (mode == "error") throw zan::RuntimeError("PROBE.ZAN: file not found");
    if (mode == "end") {
      zan::MOVE_CURSOR(2, 1);
      zan::PRINT_TEXT("ending", LineEnd::Stay);
      zan::END_PROGRAM();
    }
    if (mode == "status") return 5;
    if (mode == "exit") {  // leaves without run_program's own way out
      zan::SHOW_CURSOR(false);
      zan::present();
      std::exit(3);
    }
    return 9;
  });
}
