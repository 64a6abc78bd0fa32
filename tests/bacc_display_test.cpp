// The card table on the screen: card faces, the hand labels, the credit line, the message row
// and the clearing of the table between games.
#include <gtest/gtest.h>

#include <string>

#include "bacc/bacc.h"
#include "support/banker.h"
#include "support/cards.h"
#include "support/recording_console.h"
#include "support/screen_text.h"
#include "test_hooks.h"

namespace {

using namespace zan::bacc;
using zan::test::trimmed_row;

TEST(BaccDisplay, ATenOfHeartsFace) {
  zan::reset_for_test();
  // The second argument is the column of the card's left edge. The card is nine cells wide and
  // five rows high from row 16, and the cursor ends at the start of the row below it.
  DRAW_CARD(10, 1);
  EXPECT_EQ(trimmed_row(16), "╒═══════╕");
  EXPECT_EQ(trimmed_row(17), "│10     │");
  EXPECT_EQ(trimmed_row(18), "│   ♥   │");
  EXPECT_EQ(trimmed_row(19), "│    10 │");
  EXPECT_EQ(trimmed_row(20), "╘═══════╛");
  EXPECT_EQ(zan::screen().cursor_row(), 21);
  EXPECT_EQ(zan::screen().cursor_col(), 1);
}

TEST(BaccDisplay, RankLabelsAndSuitSymbols) {
  struct Case {
    int card;
    const char* label;
    const char* suit;
  };
  // Labels are two cells wide, with a leading blank for every rank except 10, so the frame stays
  // in place whatever the card.
  const Case cases[] = {
      {1, " A", "♥"},  {2, " 2", "♥"},  {9, " 9", "♥"},  {23, "10", "♦"}, {24, " J", "♦"},
      {38, " Q", "♣"}, {39, " K", "♣"}, {40, " A", "♠"}, {47, " 8", "♠"}, {52, " K", "♠"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card);
    zan::reset_for_test();
    DRAW_CARD(static_cast<std::int16_t>(c.card), 12);
    const std::string label = c.label;
    EXPECT_EQ(trimmed_row(17), std::string(11, ' ') + "│" + label + "     │");
    EXPECT_EQ(trimmed_row(18), std::string(11, ' ') + "│   " + c.suit + "   │");
    EXPECT_EQ(trimmed_row(19), std::string(11, ' ') + "│    " + label + " │");
    // The symbols are the character codes 3 to 6 of the PC character set, hence suit + 2: hearts 1
    // + 2 = 3, spades 4 + 2 = 6. Column 16 is the middle of a nine-cell card that starts at 12.
    EXPECT_EQ(zan::screen().at(18, 16).code, CARD_SUIT(static_cast<std::int16_t>(c.card)) + 2);
  }
}

TEST(BaccDisplay, ACardDrawnOverAnotherReplacesItCellForCell) {
  zan::reset_for_test();
  // The order matters: the ace's label has to bring its own leading blank to wipe the 1 of the 10
  // beneath it.
  DRAW_CARD(10, 23);
  DRAW_CARD(40, 23);
  EXPECT_EQ(trimmed_row(17), std::string(22, ' ') + "│ A     │");
  EXPECT_EQ(trimmed_row(19), std::string(22, ' ') + "│     A │");
}

TEST(BaccDisplay, BothHandsInTheirColumns) {
  zan::reset_for_test();
  float credit = 0;
  Table t(credit);
  // In slot order: ace of hearts, 10 of diamonds and king of hearts for the player, then ace of
  // clubs, king of spades and 10 of spades for the Banker.
  const std::int16_t hand[] = {1, 23, 13, 27, 52, 49};
  for (int i = 0; i < 6; ++i) t.HAND.cards[static_cast<std::size_t>(i)] = hand[i];
  SHOW_PLAYER_PAIR(t);
  SHOW_PLAYER_THIRD(t);
  SHOW_BANKER_PAIR(t);
  SHOW_BANKER_THIRD(t);
  const char* golden[] = {
      "Your hand,  BET:                              Banker:",
      "╒═══════╕  ╒═══════╕  ╒═══════╕               ╒═══════╕  ╒═══════╕  ╒═══════╕",
      "│ A     │  │10     │  │ K     │               │ A     │  │ K     │  │10     │",
      "│   ♥   │  │   ♦   │  │   ♥   │               │   ♣   │  │   ♠   │  │   ♠   │",
      "│     A │  │    10 │  │     K │               │     A │  │     K │  │    10 │",
      "╘═══════╛  ╘═══════╛  ╘═══════╛               ╘═══════╛  ╘═══════╛  ╘═══════╛",
  };
  for (int r = 15; r <= 20; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(trimmed_row(r), golden[r - 15]);
  }
  // The Banker's third card ends at column 77: nothing is written to its right.
  for (int r = 16; r <= 20; ++r) {
    // A cell counts as known once something has been written to it, so this also catches blanks
    // written past the card, which a comparison of trimmed rows would miss.
    for (int col = 78; col <= 80; ++col) EXPECT_FALSE(zan::screen().at(r, col).known) << r << col;
  }
}

TEST(BaccDisplay, TheHandLabelWipesTheLastStake) {
  zan::reset_for_test();
  float credit = 0;
  Table t(credit);
  zan::MOVE_CURSOR(15, 1);
  // The stake fills six cells after the 16 of the label: a sign blank, the padding, the digits and
  // a trailing blank. The label must be printed with as many blanks, or digits of the last game
  // would stay beside the new hand.
  zan::PRINT_TEXT("Your hand,  BET:  250 ", zan::LineEnd::Stay);
  SHOW_PLAYER_PAIR(t);
  EXPECT_EQ(zan::screen().row_text(15).substr(0, 22), "Your hand,  BET:      ");
}

// No cell of the old credit stays, however wide its layout: up to 14 cells with an exponent.
TEST(BaccDisplay, ShowCreditWipesALongerCredit) {
  struct Case {
    float old_credit;
    const char* old_shown;
    float credit;
    const char* shown;
  };
  // A number starts with a cell for its sign, blank or minus, and goes over to an exponent beyond
  // seven digits: 10000049 is shown as 1.000005E+07, while 9999999 still fits plainly.
  const Case cases[] = {
      {1234567, "CREDIT: 1234567", 50, "CREDIT: 50"},
      {10000049, "CREDIT: 1.000005E+07", 9999999, "CREDIT: 9999999"},
      {-12345678, "CREDIT:-1.234568E+07", 50, "CREDIT: 50"},
      {3.4e38f, "CREDIT: 3.4E+38", 0, "CREDIT: 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old_shown);
    zan::reset_for_test();
    float credit = c.old_credit;
    Table t(credit);
    zan::MOVE_CURSOR(13, 1);
    zan::PRINT_TEXT("CREDIT:", zan::LineEnd::Stay);
    zan::PRINT_NUMBER(credit, zan::LineEnd::End);
    ASSERT_EQ(trimmed_row(13), c.old_shown);
    // The table refers to the caller's variable and keeps no copy, so a change made here after its
    // construction is what SHOW_CREDIT prints.
    credit = c.credit;
    SHOW_CREDIT(t);
    EXPECT_EQ(trimmed_row(13), c.shown);
    EXPECT_EQ(zan::screen().cursor_row(), 14);
    EXPECT_EQ(zan::screen().cursor_col(), 1);
  }
}

TEST(BaccDisplay, ClearMessageRowBlanksAllEightyColumns) {
  zan::reset_for_test();
  zan::MOVE_CURSOR(23, 1);
  zan::PRINT_TEXT(zan::REPEAT_CHAR(80, 'X'), zan::LineEnd::Stay);
  zan::MOVE_CURSOR(24, 1);
  // Text on the row below shows whether the clearing runs over: 80 blanks fill the row exactly,
  // and a line end or one cell more would reach row 24 or scroll.
  zan::PRINT_TEXT("row 24", zan::LineEnd::Stay);
  CLEAR_MESSAGE_ROW();
  EXPECT_EQ(zan::screen().row_text(23), std::string(80, ' '));
  EXPECT_EQ(trimmed_row(24), "row 24");
  EXPECT_EQ(zan::screen().cursor_row(), 23);
  // The cursor returns to the start of the row, where the next message is printed.
  EXPECT_EQ(zan::screen().cursor_col(), 1);
}

TEST(BaccDisplay, ClearTableBlanksRowsSixteenToTwentyThreeOnly) {
  zan::reset_for_test();
  for (int r = 1; r <= 24; ++r) {
    zan::MOVE_CURSOR(r, 1);
    zan::PRINT_TEXT("row " + std::to_string(r), zan::LineEnd::Stay);
  }
  CLEAR_TABLE();
  for (int r = 1; r <= 24; ++r) {
    SCOPED_TRACE(r);
    // Row 15 with the hand label and row 24 are the neighbours that must survive.
    EXPECT_EQ(trimmed_row(r), r >= 16 && r <= 23 ? "" : "row " + std::to_string(r));
  }
  // The scrolling area has to span rows 1 to 24 again afterwards. If it stayed narrowed to the
  // table, later line ends would not move the rows above it.
  EXPECT_EQ(zan::screen().view_top(), 1);
  EXPECT_EQ(zan::screen().view_bottom(), 24);
  // A line end on row 24 now scrolls all of rows 1-24.
  zan::MOVE_CURSOR(24, 1);
  zan::PRINT_TEXT("", zan::LineEnd::End);
  EXPECT_EQ(trimmed_row(1), "row 2");
  // Row 15 has moved up with the others, so the scroll takes in the rows above the cleared block
  // as well as the block itself.
  EXPECT_EQ(trimmed_row(14), "row 15");
  EXPECT_EQ(trimmed_row(23), "row 24");
  EXPECT_EQ(trimmed_row(24), "");
}

}  // namespace
