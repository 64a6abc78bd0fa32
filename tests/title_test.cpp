// The title screen MIN, run headless: the panel with the name in block letters, the credits,
// the state it leaves, and the keys it puts in force from KEYS.ZAN.
#include "title/title.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/keys.h"
#include "support/screen_text.h"
#include "zan/runtime.h"
#include "zan/zanlib.h"
#include "zan/zanlib_build.h"

namespace zan {
namespace {

using test::cells_text;
using test::fixture;
using test::trimmed_row;
using test::write_bytes;

// Screen rows 6 to 10, columns 18 to 64, which makes each string 47 characters wide; row 6 is
// compared with entry 0 and row 10 with entry 4.
const char* const kPanel[] = {
    "                                               ",
    "        ▀▀▀▀▀▀███    ▄█▀█▄    ███▄   ██        ",
    "          ▄▄█▀▀     ██▄▄▄██   ██ ▀█▄ ██        ",
    "        ███▄▄▄▄▄▄   ██   ██   ██   ▀███        ",
    "                                               ",
};

struct CreditLine {
  int row;
  const char* text;
};
// The leading blanks count, since only trailing ones are trimmed before the comparison. A row
// outside the panel that is not listed here must be blank.
const CreditLine kCredits[] = {
    {14, "                                   Ostrel Loom"},
    {18, "                                    June 1991"},
    {21, "                        (C) 1991 Ostrel Loom. Share freely"},
};

class TitleTest : public test::KeysTest {
 protected:
  // A fatal failure here keeps the test body from running, so each test starts with a key file in
  // place for MIN to read.
  void SetUp() override {
    KeysTest::SetUp();
    ASSERT_TRUE(write_bytes("KEYS.ZAN", fixture("long_line.zan")));
  }

  // The title as MIN leaves it, rows 1-24 (row 25 is never written).
  void expect_title(const Screen& s) {
    for (int row = 1; row <= 24; ++row) {
      SCOPED_TRACE("row " + std::to_string(row));
      const bool panel = row >= 6 && row <= 10;
      if (panel) {
        EXPECT_EQ(cells_text(s, row, 18, 64), kPanel[row - 6]);
        EXPECT_EQ(cells_text(s, row, 1, 17), std::string(17, ' '));
        EXPECT_EQ(cells_text(s, row, 65, 80), std::string(16, ' '));
      } else {
        // Stays empty on a row without a credit, so stray text there fails too.
        std::string expected;
        for (const CreditLine& line : kCredits) {
          if (line.row == row) expected = line.text;
        }
        EXPECT_EQ(trimmed_row(s, row), expected);
      }
      // The panel is colour 0 on 7 and all else 7 on 0. A cell must also be known, so a blank that
      // was never written does not pass for one that was drawn. The first bad cell ends its row,
      // to give one failure instead of up to 80.
      for (int col = 1; col <= kCols; ++col) {
        const Cell& cell = s.at(row, col);
        const bool light = panel && col >= 18 && col <= 64;
        if (cell.fg != (light ? 0 : 7) || cell.bg != (light ? 7 : 0) || !cell.known) {
          ADD_FAILURE() << "column " << col << ": " << int{cell.fg} << " on " << int{cell.bg}
                        << (cell.known ? "" : ", never written");
          break;
        }
      }
    }
    EXPECT_FALSE(s.cursor_visible());
    EXPECT_EQ(s.fg(), 7);
    EXPECT_EQ(s.bg(), 0);
  }

  // Fills all 25 rows with text in other colours, so that a cell MIN fails to write shows up as an
  // X.
  void scribble_on_screen() {
    SET_COLOUR(3, 5);
    for (int row = 1; row <= 25; ++row) {
      MOVE_CURSOR(row, 1);
      PRINT_TEXT(std::string(80, 'X'), LineEnd::Stay);
    }
    SET_COLOUR(7, 0);
  }
};

// The q is typed ahead to show that MIN leaves it unread. The count of reads has to be checked
// before READ_KEYS takes the key.
TEST_F(TitleTest, DrawsTheTitleAndPutsTheKeysInForceWithoutWaiting) {
  scribble_on_screen();
  con().type("q");
  MIN();
  EXPECT_EQ(con().reads(), 0);
  EXPECT_EQ(READ_KEYS(1), "q");  // still waiting for the caller
  expect_title(screen());
  EXPECT_EQ(trimmed_row(screen(), 25), std::string(80, 'X'));

  const char* const texts[] = {"a", "b", "c", "d", "SAY HELLO TO KEEPER!", "f", "g", "h", "i", "j"};
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE("F" + std::to_string(n));
    EXPECT_EQ(typed_by(n), "[" + std::string(texts[n - 1]) + "]");
  }
}

// Whatever the letters look like: full, upper and lower half blocks and blanks only, in columns
// 26-56, three letters 3 blank columns apart.
TEST_F(TitleTest, TheNameIsDrawnInBlockCharactersOnly) {
  MIN();
  const std::set<int> allowed = {219, 223, 220, 32};
  // One entry more than there are columns, so that columns index it from 1. A column stays blank
  // only if rows 7 to 9 all have a blank there.
  std::vector<bool> blank_column(kCols + 1, true);
  for (int row = 7; row <= 9; ++row) {
    for (int col = 18; col <= 64; ++col) {
      const int code = screen().at(row, col).code;
      EXPECT_TRUE(allowed.count(code)) << "row " << row << ", column " << col << ": " << code;
      if (code != 32) blank_column[col] = false;
    }
  }
  for (int col = 18; col <= 64; ++col) {
    if (col < 26 || col > 56) {
      EXPECT_TRUE(blank_column[col]) << "column " << col;
    }
  }
  EXPECT_FALSE(blank_column[26]);
  EXPECT_FALSE(blank_column[56]);
  // The width of each run of blank columns between the letters. Column 35 follows a drawn one and
  // starts a run at 1, 36 and 37 raise it to 3, and column 45 starts the second run.
  std::vector<int> gaps;
  for (int col = 26; col <= 56; ++col) {
    if (!blank_column[col]) continue;
    if (blank_column[col - 1] && !gaps.empty()) {
      ++gaps.back();
    } else {
      gaps.push_back(1);
    }
  }
  EXPECT_EQ(gaps, (std::vector<int>{3, 3}));
}

TEST_F(TitleTest, ASecondCallDrawsTheSameTitleAndSetsTheKeysBack) {
  MIN();
  // A copy, so the drawing that follows cannot change what the second title is compared with.
  const Screen first = screen();
  DEFINE_KEY(2, "CHANGED");
  SHOW_CURSOR(true);
  scribble_on_screen();

  MIN();
  EXPECT_EQ(typed_by(2), "[b]");
  for (int row = 1; row <= 24; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    for (int col = 1; col <= kCols; ++col) {
      ASSERT_EQ(screen().at(row, col), first.at(row, col)) << "column " << col;
    }
  }
  EXPECT_FALSE(screen().cursor_visible());
}

// The title has to be complete, with the cursor hidden, before the key file is opened, or the
// error would leave a half-drawn screen.
TEST_F(TitleTest, AMissingKeyFileRaisesTheErrorWithTheTitleShown) {
  ASSERT_EQ(remove("KEYS.ZAN"), 0);
  EXPECT_THROW(MIN(), RuntimeError);
  expect_title(screen());
}

TEST_F(TitleTest, MinAndKeysAreCalledByNameThroughTheLibrary) {
  const Library lib = load_zanlib(std::string(ZAN_BIN_DIR) + "/zanlib.exe", ZANLIB_BUILD_ID);
  lib.routine<void()>("MIN")();
  expect_title(screen());
  EXPECT_EQ(typed_by(5), "[SAY HELLO TO KEEPER!]");

  // KEYS waits for Return, so it is queued before the call.
  con().type("\r");
  lib.routine<void()>("KEYS")();
  EXPECT_EQ(trimmed_row(screen(), 1), std::string(79, '*'));
  EXPECT_EQ(trimmed_row(screen(), 11),
            "F5  SAY HELLO TO KEEPER!               exit, then press Return.");
}

}  // namespace
}  // namespace zan
