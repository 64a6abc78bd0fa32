// The screen model: cells, cursor, viewport and colours, the print rules and the window move.
// It never talks to a terminal; it records its window moves so the console can send them as
// real scrolls.
#include "zan/screen.h"

#include <algorithm>
#include <cstddef>

#include "zan/cp437.h"

namespace zan {
namespace {

int wrap_colour(int colour) {
  return ((colour % 8) + 8) % 8;
}

std::size_t index_of(int row, int col) {
  return static_cast<std::size_t>((row - 1) * kCols + (col - 1));
}

bool on_screen(int row, int col) {
  return row >= 1 && row <= kRows && col >= 1 && col <= kCols;
}

// Two moves of the same window, in the same direction, with the same blank, make one move of
// both counts; once that reaches the window's height it blanks the window.
bool merge_into(WindowMove& last, const WindowMove& next) {
  if (last.top != next.top || last.left != next.left || last.bottom != next.bottom ||
      last.right != next.right || !(last.blank == next.blank)) {
    return false;
  }
  const int height = next.bottom - next.top + 1;
  if (next.rows == 0) {
    last.rows = 0;
    return true;
  }
  if (last.rows == 0) return true;  // a blank window moved is still blank
  if ((last.rows > 0) != (next.rows > 0)) return false;
  const int merged = last.rows + next.rows;
  last.rows = (merged >= height || merged <= -height) ? 0 : merged;
  return true;
}

}  // namespace

Screen::Screen() {
  reset();
}

void Screen::reset() {
  cells_.assign(static_cast<std::size_t>(kRows * kCols), Cell{});
  moves_.clear();
  row_ = 1;
  col_ = 1;
  cursor_visible_ = true;
  view_top_ = 1;
  view_bottom_ = 24;
  fg_ = 7;
  bg_ = 0;
  changed_ = true;
}

void Screen::put(int row, int col, Cell cell) {
  if (!on_screen(row, col)) return;
  cell.known = true;
  this->cell(row, col) = cell;
  changed_ = true;
}

Cell& Screen::cell(int row, int col) {
  return cells_[index_of(row, col)];
}

void Screen::move_cursor(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
  changed_ = true;
}

void Screen::show_cursor(bool visible) {
  if (cursor_visible_ != visible) changed_ = true;
  cursor_visible_ = visible;
}

void Screen::set_colour(int fg, int bg) {
  fg_ = wrap_colour(fg);
  bg_ = wrap_colour(bg);
}

void Screen::set_viewport(int top, int bottom) {
  top = std::clamp(top, 1, kRows);
  bottom = std::clamp(bottom, 1, kRows);
  if (top > bottom) return;
  view_top_ = top;
  view_bottom_ = bottom;
}

// Recorded as a blank of the viewport's rows, like a window the video service blanks, so that
// the console sees that the rows were cleared whole.
void Screen::clear_viewport() {
  // A blanked window, so that the console can clear the rows the cheapest way it knows.
  const Cell blank{32, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_), true};
  move_window(view_top_, 1, view_bottom_, kCols, 0, true, blank);
  row_ = view_top_;
  col_ = 1;
  changed_ = true;
}

void Screen::print(std::string_view text, LineEnd end) {
  for (char c : text) put_char(static_cast<std::uint8_t>(c));
  if (end == LineEnd::End) end_line();
}

// Column 81 is the pending state after column 80: the wrap happens only when another character
// comes, so that a line end there moves one row, not two.
void Screen::put_char(std::uint8_t code) {
  if (col_ > kCols) end_line();
  cell(row_, col_) =
      Cell{code, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_), true};
  ++col_;
  changed_ = true;
}

void Screen::end_line() {
  if (row_ == view_bottom_) {
    scroll_viewport_up();
  } else if (row_ < kRows) {
    ++row_;
  }
  col_ = 1;
  changed_ = true;
}

void Screen::scroll_viewport_up() {
  const Cell blank{32, static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_), true};
  move_window(view_top_, 1, view_bottom_, kCols, 1, true, blank);
}

// A count below 0 is taken as 0, as the video service takes its count unsigned and 0 blanks.
void Screen::move_window(int top, int left, int bottom, int right, int rows, bool up, Cell blank) {
  if (top > bottom || left > right) return;
  top = std::max(top, 1);
  left = std::max(left, 1);
  bottom = std::min(bottom, kRows);
  right = std::min(right, kCols);
  if (top > bottom || left > right) return;  // wholly off the screen

  blank.known = true;
  const int height = bottom - top + 1;
  const int shift = (rows <= 0 || rows >= height) ? 0 : rows;

  // Each row's cells of the window lie side by side.
  const auto width = static_cast<std::size_t>(right - left + 1);
  auto copy_row = [&](int from, int to) { std::copy_n(&cell(from, left), width, &cell(to, left)); };
  auto blank_row = [&](int row) { std::fill_n(&cell(row, left), width, blank); };

  if (shift == 0) {
    for (int row = top; row <= bottom; ++row) blank_row(row);
  } else if (up) {
    for (int row = top; row + shift <= bottom; ++row) copy_row(row + shift, row);
    for (int row = bottom - shift + 1; row <= bottom; ++row) blank_row(row);
  } else {
    for (int row = bottom; row - shift >= top; --row) copy_row(row - shift, row);
    for (int row = top; row < top + shift; ++row) blank_row(row);
  }

  const WindowMove move{top, left, bottom, right, up ? shift : -shift, blank};
  if (moves_.empty() || !merge_into(moves_.back(), move)) moves_.push_back(move);
  changed_ = true;
}

std::vector<WindowMove> Screen::take_moves() {
  std::vector<WindowMove> taken;
  taken.swap(moves_);
  return taken;
}

bool Screen::take_changed() {
  const bool was = changed_;
  changed_ = false;
  return was;
}

std::string Screen::row_text(int row) const {
  std::string text;
  for (int col = 1; col <= kCols; ++col) {
    const Cell& c = at(row, col);
    text += c.known ? cp437_utf8(c.code) : std::string_view(" ");
  }
  return text;
}

std::string Screen::row_codes(int row) const {
  std::string codes;
  for (int col = 1; col <= kCols; ++col) {
    const Cell& c = at(row, col);
    codes += static_cast<char>(c.known ? c.code : 32);
  }
  return codes;
}

}  // namespace zan
