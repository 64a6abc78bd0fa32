// The keyboard on arbitrary terminal input: the key decoder, fed bytes at arbitrary moments for
// one of several terminals, gives only valid keys, never more keys than bytes, leaves nothing
// waiting once the Esc wait has passed, and still decodes F1 right after any garbage (and the
// end of any paste it began). The keys
// it gives are then typed into READ_LINE, which keeps to its row and to column 80 and returns
// no line end.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "console/terminal_keys.h"
#include "fuzz_check.h"
#include "support/recorded_terminals.h"
#include "test_hooks.h"
#include "zan/runtime.h"

namespace {

using zan::Key;
using zan::KeyKind;
using zan::detail::kEscapeWaitUs;
using zan::detail::KeyDecoder;

constexpr std::array kTerminals = {"xterm-256color", "linux",        "screen",
                                   "tmux-256color",  "rxvt-unicode", "vt100"};
// One decoder per terminal, plus one that knows only the built-in strings; each input starts
// from a copy.
std::vector<KeyDecoder> prototypes;

bool valid(const Key& key) {
  switch (key.kind) {
    case KeyKind::Char:
    case KeyKind::Pasted:
      return key.code >= 0 && key.code <= 255;
    case KeyKind::Function:
      return key.code >= 1 && key.code <= zan::kFunctionKeys;
    case KeyKind::Escape:
      return key == Key::escape();
    case KeyKind::Enter:
      return key == Key::enter();
    case KeyKind::Backspace:
      return key == Key::backspace();
    case KeyKind::Silent:
      return key == Key::silent();
  }
  return false;
}

std::vector<Key> take_all(KeyDecoder& decoder) {
  std::vector<Key> keys;
  while (auto key = decoder.take()) keys.push_back(*key);
  return keys;
}

// Types the keys into READ_LINE from row 5, column 70, again and again until they are used up:
// nothing outside that row changes and a line never holds more than its 11 columns allow, nor
// a CR or LF (key 2 types both).
void type_into_read_line(const std::vector<Key>& keys) {
  zan::HeadlessConsole& console = zan::reset_for_test();
  zan::DEFINE_KEY(1, "LOOK AROUND THE ROOM");
  zan::DEFINE_KEY(2, std::string("\x1b[2J\r\n\x08", 7));
  for (const Key& key : keys) console.press(key);
  console.press(Key::enter());
  zan::Screen& screen = zan::screen();
  while (console.keys_left() > 0) {
    zan::MOVE_CURSOR(5, 70);
    const std::string line = zan::READ_LINE();
    FUZZ_CHECK(line.size() <= 11, "READ_LINE gave %zu characters from column 70", line.size());
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos, "a line end in the line read");
    FUZZ_CHECK(screen.cursor_row() == 5, "the cursor left row 5 for row %d", screen.cursor_row());
    for (int row = 1; row <= zan::kRows; ++row) {
      for (int col = 1; col <= zan::kCols; ++col) {
        if (row == 5 && col >= 70) continue;
        FUZZ_CHECK(!screen.at(row, col).known, "READ_LINE wrote at row %d, column %d", row, col);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  prototypes.emplace_back();
  for (const char* terminal : kTerminals) {
    KeyDecoder decoder;
    const auto description = zan::test::recorded_terminal(terminal);
    FUZZ_CHECK(description.has_value(), "a recorded terminal description is missing");
    decoder.add_keys(zan::detail::key_strings(*description));
    prototypes.push_back(decoder);
  }
  return 0;
}

// The first byte picks the terminal; the rest are pairs of a byte and the time since the one
// before, in steps of 200 us (0-51 ms, across the Esc wait); a time of 0 is a byte that was
// already waiting when the one before it was read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  KeyDecoder decoder = prototypes[data[0] % prototypes.size()];
  long long now_us = 1'000'000;
  std::size_t bytes = 0;
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    now_us += static_cast<long long>(data[i + 1]) * 200;
    decoder.feed(data[i], now_us, data[i + 1] == 0);
    ++bytes;
    const long long deadline = decoder.deadline_us();
    FUZZ_CHECK(deadline == -1 || (deadline > now_us && deadline <= now_us + kEscapeWaitUs),
               "deadline %lld at %lld", deadline, now_us);
  }
  now_us += kEscapeWaitUs;
  decoder.tick(now_us);
  FUZZ_CHECK(decoder.deadline_us() == -1, "still waiting %lld us after the last byte",
             decoder.deadline_us() - now_us);
  std::vector<Key> keys = take_all(decoder);
  FUZZ_CHECK(keys.size() <= bytes, "%zu keys from %zu bytes", keys.size(), bytes);
  for (const Key& key : keys) {
    FUZZ_CHECK(valid(key), "key of kind %d, code %d", static_cast<int>(key.kind), key.code);
  }

  // Whatever came before, the decoder is ready for the next key once any paste has ended.
  decoder.feed("\x1b[201~\x1bOPz", now_us + 1);
  decoder.tick(now_us + 1 + kEscapeWaitUs);
  const std::vector<Key> after = take_all(decoder);
  FUZZ_CHECK(after.size() == 2 && after[0] == Key::function(1) && after[1] == Key::character('z'),
             "F1 z after the input gave %zu keys", after.size());

  type_into_read_line(keys);
  return 0;
}
