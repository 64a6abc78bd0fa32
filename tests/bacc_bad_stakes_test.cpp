// Stake lines a player should not type: numbers beyond any range, signs, exponents, points,
// tabs and a line that fills the row. Each gets the stake dialogue's message, is taken as the
// stake it begins with, or ends the call with the thanks; the credit never turns NaN and no
// refused stake changes it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bacc/bacc.h"
#include "support/banker.h"
#include "support/cards.h"
#include "support/recording_console.h"
#include "support/screen_text.h"

namespace {

using zan::test::CardScript;
using zan::test::kCardPrompt;
using zan::test::kStakePrompt;
using zan::test::kThanks;
using zan::test::kWaddles;
using zan::test::trimmed_row;

const char* const kUnaffordable = "'You can't afford it!'";
const char* const kMaximum = "'Maximum stake, 250.'";
const char* const kMinimum = "'Minimum stake, 50.'";

// Player 10 and king (0), Banker 9 and 10 (9, stands): whatever the stake, it is lost.
constexpr std::initializer_list<int> kLosingDeal = {10, 13, 20, 35, 36, 30};

TEST(BaccBadStakes, EachLineIsRefusedTakenOrEndsTheCall) {
  constexpr float kCredit = 1000;
  struct Case {
    const char* what;
    std::string line;
    const char* refusal;  // the message of a refused stake, or null
    int stake;            // the stake taken, 0 when the call ends with the thanks
  };
  const std::string beyond_float = "340282356779733661637539395458142568448";
  const Case cases[] = {
      {"60 digits", std::string(60, '7'), kUnaffordable, 0},
      {"60 digits, negative", "-" + std::string(60, '7'), kMinimum, 0},
      {"just beyond the largest float", beyond_float, kUnaffordable, 0},
      {"just beyond the largest float, negative", "-" + beyond_float, kMinimum, 0},
      {"an exponent is not read", "1e9", kMinimum, 0},
      {"a leading blank", " 250", nullptr, 250},
      {"a plus sign", "+100", nullptr, 100},
      {"a point first", ".5", nullptr, 0},
      {"minus zero", "-0", nullptr, 0},
      {"a tab first is no number", "\t100", nullptr, 0},
      {"a tab after the number", "100\t", nullptr, 100},
      {"a tab alone", "\t", nullptr, 0},
      {"hexadecimal", "0x100", nullptr, 0},
      {"NaN", "NaN", nullptr, 0},
      {"infinity", "-Inf", nullptr, 0},
      {"251", "251", kMaximum, 0},
      // The prompt ends at column 31: typing stops at column 80, 49 characters in.
      {"nines that fill the row", std::string(120, '9'), kUnaffordable, 0},
      {"a stake and blanks that fill the row", "60" + std::string(100, ' ') + "9", nullptr, 60},
  };
  for (const Case& c : cases) {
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
    float credit = kCredit;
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
    EXPECT_EQ(typed.at(23, 32 + static_cast<int>(line_end) - 1).code,
              static_cast<unsigned char>(c.line[line_end - 1]));
    for (int r = 1; r <= 25; ++r) {
      if (r != 23) {
        EXPECT_EQ(typed.row_text(r), asked[0].row_text(r)) << "row " << r;
      }
    }

    bool refused = false;
    for (const zan::Screen& s : console.pauses()) {
      if (c.refusal != nullptr && trimmed_row(s, 23) == c.refusal) refused = true;
      EXPECT_TRUE(trimmed_row(s, 13) == "CREDIT: 1000" ||
                  trimmed_row(s, 13) == "CREDIT:" + std::to_string(static_cast<int>(credit)))
          << trimmed_row(s, 13);
    }
    EXPECT_EQ(refused, c.refusal != nullptr);
    ASSERT_EQ(card_question.size(), c.stake > 0 ? 1u : 0u);
    if (c.stake > 0) {
      EXPECT_EQ(trimmed_row(card_question[0], 15), "Your hand,  BET: " + std::to_string(c.stake));
    }
    EXPECT_FALSE(std::isnan(credit));
    EXPECT_EQ(credit, kCredit - static_cast<float>(c.stake)) << "only a stake taken is lost";
    EXPECT_EQ(trimmed_row(21), kThanks);
    EXPECT_EQ(trimmed_row(22), kWaddles);
  }
}

}  // namespace
