// The screen model: 25 rows of 80 cells, cursor, viewport and colours, with the print rules.
// Pure data, no terminal: the console presents it, tests read it back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zan/api.h"

namespace zan {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

// One character cell. Colours are BIOS numbers 0-7 (0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 white). A cell that this program never wrote is not `known`: the
// console leaves the terminal's own cell alone there, so a program starts on the screen it finds.
struct Cell {
  std::uint8_t code = 32;
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool known = false;

  friend bool operator==(const Cell&, const Cell&) = default;
};

// A window move the model made (already clipped, 1-based, inclusive), kept until the console
// takes it, so that a full-width move can be sent to the terminal as a real scroll.
struct WindowMove {
  int top = 1;
  int left = 1;
  int bottom = 1;
  int right = 1;
  int rows = 0;  // > 0 moved up by rows, < 0 moved down, 0 blanked
  Cell blank{};

  friend bool operator==(const WindowMove&, const WindowMove&) = default;
};

enum class LineEnd { Stay, End };

class ZAN_API Screen {
 public:
  Screen();

  // Every cell unknown, cursor at 1,1 and visible, viewport 1-24, colours 7 on 0.
  void reset();

  // 1-based; outside the screen: a blank unknown cell. Inline: the console reads every cell of
  // every frame through it.
  const Cell& at(int row, int col) const {
    static constexpr Cell kOutside{};
    if (row < 1 || row > kRows || col < 1 || col > kCols) return kOutside;
    return cells_[static_cast<std::size_t>((row - 1) * kCols + (col - 1))];
  }
  void put(int row, int col, Cell cell);  // a cell as given, marked known; outside: ignored

  int cursor_row() const { return row_; }
  // 1-80, or 81 after a character was written in column 80 and before anything else moved
  // the cursor: a line end straight after that character moves one row down, not two, so an
  // 80-character line takes exactly one row.
  int cursor_col() const { return col_; }
  bool cursor_visible() const { return cursor_visible_; }
  int view_top() const { return view_top_; }
  int view_bottom() const { return view_bottom_; }
  int fg() const { return fg_; }
  int bg() const { return bg_; }

  void move_cursor(int row, int col);  // clamped to the screen
  void show_cursor(bool visible);
  void set_colour(int fg, int bg);         // each taken modulo 8
  void set_viewport(int top, int bottom);  // clamped to 1-25; top above bottom, else ignored
  void clear_viewport();  // the viewport's rows blank, cursor at its top row, column 1
  // Each code of `text` from the cursor rightwards in the current colours, as its glyph (codes
  // 3-6 are the suits, never controls); with Stay the cursor stops just after the text. Past
  // column 80 the text goes on at column 1 of the next row, as after end_line().
  void print(std::string_view text, LineEnd end);
  // The cursor to column 1 of the next row; on the viewport's bottom row the viewport's rows
  // move up by one instead (its top row is lost, its bottom row blank in the current colours,
  // the cursor stays there) and rows outside it never move. Straight after a character written
  // in column 80 it moves one row, not two.
  void end_line();

  // Moves the window of rows top-bottom, columns left-right (1-based, inclusive, clipped to the
  // screen) up or down by `rows`, filling the freed rows with `blank`; rows of 0 or at least the
  // window's height blank it. Corners the wrong way round do nothing. The cursor never moves.
  void move_window(int top, int left, int bottom, int right, int rows, bool up, Cell blank);

  // The moves made since the last call, oldest first.
  std::vector<WindowMove> take_moves();
  // True when anything changed since the last call (cells, cursor, its visibility).
  bool take_changed();

  // Row `row` as UTF-8 glyphs, unknown cells as blanks; for tests and diagnostics.
  std::string row_text(int row) const;
  // Row `row` as its codes.
  std::string row_codes(int row) const;

 private:
  Cell& cell(int row, int col);
  void put_char(std::uint8_t code);
  void scroll_viewport_up();

  std::vector<Cell> cells_;
  std::vector<WindowMove> moves_;
  int row_ = 1;
  int col_ = 1;
  bool cursor_visible_ = true;
  int view_top_ = 1;
  int view_bottom_ = 24;
  int fg_ = 7;
  int bg_ = 0;
  bool changed_ = false;
};

}  // namespace zan
