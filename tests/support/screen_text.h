// The screen model read back as text and filled before a routine runs: rows as glyphs without
// their trailing blanks, a span of cells, and the screens the tests start from.
#pragma once

#include <cstdint>
#include <string>

#include "support/text.h"
#include "zan/cp437.h"
#include "zan/runtime.h"
#include "zan/screen.h"

namespace zan::test {

// Row `row` of a screen as glyphs, trailing blanks dropped.
inline std::string trimmed_row(const Screen& s, int row) {
  return trimmed(s.row_text(row));
}

// The same of the run-time's screen.
inline std::string trimmed_row(int row) {
  return trimmed_row(screen(), row);
}

// The glyphs of columns first-last of a row, blanks kept.
inline std::string cells_text(const Screen& s, int row, int first, int last) {
  std::string text;
  for (int col = first; col <= last; ++col) {
    text += to_utf8(std::string(1, static_cast<char>(s.at(row, col).code)));
  }
  return text;
}

// Every row r of the screen full of the letter `first` + r - 1, in the colours given.
inline void fill_letter_rows(Screen& s, char first, std::uint8_t fg = 7, std::uint8_t bg = 0) {
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      s.put(row, col, Cell{static_cast<std::uint8_t>(first + row - 1), fg, bg});
    }
  }
}

// The caller's screen before a routine is called: "caller line N" on rows 1-24.
inline void fill_caller_screen() {
  for (int r = 1; r <= 24; ++r) {
    MOVE_CURSOR(r, 1);
    PRINT_TEXT("caller line " + std::to_string(r), LineEnd::Stay);
  }
}

}  // namespace zan::test
