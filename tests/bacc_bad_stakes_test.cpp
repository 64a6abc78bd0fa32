// Every line of the stake table, the ones a player should not type among them (numbers beyond
// any range, signs, exponents, points, tabs, a line that fills the row), as the row shows it
// typed. Each gets the stake dialogue's message, is taken as the stake it begins with, or ends
// the call with the thanks; the credit never turns NaN and no refused stake changes it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bacc/bacc.h"
#include "support/banker.h"
#include "support/cards.h"
#include "support/recording_console.h"
#include "support/screen_text.h"
#include "support/stakes.h"

namespace {

using zan::test::CardScript;
using zan::test::kCardPrompt;
using zan::test::kLosingDeal;
using zan::test::kStakePrompt;
using zan::test::kThanks;
using zan::test::kWaddles;
using zan::test::stake_lines;
using zan::test::StakeLine;
using zan::test::trimmed_row;

TEST(BaccBadStakes, EachLineIsRefusedTakenOrEndsTheCall) {
  for (const StakeLine& c : stake_lines()) {
    SCOPED_TRACE(c.what);
    zan::test::RecordingConsole& console = zan::test::record_pauses();
    CardScript script;
    script.queue(kLosingDeal);
    console.keys().keep_snapshots(true);
    console.keys().type(c.line + "\r");
    if (c.refusal != nullptr) {
      console.keys().type("0\r");  // asked again: leave
    } else if (c.stake > 0) {
      console.keys().type("nn");
    }
    float credit = c.credit;
    zan::BACC(credit);
    EXPECT_EQ(console.keys().keys_left(), 0u);

    std::vector<zan::Screen> asked;
    std::vector<zan::Screen> card_question;
    for (const zan::Screen& s : console.keys().snapshots()) {
      if (trimmed_row(s, 23).starts_with(kStakePrompt)) asked.push_back(s);
      if (trimmed_row(s, 23) == kCardPrompt) card_question.push_back(s);
    }
    // The Enter that ends the first line is read with the whole line echoed on row 23.
    ASSERT_GE(asked.size(), 1u);
    const std::size_t line_end = std::min(c.line.size(), std::size_t{49});
    ASSERT_LT(line_end, asked.size());
    const zan::Screen& typed = asked[line_end];
    EXPECT_EQ(typed.cursor_row(), 23);
    if (line_end > 0) {
      EXPECT_EQ(typed.at(23, 32 + static_cast<int>(line_end) - 1).code,
                static_cast<unsigned char>(c.line[line_end - 1]));
    }
    for (int r = 1; r <= 25; ++r) {
      if (r != 23) {
        EXPECT_EQ(typed.row_text(r), asked[0].row_text(r)) << "row " << r;
      }
    }

    bool refused = false;
    for (const zan::Screen& s : console.pauses()) {
      if (c.refusal != nullptr && trimmed_row(s, 23) == c.refusal) refused = true;
      EXPECT_TRUE(trimmed_row(s, 13) == "CREDIT: " + std::to_string(static_cast<int>(c.credit)) ||
                  trimmed_row(s, 13) == "CREDIT:" + std::to_string(static_cast<int>(credit)))
          << trimmed_row(s, 13);
    }
    EXPECT_EQ(refused, c.refusal != nullptr);
    ASSERT_EQ(card_question.size(), c.stake > 0 ? 1u : 0u);
    if (c.stake > 0) {
      EXPECT_EQ(trimmed_row(card_question[0], 15),
                "Your hand,  BET: " + std::to_string(static_cast<int>(c.stake)));
    }
    EXPECT_FALSE(std::isnan(credit));
    EXPECT_EQ(credit, c.credit - c.stake) << "only a stake taken is lost";
    EXPECT_EQ(trimmed_row(21), kThanks);
    EXPECT_EQ(trimmed_row(22), kWaddles);
  }
}

}  // namespace
