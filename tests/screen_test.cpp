// The screen model: print rules, the viewport, its scrolling and the window move.
#include "zan/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/screen_text.h"
#include "test_hooks.h"
#include "zan/runtime.h"

namespace {

using zan::Cell;
using zan::LineEnd;
using zan::WindowMove;

using zan::test::fill_letter_rows;  // with 'A': "AAAA..." on row 1, "Y..." on row 25

// Drives the screen model directly and compares its cursor, cells and recorded WindowMoves with
// results worked out by hand. Several tests first fill each row with its own letter, so the letter
// found in a row afterwards tells which row it came from. Printing, clearing and move_window
// change the cells and also record moves, which take_moves hands over; a test therefore checks
// both what the screen holds and what a console would be told.
std::string row_of(char c) {
  return std::string(zan::kCols, c);
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { zan::reset_for_test(); }
  // Bound when the fixture is built, before SetUp resets the state, and still used after the
  // resets inside the table loops. A reset must therefore leave zan::screen() at the same address.
  zan::Screen& s = zan::screen();
};

struct PrintCase {
  const char* name;
  int start_row;
  int start_col;
  std::string text;
  LineEnd end;
  int cursor_row;
  // 81 means that the row is full and the wrap is still to come. A line end from there goes to
  // column 1 of the next row, while one more character is put in that column and leaves the cursor
  // in column 2.
  int cursor_col;
  int scrolled_rows;  // how far the viewport 1-24 moved up
};

TEST_F(ScreenTest, PrintRulesMoveTheCursorAndScrollOnlyAtTheViewportBottom) {
  const std::string eighty(80, 'x');
  // Row 24 is the bottom of the viewport after a reset. Ten characters from column 75 put six in
  // columns 75 to 80, scroll one row and put the other four in columns 1 to 4, so the cursor ends
  // at row 24, column 5. Row 25 lies outside the viewport, so a line end there has no row to go to
  // and scrolls nothing.
  const PrintCase cases[] = {
      {"text stays after itself", 5, 10, "abc", LineEnd::Stay, 5, 13, 0},
      {"line end goes to the next row", 5, 10, "abc", LineEnd::End, 6, 1, 0},
      {"80 characters from row 23 then a line end", 23, 1, eighty, LineEnd::End, 24, 1, 0},
      {"80 characters wait after column 80", 23, 1, eighty, LineEnd::Stay, 23, 81, 0},
      {"the 81st character wraps first", 23, 1, eighty + "y", LineEnd::Stay, 24, 2, 0},
      {"80 characters on row 24 then a line end", 24, 1, eighty, LineEnd::End, 24, 1, 1},
      {"text past column 80 on row 24 scrolls", 24, 75, "0123456789", LineEnd::Stay, 24, 5, 1},
      {"a line end on row 24 scrolls once", 24, 1, "", LineEnd::End, 24, 1, 1},
      {"a line end on row 25 stays on row 25", 25, 3, "z", LineEnd::End, 25, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the cells, cursor and moves of the case before, which would otherwise be counted in
    // this one.
    zan::reset_for_test();
    s.move_cursor(c.start_row, c.start_col);
    s.print(c.text, c.end);
    EXPECT_EQ(s.cursor_row(), c.cursor_row);
    EXPECT_EQ(s.cursor_col(), c.cursor_col);
    const auto moves = s.take_moves();
    if (c.scrolled_rows == 0) {
      EXPECT_TRUE(moves.empty());
    } else {
      ASSERT_EQ(moves.size(), 1u);
      EXPECT_EQ(moves[0], (WindowMove{1, 1, 24, 80, c.scrolled_rows, Cell{32, 7, 0, true}}));
    }
  }
}

TEST_F(ScreenTest, EightyCharactersTakeExactlyOneRow) {
  s.move_cursor(23, 1);
  s.print(std::string(80, 'x'), LineEnd::End);
  s.print("next", LineEnd::Stay);
  // A wrap straight after the 80th character would make the line end scroll as well and lift the x
  // row to row 22, so that row must still be blank.
  EXPECT_EQ(s.row_text(22), row_of(' '));
  EXPECT_EQ(s.row_text(23), row_of('x'));
  EXPECT_EQ(s.row_text(24), "next" + std::string(76, ' '));
}

TEST_F(ScreenTest, TextPastColumn80ContinuesOnTheNextRowAndScrollsAtTheBottom) {
  fill_letter_rows(s, 'A');
  s.move_cursor(24, 75);
  s.print("0123456789", LineEnd::Stay);
  // One scroll lifts the letters of rows 2 to 24 by a row, so B is on row 1 and W on row 22. Row
  // 23 holds the X row with the six characters printed before the scroll, and row 25 keeps its Y.
  EXPECT_EQ(s.row_text(1), row_of('B'));
  EXPECT_EQ(s.row_text(22), row_of('W'));
  EXPECT_EQ(s.row_text(23), std::string(74, 'X') + "012345");
  EXPECT_EQ(s.row_text(24), "6789" + std::string(76, ' '));
  EXPECT_EQ(s.row_text(25), row_of('Y'));
}

TEST_F(ScreenTest, ClearInsideViewport16To23LeavesTheOtherRows) {
  fill_letter_rows(s, 'A');
  s.set_viewport(16, 23);
  s.set_colour(1, 3);
  // The cursor starts outside the viewport, to show that clearing brings it to the viewport's
  // first cell wherever it was.
  s.move_cursor(5, 40);
  s.clear_viewport();
  EXPECT_EQ(s.cursor_row(), 16);
  EXPECT_EQ(s.cursor_col(), 1);
  for (int row = 1; row <= 25; ++row) {
    SCOPED_TRACE(row);
    const bool cleared = row >= 16 && row <= 23;
    EXPECT_EQ(s.row_text(row), cleared ? row_of(' ') : row_of(static_cast<char>('A' + row - 1)));
  }
  EXPECT_EQ(s.at(16, 1), (Cell{32, 1, 3, true}));
  EXPECT_EQ(s.at(23, 80), (Cell{32, 1, 3, true}));
  EXPECT_EQ(s.at(24, 1), (Cell{'X', 7, 0, true}));
  // The console is told the rows were blanked, so that it can clear them as one window.
  EXPECT_EQ(s.take_moves(), (std::vector<WindowMove>{{16, 1, 23, 80, 0, Cell{32, 1, 3, true}}}));
}

TEST_F(ScreenTest, ScrollMovesOnlyTheViewportRowsAndBlanksInTheCurrentColours) {
  fill_letter_rows(s, 'A');
  s.set_viewport(5, 10);
  s.set_colour(4, 7);
  s.move_cursor(10, 1);
  s.print("new", LineEnd::End);
  EXPECT_EQ(s.cursor_row(), 10);
  EXPECT_EQ(s.cursor_col(), 1);
  // "new" overwrites the first three columns of the J row, then the line end scrolls rows 5 to 10.
  // The E row is lost, F to J rise to rows 5 to 9, and row 10 is blank; rows 4 and 11 are the
  // untouched neighbours.
  const std::string golden[] = {
      row_of('D'), row_of('F'), row_of('G'), row_of('H'), row_of('I'), "new" + std::string(77, 'J'),
      row_of(' '), row_of('K'),
  };  // rows 4-11
  for (int row = 4; row <= 11; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(s.row_text(row), golden[row - 4]);
  }
  EXPECT_EQ(s.row_text(1), row_of('A'));
  EXPECT_EQ(s.row_text(25), row_of('Y'));
  EXPECT_EQ(s.at(10, 1), (Cell{32, 4, 7, true}));
  EXPECT_EQ(s.at(9, 1), (Cell{'n', 4, 7, true}));  // printed in the colours of its time
  const auto moves = s.take_moves();
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0], (WindowMove{5, 1, 10, 80, 1, Cell{32, 4, 7, true}}));
}

TEST_F(ScreenTest, AnOutsideLineEndBelowTheViewportScrollsNothing) {
  fill_letter_rows(s, 'A');
  s.set_viewport(1, 20);
  // Row 22 is past the viewport's bottom row, 20. Scrolling depends on being on the bottom row
  // itself, so the line end here just steps down to row 23.
  s.move_cursor(22, 5);
  s.print("", LineEnd::End);
  EXPECT_EQ(s.cursor_row(), 23);
  EXPECT_EQ(s.cursor_col(), 1);
  EXPECT_TRUE(s.take_moves().empty());
  EXPECT_EQ(s.row_text(1), row_of('A'));
}

TEST_F(ScreenTest, ConsecutiveScrollsArriveAsOneMove) {
  s.move_cursor(24, 1);
  s.print("", LineEnd::End);
  s.print("", LineEnd::End);
  s.print("", LineEnd::End);
  auto moves = s.take_moves();
  ASSERT_EQ(moves.size(), 1u);
  // Three scrolls of one row in the same viewport and colours are added up, so a console can do
  // them in one step.
  EXPECT_EQ(moves[0].rows, 3);

  // A whole viewport's worth blanks it.
  for (int i = 0; i < 24; ++i) s.print("", LineEnd::End);
  moves = s.take_moves();
  ASSERT_EQ(moves.size(), 1u);
  // The count is 0 and not 24: a move by the window's full height or more leaves nothing to keep,
  // and is recorded as a blanked window.
  EXPECT_EQ(moves[0], (WindowMove{1, 1, 24, 80, 0, Cell{32, 7, 0, true}}));
}

TEST_F(ScreenTest, SuitCodesPrintAsGlyphsNotControls) {
  s.print("\x03\x04\x05\x06 A\x0D\x0A", LineEnd::Stay);
  EXPECT_EQ(s.cursor_row(), 1);
  // Eight codes take eight cells, the carriage return and line feed included, so the cursor stays
  // on row 1 and ends in column 9.
  EXPECT_EQ(s.cursor_col(), 9);
  EXPECT_EQ(s.row_text(1), "♥♦♣♠ A♪◙" + std::string(72, ' '));
  // row_codes gives the raw code of each cell, one byte per column, where row_text gives the
  // glyphs, which can take several bytes each.
  EXPECT_EQ(s.row_codes(1).substr(0, 8), "\x03\x04\x05\x06 A\x0D\x0A");
}

TEST_F(ScreenTest, OnlyWrittenCellsAreKnown) {
  EXPECT_FALSE(s.at(1, 1).known);
  s.move_cursor(3, 2);
  s.print("ab", LineEnd::Stay);
  EXPECT_TRUE(s.at(3, 2).known);
  EXPECT_TRUE(s.at(3, 3).known);
  EXPECT_FALSE(s.at(3, 4).known);
  EXPECT_FALSE(s.at(25, 1).known);
  EXPECT_FALSE(s.at(0, 1).known);  // outside the screen
  EXPECT_FALSE(s.at(26, 81).known);
  s.put(26, 1, Cell{'z', 7, 0, true});  // ignored
  // Column 1 was never written and still reads as a space, so text alone cannot tell an unknown
  // cell from a printed space; only the known flag can.
  EXPECT_EQ(s.row_text(3), " ab" + std::string(77, ' '));
}

TEST_F(ScreenTest, ChangesAreReportedOnceUntilSomethingElseChanges) {
  // The first answer is dropped, since the state after a reset may itself count as a change.
  s.take_changed();
  EXPECT_FALSE(s.take_changed());
  s.print("a", LineEnd::Stay);
  EXPECT_TRUE(s.take_changed());
  EXPECT_FALSE(s.take_changed());
  s.show_cursor(false);
  EXPECT_TRUE(s.take_changed());
  // Hiding a cursor that is already hidden changes nothing, so it must not cause a redraw.
  s.show_cursor(false);
  EXPECT_FALSE(s.take_changed());
}

TEST_F(ScreenTest, CursorViewportAndColoursStayInRange) {
  s.move_cursor(0, 99);
  EXPECT_EQ(s.cursor_row(), 1);
  // move_cursor stops at column 80; the waiting column 81 is reached by printing.
  EXPECT_EQ(s.cursor_col(), 80);
  s.move_cursor(30, -4);
  EXPECT_EQ(s.cursor_row(), 25);
  EXPECT_EQ(s.cursor_col(), 1);
  s.set_colour(15, -1);
  EXPECT_EQ(s.fg(), 7);
  // -1 becomes 7 and not 0, so colours are not clamped to the nearest end as the cursor is. Both
  // results agree with keeping the low three bits.
  EXPECT_EQ(s.bg(), 7);
  s.set_viewport(20, 10);  // upside down: ignored
  EXPECT_EQ(s.view_top(), 1);
  EXPECT_EQ(s.view_bottom(), 24);
  s.set_viewport(0, 40);
  EXPECT_EQ(s.view_top(), 1);
  EXPECT_EQ(s.view_bottom(), 25);
}

// ---- move_window ------------------------------------------------------------------------------

struct WindowCase {
  const char* name;
  // Bounds are counted from 1 and include both ends. They may lie off the screen or be the wrong
  // way round.
  int top, left, bottom, right, rows;
  // The recorded move carries the direction as the sign of its rows: up by 1 gives 1, down by 1
  // gives -1.
  bool up;
  std::vector<std::string> golden;  // columns 1-8 of rows 1-7 afterwards
  // Empty when no cell of the window is on the screen, since the call must then change and record
  // nothing.
  std::vector<WindowMove> moves;
};

TEST_F(ScreenTest, MoveWindowMovesBlanksAndClips) {
  // Expected as known although the call below passes a blank marked unknown: a cell the move fills
  // counts as written.
  const Cell blank{32, 2, 1, true};
  const std::vector<std::string> untouched = {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD",
                                              "EEEEEEEE", "FFFFFFFF", "GGGGGGGG"};
  // The usual window is rows 2 to 5, columns 3 to 6. Up by 3 keeps one row, the E of row 5 landing
  // on row 2, and blanks rows 3 to 5; from 4 rows on nothing is kept. In the clipped case rows -3
  // to 3 and columns -10 to 2 become rows 1 to 3 and columns 1 to 2, and the move by 1 happens
  // inside that smaller window.
  const WindowCase cases[] = {
      {"up by 1",
       2,
       3,
       5,
       6,
       1,
       true,
       {"AAAAAAAA", "BBCCCCBB", "CCDDDDCC", "DDEEEEDD", "EE    EE", "FFFFFFFF", "GGGGGGGG"},
       {{2, 3, 5, 6, 1, blank}}},
      {"down by 1",
       2,
       3,
       5,
       6,
       1,
       false,
       {"AAAAAAAA", "BB    BB", "CCBBBBCC", "DDCCCCDD", "EEDDDDEE", "FFFFFFFF", "GGGGGGGG"},
       {{2, 3, 5, 6, -1, blank}}},
      {"up by 3",
       2,
       3,
       5,
       6,
       3,
       true,
       {"AAAAAAAA", "BBEEEEBB", "CC    CC", "DD    DD", "EE    EE", "FFFFFFFF", "GGGGGGGG"},
       {{2, 3, 5, 6, 3, blank}}},
      {"0 rows blanks",
       2,
       3,
       5,
       6,
       0,
       false,
       {"AAAAAAAA", "BB    BB", "CC    CC", "DD    DD", "EE    EE", "FFFFFFFF", "GGGGGGGG"},
       {{2, 3, 5, 6, 0, blank}}},
      {"the window's height blanks",
       2,
       3,
       5,
       6,
       4,
       true,
       {"AAAAAAAA", "BB    BB", "CC    CC", "DD    DD", "EE    EE", "FFFFFFFF", "GGGGGGGG"},
       {{2, 3, 5, 6, 0, blank}}},
      {"more than the height blanks",
       2,
       3,
       5,
       6,
       200,
       false,
       {"AAAAAAAA", "BB    BB", "CC    CC", "DD    DD", "EE    EE", "FFFFFFFF", "GGGGGGGG"},
       {{2, 3, 5, 6, 0, blank}}},
      {"a one-row window moved blanks it",
       3,
       1,
       3,
       8,
       1,
       true,
       {"AAAAAAAA", "BBBBBBBB", "        ", "DDDDDDDD", "EEEEEEEE", "FFFFFFFF", "GGGGGGGG"},
       {{3, 1, 3, 8, 0, blank}}},
      {"clipped at the top and left",
       -3,
       -10,
       3,
       2,
       1,
       true,
       {"BBAAAAAA", "CCBBBBBB", "  CCCCCC", "DDDDDDDD", "EEEEEEEE", "FFFFFFFF", "GGGGGGGG"},
       {{1, 1, 3, 2, 1, blank}}},
      {"rows the wrong way round", 5, 3, 2, 6, 1, true, untouched, {}},
      {"columns the wrong way round", 2, 6, 5, 3, 1, true, untouched, {}},
      {"wholly below the screen", 26, 1, 30, 80, 1, true, untouched, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zan::reset_for_test();
    fill_letter_rows(s, 'A');
    // Put inside the usual window, to show that move_window leaves the cursor alone, unlike
    // clear_viewport.
    s.move_cursor(4, 4);
    s.move_window(c.top, c.left, c.bottom, c.right, c.rows, c.up, Cell{32, 2, 1, false});
    ASSERT_EQ(c.golden.size(), 7u);
    for (int row = 1; row <= 7; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(s.row_codes(row).substr(0, 8), c.golden[static_cast<std::size_t>(row - 1)]);
    }
    EXPECT_EQ(s.row_codes(3).substr(8), std::string(72, 'C'));  // beyond the window
    EXPECT_EQ(s.cursor_row(), 4);
    EXPECT_EQ(s.cursor_col(), 4);
    EXPECT_EQ(s.take_moves(), c.moves);
  }
}

TEST_F(ScreenTest, MoveWindowClipsAtTheBottomRightAndFillsWithTheGivenBlank) {
  fill_letter_rows(s, 'A');
  // Clipped to rows 20 to 25 and columns 79 to 80. Down by 2 takes the T of row 20 to row 22 and
  // the W of row 23 to row 25, pushes X and Y out, and fills rows 20 and 21 with the given cell.
  s.move_window(20, 79, 40, 200, 2, false, Cell{0xB0, 6, 5, false});
  const auto moves = s.take_moves();
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0], (WindowMove{20, 79, 25, 80, -2, Cell{0xB0, 6, 5, true}}));
  EXPECT_EQ(s.at(20, 79), (Cell{0xB0, 6, 5, true}));
  EXPECT_EQ(s.at(21, 80), (Cell{0xB0, 6, 5, true}));
  EXPECT_EQ(s.row_text(22), std::string(78, 'V') + "TT");
  EXPECT_EQ(s.row_text(25), std::string(78, 'Y') + "WW");
}

TEST_F(ScreenTest, MovedUnknownCellsStayUnknown) {
  s.move_cursor(3, 1);
  s.print("abc", LineEnd::Stay);
  // Rows 3 to 5 move to rows 1 to 3 and each cell takes its known flag along. Row 3 now holds the
  // unwritten row 5, while rows 4 and 5 are filled by the move.
  s.move_window(1, 1, 5, 80, 2, true, Cell{32, 7, 0, true});
  EXPECT_EQ(s.row_text(1), "abc" + std::string(77, ' '));
  EXPECT_TRUE(s.at(1, 3).known);
  EXPECT_FALSE(s.at(1, 4).known);  // came from a cell never written
  EXPECT_FALSE(s.at(3, 1).known);
  EXPECT_TRUE(s.at(4, 1).known);  // a blank the move made
}

}  // namespace
