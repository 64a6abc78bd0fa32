// The keyboard: one input queue fed by the console, the function-key texts that type into it,
// the services that read keys and lines from it, and the read of a key as pressed, past it.
#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "internal.h"
#include "zan/console.h"
#include "zan/runtime.h"

namespace zan {
namespace {

constexpr int kListTextCells = 20;
constexpr int kListTextColumn = 5;

struct Keyboard {
  std::array<std::string, kFunctionKeys> texts;
  // Characters a function key has typed and no service has read yet.
  std::deque<std::uint8_t> typed;
};

Keyboard& keyboard() {
  static Keyboard the_keyboard;
  return the_keyboard;
}

// The next key of the input. A function key is replaced by the characters of its text, which
// then come one by one as typed characters (a code 13 or 27 among them is a character, not
// Enter or Esc); a function key without a text is a key that types nothing.
Key next_key() {
  Keyboard& kb = keyboard();
  if (kb.typed.empty()) {
    const Key key = console().read_key(screen());
    if (key.kind != KeyKind::Function) return key;
    if (key.code < 1 || key.code > kFunctionKeys) return Key::silent();
    for (char c : kb.texts[static_cast<std::size_t>(key.code - 1)]) {
      kb.typed.push_back(static_cast<std::uint8_t>(c));
    }
    if (kb.typed.empty()) return Key::silent();
  }
  const Key key = Key::character(kb.typed.front());
  kb.typed.pop_front();
  return key;
}

// A line never holds a line end: codes 10 and 13 (typed as the glyphs ◙ and ♪, or from a key
// text) type nothing, so that a line written to a file stays one line.
bool types_into_a_line(int code) {
  return code != '\n' && code != '\r';
}

// Shows the cursor for as long as a line is read, so that the player sees where typing goes,
// and puts back what the program had set (MIN leaves it hidden), however the read ends.
class CursorShownWhileReading {
 public:
  explicit CursorShownWhileReading(Screen& s) : screen_(s), was_visible_(s.cursor_visible()) {
    screen_.show_cursor(true);
  }
  ~CursorShownWhileReading() { screen_.show_cursor(was_visible_); }
  CursorShownWhileReading(const CursorShownWhileReading&) = delete;
  CursorShownWhileReading& operator=(const CursorShownWhileReading&) = delete;

 private:
  Screen& screen_;
  bool was_visible_;
};

bool g_line_read = false;

// Marks the time READ_LINE waits for its keys, however it ends.
class LineBeingRead {
 public:
  LineBeingRead() : was_(g_line_read) { g_line_read = true; }
  ~LineBeingRead() { g_line_read = was_; }
  LineBeingRead(const LineBeingRead&) = delete;
  LineBeingRead& operator=(const LineBeingRead&) = delete;

 private:
  bool was_;
};

}  // namespace

namespace detail {

bool line_being_read() {
  return g_line_read;
}

const std::string& key_text(int key) {
  return keyboard().texts.at(static_cast<std::size_t>(key - 1));
}

void reset_keyboard() {
  Keyboard& kb = keyboard();
  for (auto& text : kb.texts) text.clear();
  kb.typed.clear();
}

}  // namespace detail

// Every key counts: Enter, Backspace and Esc give 13, 8 and 27, a key that types no character
// gives 0, which no question takes for an answer. A paste is no key pressed: it is dropped.
std::string READ_KEYS(int n) {
  std::string keys;
  while (static_cast<int>(keys.size()) < n) {
    const Key key = next_key();
    if (key.kind != KeyKind::Pasted) keys += static_cast<char>(key.code);
  }
  return keys;
}

Key read_pressed_key() {
  const Key key = console().read_key(screen());
  if (key.kind == KeyKind::Function && (key.code < 1 || key.code > kFunctionKeys)) {
    return Key::silent();
  }
  return key;
}

void drop_typed_text() {
  keyboard().typed.clear();
}

std::string READ_LINE() {
  Screen& s = screen();
  const CursorShownWhileReading cursor(s);
  const LineBeingRead reading;
  std::string line;
  detail::narrate_typing(true, line);
  for (;;) {
    const Key key = next_key();
    switch (key.kind) {
      case KeyKind::Enter:
        detail::narrate_typing(false, {});
        return line;
      case KeyKind::Backspace:
        if (!line.empty()) {
          line.pop_back();
          detail::narrate_typing(true, line);
          const int row = s.cursor_row();
          const int col = s.cursor_col() - 1;
          s.put(
              row, col,
              Cell{32, static_cast<std::uint8_t>(s.fg()), static_cast<std::uint8_t>(s.bg()), true});
          s.move_cursor(row, col);
        }
        break;
      case KeyKind::Char:
      case KeyKind::Pasted:
        // The line never wraps or scrolls: past column 80 a character is dropped.
        if (s.cursor_col() <= kCols && types_into_a_line(key.code)) {
          const char c = static_cast<char>(key.code);
          line += c;
          s.print(std::string_view(&c, 1), LineEnd::Stay);
          detail::narrate_typing(true, line);
        }
        break;
      case KeyKind::Escape:
      case KeyKind::Function:
      case KeyKind::Silent:
        break;
    }
  }
}

void DEFINE_KEY(int key, std::string_view text) {
  if (key < 1 || key > kFunctionKeys) {
    throw RuntimeError("DEFINE_KEY: no key " + std::to_string(key));
  }
  keyboard().texts[static_cast<std::size_t>(key - 1)] = std::string(text);
}

void LIST_KEYS() {
  Screen& s = screen();
  const int first = s.cursor_row();
  int last = first;
  for (int n = 1; n <= kFunctionKeys; ++n) {
    const int row = first + 2 * (n - 1);
    if (row > kRows) break;
    std::string label = "F" + std::to_string(n);
    label.resize(kListTextColumn - 1, ' ');
    s.move_cursor(row, 1);
    s.print(label, LineEnd::Stay);
    const std::string& text = keyboard().texts[static_cast<std::size_t>(n - 1)];
    s.print(std::string_view(text).substr(0, kListTextCells), LineEnd::Stay);
    last = row;
  }
  s.move_cursor(last + 1, 1);
}

}  // namespace zan
