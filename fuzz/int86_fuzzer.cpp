// INT86 with arbitrary register values on a screen full of distinct cells: only the window the
// request names, clipped to the screen, changes, and exactly as a reference scroll of the
// screen's cells says; the cursor stays; the registers come back unchanged; an interrupt number
// outside 0-255 changes nothing but itself, to -1.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "int86/int86.h"
#include "test_hooks.h"
#include "zan/runtime.h"

namespace {

using zan::Cell;
using zan::kCols;
using zan::kRows;
using zan::Registers;

struct Request {
  std::int16_t interrupt = 0x10;
  Registers in{};
};

// A request from up to 18 bytes: the interrupt number, then AX BX CX DX BP SI DI flags. Short
// inputs leave the rest zero.
Request read_request(const std::uint8_t* data, std::size_t size) {
  std::uint8_t bytes[18] = {};
  std::memcpy(bytes, data, std::min(size, sizeof bytes));
  Request request;
  std::int16_t words[9] = {};
  std::memcpy(words, bytes, sizeof words);
  request.interrupt = words[0];
  request.in = {words[1], words[2], words[3], words[4], words[5], words[6], words[7], words[8]};
  return request;
}

Cell patterned(int row, int col) {
  Cell cell;
  cell.code = static_cast<std::uint8_t>(row * 7 + col * 3);
  cell.fg = static_cast<std::uint8_t>((row + col) % 8);
  cell.bg = static_cast<std::uint8_t>(row % 8);
  cell.known = true;
  return cell;
}

using Cells = std::vector<Cell>;

Cells cells_of(const zan::Screen& screen) {
  Cells cells;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) cells.push_back(screen.at(row, col));
  }
  return cells;
}

Cell& at(Cells& cells, int row, int col) {
  return cells[static_cast<std::size_t>((row - 1) * kCols + (col - 1))];
}

// What functions 06h and 07h do to the screen, written from their description: rows and columns
// from 0, clipped to the screen, AL rows moved, AL of 0 or at least the height blanks the window.
Cells expected_after(const Cells& before, const Registers& in) {
  Cells after = before;
  const auto high = [](std::int16_t w) { return (static_cast<std::uint16_t>(w) >> 8) & 0xFF; };
  const auto low = [](std::int16_t w) { return static_cast<std::uint16_t>(w) & 0xFF; };
  const int function = high(in.ax);
  if (function != 0x06 && function != 0x07) return after;
  const int top = high(in.cx) + 1;
  const int left = low(in.cx) + 1;
  const int bottom = std::min(high(in.dx) + 1, kRows);
  const int right = std::min(low(in.dx) + 1, kCols);
  if (top > bottom || left > right) return after;
  const int height = bottom - top + 1;
  int rows = low(in.ax);
  if (rows == 0 || rows >= height) rows = height;
  Cell blank;
  blank.code = ' ';
  blank.fg = static_cast<std::uint8_t>(high(in.bx) & 7);
  blank.bg = static_cast<std::uint8_t>((high(in.bx) >> 4) & 7);
  blank.known = true;
  Cells source = before;
  for (int row = top; row <= bottom; ++row) {
    const int from = function == 0x06 ? row + rows : row - rows;
    for (int col = left; col <= right; ++col) {
      at(after, row, col) = (from >= top && from <= bottom) ? at(source, from, col) : blank;
    }
  }
  return after;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zan::reset_for_test();
  zan::Screen& screen = zan::screen();
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) screen.put(row, col, patterned(row, col));
  }
  screen.move_cursor(7, 33);
  static_cast<void>(screen.take_moves());
  const Cells before = cells_of(screen);

  const Request request = read_request(data, size);
  std::int16_t interrupt = request.interrupt;
  Registers in = request.in;
  Registers out{-1, -2, -3, -4, -5, -6, -7, -8};
  const Registers untouched = out;
  zan::INT86(interrupt, in, out);

  FUZZ_CHECK(std::memcmp(&in, &request.in, sizeof in) == 0, "INT86 changed its input set");
  FUZZ_CHECK(screen.cursor_row() == 7 && screen.cursor_col() == 33, "the cursor moved to %d,%d",
             screen.cursor_row(), screen.cursor_col());
  const Cells after = cells_of(screen);
  if (request.interrupt < 0 || request.interrupt > 255) {
    FUZZ_CHECK(interrupt == -1, "interrupt %d came back as %d", request.interrupt, interrupt);
    FUZZ_CHECK(std::memcmp(&out, &untouched, sizeof out) == 0, "the output set changed");
    FUZZ_CHECK(after == before, "the screen changed for interrupt %d", request.interrupt);
    return 0;
  }
  FUZZ_CHECK(interrupt == request.interrupt, "interrupt %d came back as %d", request.interrupt,
             interrupt);
  FUZZ_CHECK(std::memcmp(&out, &request.in, sizeof out) == 0, "registers not handed back");
  const Cells expected = request.interrupt == 0x10 ? expected_after(before, request.in) : before;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const std::size_t i = static_cast<std::size_t>((row - 1) * kCols + (col - 1));
      FUZZ_CHECK(after[i] == expected[i], "AX %04x BX %04x CX %04x DX %04x: cell %d,%d",
                 static_cast<std::uint16_t>(request.in.ax),
                 static_cast<std::uint16_t>(request.in.bx),
                 static_cast<std::uint16_t>(request.in.cx),
                 static_cast<std::uint16_t>(request.in.dx), row, col);
    }
  }
  return 0;
}
