// The card table's game loop, played headless: the stake dialogue, the settlement, the shuffle
// cadence, the ways out and one whole game's screen.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <utility>
#include <vector>

#include "bacc/bacc.h"
#include "support/banker.h"
#include "support/cards.h"
#include "support/recording_console.h"
#include "support/screen_text.h"
#include "support/stakes.h"

namespace {

using zan::test::CardScript;
using zan::test::kAgainPrompt;
using zan::test::kCardPrompt;
using zan::test::kLosingDeal;
using zan::test::kStakePrompt;
using zan::test::kThanks;
using zan::test::kWaddles;
using zan::test::stake_lines;
using zan::test::StakeLine;
using zan::test::trimmed_row;

// Player 9 and king (9), Banker 7 and king (7, stands): the player wins.
constexpr std::initializer_list<int> kWinningDeal = {9, 26, 2, 33, 39, 3};

// Each test queues cards and keys first, then runs BACC to its end in one call, and judges the
// game afterwards from the screens kept at key reads and pauses. Tests that loop over cases make
// their own console and script for each one, so nothing carries over between cases.
class BaccGame : public ::testing::Test {
 protected:
  // Snapshots must be on before BACC runs, since stops() has nothing else to search.
  void SetUp() override { keys().keep_snapshots(true); }

  zan::HeadlessConsole& keys() { return console_.keys(); }

  // The screens at the key reads where row 23 shows just this prompt: one per question asked.
  std::vector<zan::Screen> stops(const std::string& prompt) const {
    std::vector<zan::Screen> found;
    for (const auto& s : console_.keys().snapshots()) {
      // The whole trimmed row must equal the prompt, so a read with part of an answer already
      // echoed does not count.
      if (trimmed_row(s, 23) == prompt) found.push_back(s);
    }
    return found;
  }

  // Row 23 at every pause, in order.
  std::vector<std::string> paused_messages() const {
    std::vector<std::string> messages;
    for (const auto& s : console_.pauses()) messages.push_back(trimmed_row(s, 23));
    return messages;
  }

  bool paused_on(const std::string& message) const {
    for (const auto& m : paused_messages()) {
      if (m == message) return true;
    }
    return false;
  }

  // Members are made in the order they are declared, so the console is in place before the card
  // script, the same order the looped tests keep.
  zan::test::RecordingConsole& console_ = zan::test::record_pauses();
  CardScript script_;
};

TEST_F(BaccGame, OneWholeGame) {
  zan::test::fill_caller_screen();
  // Player 5 and king (5), a third 3 makes 8; the Banker's 2 and ace (3) draw, the search
  // tries a 9 (3+9=2, worse than the dealt 4's 7) and the dealt 4 stays: 8 beats 7.
  script_.queue({5, 52, 16, 28, 40, 4, 22});
  // One key sequence answers the questions in turn: stake 100 and Enter, y for a third card, and
  // below n against another game.
  keys().type("100\ry");
  keys().type("n");
  float credit = 1000;
  zan::BACC(credit);

  // The stake leaves the credit when it is accepted and comes back double on a win: 1000 - 100 +
  // 200 = 1100.
  EXPECT_EQ(credit, 1100);
  // Six cards are dealt at once, thirds included, and the search adds one candidate.
  EXPECT_EQ(script_.draws(), 7);
  EXPECT_EQ(keys().keys_left(), 0u);
  const std::vector<std::string> pauses = {
      "The Banker shuffles his cards...and deals.",
      "The Banker draws another card...",
      "The Banker draws another card...",
      "You reveal your cards...YOU WIN!",
  };
  EXPECT_EQ(paused_messages(), pauses);
  // Where the cursor waits: "and deals." ends its line, the Banker's message and the result
  // stay, and the Banker's third card leaves it below the cards.
  const std::vector<std::pair<int, int>> cursors = {{24, 1}, {23, 33}, {21, 1}, {23, 33}};
  std::vector<std::pair<int, int>> seen;
  // The pause screens keep the cursor too, which tells whether a message ended its line (row 24,
  // column 1) or left the cursor behind its last character.
  for (const auto& s : console_.pauses()) seen.emplace_back(s.cursor_row(), s.cursor_col());
  EXPECT_EQ(seen, cursors);

  const auto asked = stops(kStakePrompt);
  ASSERT_EQ(asked.size(), 1u);
  // Rows 13-24 of the caller's screen have moved up to rows 1-12.
  EXPECT_EQ(trimmed_row(asked[0], 1), "caller line 13");
  EXPECT_EQ(trimmed_row(asked[0], 12), "caller line 24");
  // At the stake question just the player's pair is up. The Banker's label and cards are still
  // missing, so the bet is made without seeing them.
  const char* at_stake[] = {
      "CREDIT: 1000",
      "",
      "Your hand,  BET:",
      "╒═══════╕  ╒═══════╕",
      "│ 5     │  │ K     │",
      "│   ♥   │  │   ♠   │",
      "│     5 │  │     K │",
      "╘═══════╛  ╘═══════╛",
      "",
      "",
      "'How much do you wish to bet?'",
      "",
  };
  for (int r = 13; r <= 24; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(trimmed_row(asked[0], r), at_stake[r - 13]);
  }

  const auto again = stops(kAgainPrompt);
  ASSERT_EQ(again.size(), 1u);
  // The credit line has moved to 1100 by now, and row 15 has gained the stake and the Banker's
  // label.
  const char* at_again[] = {
      "CREDIT: 1100",
      "",
      "Your hand,  BET: 100                          Banker:",
      "╒═══════╕  ╒═══════╕  ╒═══════╕               ╒═══════╕  ╒═══════╕  ╒═══════╕",
      "│ 5     │  │ K     │  │ 3     │               │ 2     │  │ A     │  │ 4     │",
      "│   ♥   │  │   ♠   │  │   ♦   │               │   ♣   │  │   ♠   │  │   ♥   │",
      "│     5 │  │     K │  │     3 │               │     2 │  │     A │  │     4 │",
      "╘═══════╛  ╘═══════╛  ╘═══════╛               ╘═══════╛  ╘═══════╛  ╘═══════╛",
      "",
      "",
      "'Do you want to play again, yes?'",
      "",
  };
  for (int r = 13; r <= 24; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(trimmed_row(again[0], r), at_again[r - 13]);
  }

  // The farewell's two line ends on row 24 scroll everything up by two.
  EXPECT_EQ(trimmed_row(1), "caller line 15");
  EXPECT_EQ(trimmed_row(10), "caller line 24");
  // What stood on rows 13 to 22 at the last question is now on 11 to 20, so at_again is read from
  // its start again: row 11 holds its entry 0, the credit line.
  for (int r = 11; r <= 20; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(trimmed_row(r), at_again[r - 11]);
  }
  EXPECT_EQ(trimmed_row(21), kThanks);
  EXPECT_EQ(trimmed_row(22), kWaddles);
  EXPECT_EQ(trimmed_row(23), "");
  EXPECT_EQ(trimmed_row(24), "");
  EXPECT_EQ(zan::screen().cursor_row(), 24);
  EXPECT_EQ(zan::screen().cursor_col(), 1);
  EXPECT_EQ(zan::screen().view_top(), 1);
  EXPECT_EQ(zan::screen().view_bottom(), 24);
  // Row 25 lies outside the scrolling area of rows 1 to 24, and the game must write nothing there,
  // not even blanks.
  for (int col = 1; col <= 80; ++col) EXPECT_FALSE(zan::screen().at(25, col).known) << col;
}

TEST_F(BaccGame, StakeDialogue) {
  for (const StakeLine& c : stake_lines()) {
    SCOPED_TRACE(c.what);
    // This local console takes the place of the fixture's for one case, with fresh snapshots,
    // pauses and keys.
    zan::test::RecordingConsole& console = zan::test::record_pauses();
    CardScript script;
    script.queue(kLosingDeal);
    console.keys().keep_snapshots(true);
    console.keys().type(c.line + "\r");
    // The keys after the line depend on its outcome. A refusal brings the question back, and a
    // bare Enter leaves. An accepted stake needs two refusals, of the third card and of another
    // game. A line that leaves by itself needs none.
    if (c.refusal != nullptr) {
      console.keys().type("\r");  // then leave
    } else if (c.stake > 0) {
      console.keys().type("nn");
    }
    float credit = c.credit;
    zan::BACC(credit);
    EXPECT_EQ(console.keys().keys_left(), 0u);

    int asked = 0;
    bool was_at_prompt = false;
    bool card_question = false;
    for (const auto& s : console.keys().snapshots()) {
      // A question asked is the row turning to the prompt: a blank typed first leaves it so.
      const bool at_prompt = trimmed_row(s, 23) == kStakePrompt;
      // Counting the change to the prompt, rather than each read that shows it, keeps one question
      // from counting twice.
      if (at_prompt && !was_at_prompt) ++asked;
      was_at_prompt = at_prompt;
      if (trimmed_row(s, 23) == kCardPrompt) {
        card_question = true;
        // The stake is shown as a whole number behind the label as soon as it is accepted, before
        // the third card is offered.
        EXPECT_EQ(trimmed_row(s, 15),
                  "Your hand,  BET: " + std::to_string(static_cast<int>(c.stake)));
      }
    }
    bool refused = false;
    for (const auto& s : console.pauses()) {
      if (c.refusal == nullptr || trimmed_row(s, 23) != c.refusal) continue;
      refused = true;
      const int len = static_cast<int>(std::string(c.refusal).size());
      // Some refusals end their line, which puts the cursor at the start of row 24; the others
      // leave it in the column after their last character.
      EXPECT_EQ(s.cursor_row(), c.refusal_ends_line ? 24 : 23);
      EXPECT_EQ(s.cursor_col(), c.refusal_ends_line ? 1 : len + 1);
    }
    if (c.refusal != nullptr) {
      EXPECT_TRUE(refused);
      EXPECT_EQ(asked, 2) << "the question comes again";
    } else {
      EXPECT_EQ(asked, 1);
    }
    // A line without an accepted bet carries stake 0 in the table: the card question must not
    // appear, and the credit below must come back unchanged.
    EXPECT_EQ(card_question, c.stake > 0);
    EXPECT_EQ(credit, c.credit - c.stake) << "the losing deal costs the stake";
    EXPECT_EQ(trimmed_row(21), kThanks);
    EXPECT_EQ(trimmed_row(22), kWaddles);
  }
}

TEST_F(BaccGame, CreditArithmetic) {
  struct Case {
    const char* what;
    std::initializer_list<int> deal;
    float after;
    const char* result;
  };
  const Case cases[] = {
      {"won", kWinningDeal, 600, "You reveal your cards...YOU WIN!"},
      {"lost", kLosingDeal, 400, "You reveal your cards...YOU LOSE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zan::test::RecordingConsole& console = zan::test::record_pauses();
    CardScript script;
    script.queue(c.deal);
    float credit = 500;
    std::vector<std::string> credit_lines;
    std::vector<float> credit_values;
    // The callback runs inside BACC at each key read and looks at the caller's variable directly.
    // That is how the test sees the credit drop to 400 while the screen still says 500.
    console.keys().on_read([&](const zan::Screen& s, int) {
      const std::string message = trimmed_row(s, 23);
      if (message == kCardPrompt || message == kAgainPrompt) {
        credit_lines.push_back(trimmed_row(s, 13));
        credit_values.push_back(credit);
      }
    });
    console.keys().type("100\rnn");
    zan::BACC(credit);
    EXPECT_EQ(credit, c.after);
    ASSERT_EQ(credit_lines.size(), 2u);
    EXPECT_EQ(credit_lines[0], "CREDIT: 500") << "the line keeps the old credit in the game";
    EXPECT_EQ(credit_values[0], 400) << "the stake is taken when it is accepted";
    // NUMBER_TEXT puts a blank in the sign's place; it is cut off here because the expected label
    // already ends in one.
    EXPECT_EQ(credit_lines[1], "CREDIT: " + zan::NUMBER_TEXT(static_cast<int>(c.after)).substr(1));
    // Both results are 32 characters long, 24 for the opening and 8 for the verdict, so the cut
    // drops nothing but the rest of the untrimmed row.
    EXPECT_EQ(console.pauses().back().row_text(23).substr(0, 32), std::string(c.result));
  }
}

TEST_F(BaccGame, EqualTotalsLose) {
  // Player 5 and king (5), Banker 5 and 10 (5, stands against 100).
  script_.queue({5, 13, 2, 18, 23, 3});
  // The first n declines the third card, which keeps the player at 5; the second ends the session.
  keys().type("100\rnn");
  float credit = 1000;
  zan::BACC(credit);
  EXPECT_EQ(credit, 900);
  EXPECT_TRUE(paused_on("You reveal your cards...YOU LOSE"));
}

TEST_F(BaccGame, NoSearchWhenTheBankerStands) {
  // A 9 would set off the search if the Banker drew, so this deal shows that his own decision
  // comes first.
  script_.queue(kWinningDeal);  // the player holds 9, the Banker 7
  // At 250 he draws up to 6, so his 7 stands even under the wider rule.
  keys().type("250\rnn");
  float credit = 1000;
  zan::BACC(credit);
  EXPECT_EQ(script_.draws(), 6);
  EXPECT_FALSE(paused_on("The Banker draws another card..."));
  const auto again = stops(kAgainPrompt);
  ASSERT_EQ(again.size(), 1u);
  for (int r = 16; r <= 20; ++r) {
    for (int col = 69; col <= 77; ++col) {
      // The code is compared with a blank, not just trimmed away, over the nine columns where his
      // third card would go. That card has been dealt, but it stays face down.
      EXPECT_EQ(again[0].at(r, col).code, ' ') << "the Banker's third card is never shown";
    }
  }
  EXPECT_EQ(credit, 1250);
}

TEST_F(BaccGame, OnlyYMeansYes) {
  struct Case {
    const char* what;
    zan::Key key;
    bool yes;
  };
  const Case cases[] = {
      {"Y", {zan::KeyKind::Char, 'Y'}, true},  {"y", {zan::KeyKind::Char, 'y'}, true},
      {"N", {zan::KeyKind::Char, 'N'}, false}, {"n", {zan::KeyKind::Char, 'n'}, false},
      {"j", {zan::KeyKind::Char, 'j'}, false}, {"blank", {zan::KeyKind::Char, ' '}, false},
      {"Enter", zan::Key::enter(), false},     {"Esc", zan::Key::escape(), false},
      {"an arrow", zan::Key::silent(), false}, {"F5 without a text", zan::Key::function(5), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // At the card question: with the third card 9 the player's 0 becomes 9 and beats 7.
    {
      zan::test::RecordingConsole& console = zan::test::record_pauses();
      CardScript script;
      // The player holds 10 and king, so 0, and the Banker 7 and king, so 7. A yes turns 0 into 9
      // and wins, a no loses with 0, and the credit alone tells which way the key was taken.
      script.queue({10, 13, 9, 33, 39, 3});
      console.keys().keep_snapshots(true);
      console.keys().type("100\r");
      console.keys().press(c.key);
      console.keys().type("n");
      float credit = 1000;
      zan::BACC(credit);
      EXPECT_EQ(credit, c.yes ? 1100 : 900);
      EXPECT_EQ(trimmed_row(13).substr(0, 20), "Your hand,  BET: 100");  // scrolled up by two
      // A third frame at the start of the row shows that the card was really drawn. The table's
      // top edge was on row 16 and is on row 14 after the farewell.
      EXPECT_EQ(trimmed_row(14).find("╒═══════╕  ╒═══════╕  ╒═══════╕") == 0, c.yes);
    }
    // At the play-again question: yes deals a second game, whose empty stake then leaves.
    {
      zan::test::RecordingConsole& console = zan::test::record_pauses();
      CardScript script;
      script.queue(kLosingDeal);
      console.keys().type("100\rn");
      console.keys().press(c.key);
      // After a yes the second game waits for a stake, so one more Enter is needed to leave; after
      // any other key it would remain unread.
      if (c.yes) console.keys().type("\r");
      float credit = 1000;
      zan::BACC(credit);
      EXPECT_EQ(console.keys().keys_left(), 0u);
      EXPECT_EQ(credit, 900);
      // The second deal takes six more cards although its stake is never placed, because the cards
      // are dealt before the question.
      EXPECT_EQ(script.draws(), c.yes ? 12 : 6);
      EXPECT_EQ(trimmed_row(21), kThanks);
    }
  }
}

TEST_F(BaccGame, TheDeckIsShuffledForGamesOneSixAndEleven) {
  // Each deal tries the cards from 1 upward, so a deal shows which cards are still free.
  std::vector<std::string> deal_messages;
  std::vector<std::string> first_cards;
  keys().on_read([&](const zan::Screen& s, int) {
    const std::string message = trimmed_row(s, 23);
    if (message == kStakePrompt) {
      // At the stake question the latest pause is the one of the deal, so its message tells a
      // shuffled deal from a grinning one.
      deal_messages.push_back(trimmed_row(console_.pauses().back(), 23));
      first_cards.push_back(trimmed_row(s, 17));
    } else if (message == kAgainPrompt) {
      // Once the queue is empty the script offers cards from 1 upward. Starting over after each
      // game makes the deal run into the flags again, so its first card is the lowest one still
      // free.
      script_.restart_scan();
    }
  });
  // Each round stakes 50, declines the third card and plays on; the eleventh declines both.
  for (int game = 1; game <= 11; ++game) keys().type(game < 11 ? "50\rny" : "50\rnn");
  // Eleven lost stakes would cost 550 at most, so the credit cannot fall below the limit and end
  // the run early.
  float credit = 10000;
  zan::BACC(credit);
  EXPECT_EQ(keys().keys_left(), 0u);

  const std::string shuffles = "The Banker shuffles his cards...and deals.";
  const std::string grins = "The Banker grins...and deals.";
  const char* by_place_in_deck[] = {
      "│ A     │  │ 2     │",  // cards 1 and 2
      "│ 7     │  │ 8     │",  // 7 and 8: 1-6 are dealt
      "│ K     │  │ A     │",  // 13 and 14
      "│ 6     │  │ 7     │",  // 19 and 20
      "│ Q     │  │ K     │",  // 25 and 26
  };
  ASSERT_EQ(deal_messages.size(), 11u);
  ASSERT_EQ(first_cards.size(), 11u);
  for (int game = 1; game <= 11; ++game) {
    SCOPED_TRACE(game);
    // Five games use one deck: games 1, 6 and 11 get place 0 and a shuffle, game 8 gets 7 % 5 = 2
    // and starts on cards 13 and 14. Five deals flag 30 of the 52 cards, which leaves free ones
    // for every draw.
    const int place = (game - 1) % 5;
    EXPECT_EQ(deal_messages[static_cast<std::size_t>(game - 1)], place == 0 ? shuffles : grins);
    EXPECT_EQ(first_cards[static_cast<std::size_t>(game - 1)], by_place_in_deck[place]);
  }
}

TEST_F(BaccGame, AGrinningDealWaitsTwoShortPauses) {
  script_.queue(kLosingDeal);
  // The y starts a second game, which deals and then gets an empty stake, so the list ends with
  // that deal.
  keys().type("100\rny\r");
  float credit = 1000;
  zan::BACC(credit);
  const auto messages = paused_messages();
  // One pause for the shuffling deal, one for the result and two for the grinning deal. The Banker
  // adds none, since he stands on this deal.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0], "The Banker shuffles his cards...and deals.");
  EXPECT_EQ(messages[1], "You reveal your cards...YOU LOSE");
  EXPECT_EQ(messages[2], "The Banker grins...and deals.");
  EXPECT_EQ(messages[3], "The Banker grins...and deals.");
}

TEST_F(BaccGame, PausesLastTheirStepsOfThePauseStep) {
  // The step must be set before the game runs, because the lengths are worked out from it: a short
  // pause is 2200 steps, here 6600 microseconds, and a long one 12000 steps, here 36000.
  zan::set_pause_step_us(3);
  script_.queue(kLosingDeal);
  keys().type("100\rny\r");
  float credit = 1000;
  zan::BACC(credit);
  // The shuffling deal waits one short pause, the result a long one, a grinning deal two short.
  const std::vector<long long> expected = {3 * 2200, 3 * 12000, 3 * 2200, 3 * 2200};
  EXPECT_EQ(console_.pause_lengths_us(), expected);
}

TEST_F(BaccGame, TheNextGameStartsOnAClearedTable) {
  script_.queue(kLosingDeal);
  // The second deal follows the first in the queue, so both games are fixed from the start.
  script_.queue(kWinningDeal);
  keys().type("100\rny\r");
  float credit = 1000;
  zan::BACC(credit);
  // The first pause of the second game, while it deals.
  ASSERT_GE(console_.pauses().size(), 3u);
  // Pause 0 is the first deal and pause 1 its result, so 2 is the first pause of the next deal.
  const zan::Screen& dealing = console_.pauses()[2];
  ASSERT_EQ(trimmed_row(dealing, 23), "The Banker grins...and deals.");
  EXPECT_EQ(trimmed_row(dealing, 13), "CREDIT: 900");
  // Row 15 lies above the cleared rows, so the old stake and the Banker's label stay up until the
  // new hand is shown and its label wipes them.
  EXPECT_EQ(trimmed_row(dealing, 15), "Your hand,  BET: 100                          Banker:");
  for (int r = 16; r <= 22; ++r) EXPECT_EQ(trimmed_row(dealing, r), "") << r;
}

TEST_F(BaccGame, CalledBrokeItScrollsShowsTheCreditAndLeaves) {
  zan::test::fill_caller_screen();
  // One below the smallest credit that can still play: there must be no deal and no question, just
  // the way out.
  float credit = 49;
  zan::BACC(credit);
  EXPECT_EQ(credit, 49);
  EXPECT_EQ(script_.draws(), 0);
  EXPECT_EQ(keys().reads(), 0);
  // The screen first moves up by 12 rows, as in a full game, and the farewell's two line ends move
  // it by two more. So the credit line goes from row 13 to 11, and 14 caller lines in all are gone
  // from the top.
  const char* golden[] = {
      "caller line 15",
      "caller line 16",
      "caller line 17",
      "caller line 18",
      "caller line 19",
      "caller line 20",
      "caller line 21",
      "caller line 22",
      "caller line 23",
      "caller line 24",
      "CREDIT: 49",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "'O dear...you're broke.'",
      "The Banker takes his cards and waddles out.",
      "",
      "",
  };
  for (int r = 1; r <= 24; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(trimmed_row(r), golden[r - 1]);
  }
  EXPECT_EQ(zan::screen().cursor_row(), 24);
  EXPECT_EQ(zan::screen().cursor_col(), 1);
}

TEST_F(BaccGame, ALossBelowTheLimitEndsTheNextGameBroke) {
  script_.queue(kLosingDeal);
  // The stake of 60 leaves 40, below the limit. The y is still accepted, but the new game checks
  // the credit before it deals, so no further key is read.
  keys().type("60\rny");
  float credit = 100;
  zan::BACC(credit);
  EXPECT_EQ(credit, 40);
  EXPECT_EQ(script_.draws(), 6) << "no second deal";
  EXPECT_EQ(keys().keys_left(), 0u);
  EXPECT_EQ(trimmed_row(21), "'O dear...you're broke.'");
  EXPECT_EQ(trimmed_row(22), kWaddles);
  // The credit line has been brought up to 40 before the farewell, and stands on row 11 after the
  // two scrolls.
  EXPECT_EQ(trimmed_row(11), "CREDIT: 40");
}

TEST_F(BaccGame, EachCallStartsAFreshDeck) {
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE(call);
    // The scan starts over so that the second call tries card 1 first; if the first call's flags
    // were still set, cards 1 to 12 would be refused and the hand would start at 13.
    script_.restart_scan();
    keys().type("50\rny\r");
    float credit = 1000;
    zan::BACC(credit);
  }
  // Each call: a shuffled deal of cards 1-6, then a grinning one of 7-12.
  const auto asked = stops(kStakePrompt);
  // Two stake questions per call, the second answered with an empty line that leaves.
  ASSERT_EQ(asked.size(), 4u);
  const char* first_cards[] = {"│ A     │  │ 2     │", "│ 7     │  │ 8     │",
                               "│ A     │  │ 2     │", "│ 7     │  │ 8     │"};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(trimmed_row(asked[i], 17), first_cards[i]);
  }
  const auto messages = paused_messages();
  int shuffles = 0;
  // The comparison adds 1 for each match and 0 otherwise.
  for (const auto& m : messages) shuffles += m == "The Banker shuffles his cards...and deals.";
  // One shuffle per call: the count of games starts again each time. Had it carried on, the second
  // call would open as game 3 of the deck and grin.
  EXPECT_EQ(shuffles, 2);
}

}  // namespace
