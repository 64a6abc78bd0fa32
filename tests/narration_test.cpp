// The narration the routines give: what the card table says as it draws, never a card it has
// not shown, and the service that keeps the lines for the console's waits.
#include "support/narration.h"

#include <gtest/gtest.h>

#include <string>

#include "bacc/bacc.h"
#include "support/cards.h"
#include "test_hooks.h"
#include "zan/narration.h"
#include "zan/runtime.h"

namespace {

using zan::test::CardScript;
using zan::test::NarrationTaker;

TEST(Narration, AGameWithoutAThirdCardSaysNoneOfTheThirdCardsDealt) {
  zan::HeadlessConsole& keys = zan::reset_for_test();
  NarrationTaker taker(keys);
  CardScript script;
  // Player 9 of hearts and king of diamonds (9), the 2 of hearts dealt third; the Banker 7 and
  // king of clubs (7, stands), the 3 of hearts dealt third. Neither third card is shown.
  script.queue({9, 26, 2, 33, 39, 3});
  keys.type("100\rn");
  keys.type("n");
  float credit = 1000;
  zan::BACC(credit);

  const std::string transcript = taker.done();
  EXPECT_EQ(transcript,
            "Credit: 1000.\n"
            "The Banker shuffles his cards...and deals.\n"
            "Your cards: 9 of hearts, king of diamonds, total 9.\n"
            "'How much do you wish to bet?' \n"
            "\n"
            "Your bet: 100.\n"
            "'Another card, Yes or No?'\n"
            "\n"
            "The Banker's cards: 7 of clubs, king of clubs, total 7.\n"
            "You win 100; credit 1100.\n"
            "'Do you want to play again, yes?'\n"
            "\n"
            "'Thank you for playing,' says the Banker.\n"
            "The Banker takes his cards and waddles out.\n");
  EXPECT_EQ(transcript.find("2 of hearts"), std::string::npos);
  EXPECT_EQ(transcript.find("3 of hearts"), std::string::npos);
  EXPECT_EQ(transcript.find("third"), std::string::npos);
}

// Each third card is said when it is drawn on the table, with the new total; the card the
// Banker's hidden search tried and did not take is never said.
TEST(Narration, ThirdCardsAreSaidAsTheyAreShown) {
  zan::HeadlessConsole& keys = zan::reset_for_test();
  NarrationTaker taker(keys);
  CardScript script;
  // Player 5 of hearts, king of spades, third 3 of diamonds (8); the Banker's 2 of clubs and ace
  // of spades (3) draw; the search tries the 9 of diamonds (worse) and the dealt 4 of hearts
  // stays: 8 beats 7.
  script.queue({5, 52, 16, 28, 40, 4, 22});
  keys.type("100\ry");
  keys.type("n");
  float credit = 1000;
  zan::BACC(credit);

  const std::string transcript = taker.done();
  EXPECT_EQ(transcript,
            "Credit: 1000.\n"
            "The Banker shuffles his cards...and deals.\n"
            "Your cards: 5 of hearts, king of spades, total 5.\n"
            "'How much do you wish to bet?' \n"
            "\n"
            "Your bet: 100.\n"
            "'Another card, Yes or No?'\n"
            "\n"
            "Your third card: 3 of diamonds, total 8.\n"
            "The Banker's cards: 2 of clubs, ace of spades, total 3.\n"
            "The Banker draws another card...\n"
            "The Banker's third card: 4 of hearts, total 7.\n"
            "You win 100; credit 1100.\n"
            "'Do you want to play again, yes?'\n"
            "\n"
            "'Thank you for playing,' says the Banker.\n"
            "The Banker takes his cards and waddles out.\n");
  EXPECT_EQ(transcript.find("9 of diamonds"), std::string::npos);
}

// The results in words: a loss, equal totals (which lose), and a refused stake asked again.
TEST(Narration, LossesTiesAndRefusedStakes) {
  struct Case {
    const char* what;
    std::initializer_list<int> deal;
    const char* keys;
    const char* said;  // a line the transcript holds
  };
  const Case cases[] = {
      // Player 10 and king (0) against the Banker's 7 of clubs and king of clubs (7).
      {"a loss", {10, 13, 2, 33, 39, 3}, "100\rnn", "You lose 100; credit 900."},
      // Player 7 of hearts and king of diamonds (7) against the Banker's 7 and king of clubs.
      {"equal totals",
       {7, 26, 2, 33, 39, 3},
       "100\rnn",
       "Equal totals go to the Banker: you lose 100; credit 900."},
      {"a stake too high", {9, 26, 2, 33, 39, 3}, "300\r0\r", "'Maximum stake, 250.'"},
      {"a stake too low", {9, 26, 2, 33, 39, 3}, "20\r0\r", "'Minimum stake, 50.'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zan::HeadlessConsole& keys = zan::reset_for_test();
    NarrationTaker taker(keys);
    CardScript script;
    script.queue(c.deal);
    keys.type(c.keys);
    float credit = 1000;
    zan::BACC(credit);
    const std::string transcript = taker.done();
    EXPECT_NE(transcript.find(std::string("\n") + c.said + "\n"), std::string::npos) << transcript;
  }
}

// A refused stake's message comes with the question asked again after it, in one wait.
TEST(Narration, ARefusalIsSaidWithTheQuestionAskedAgain) {
  zan::HeadlessConsole& keys = zan::reset_for_test();
  NarrationTaker taker(keys);
  CardScript script;
  script.queue({9, 26, 2, 33, 39, 3});
  keys.type("300\r0\r");
  float credit = 1000;
  zan::BACC(credit);
  const std::string transcript = taker.done();
  EXPECT_NE(transcript.find("\n\n'Maximum stake, 250.'\n'How much do you wish to bet?' \n\n"),
            std::string::npos)
      << transcript;
}

TEST(Narration, OffByDefaultAndThenNothingIsKept) {
  zan::HeadlessConsole& keys = zan::reset_for_test();
  EXPECT_FALSE(zan::narration());
  keys.type("0\r");
  float credit = 1000;
  zan::BACC(credit);
  const zan::Narration said = zan::take_narration();
  EXPECT_FALSE(said.says_something());
  EXPECT_TRUE(said.lines.empty());
  // The question is still known, for a recording's markers, until something else is shown.
  zan::narrate_question("'How much do you wish to bet?' ");
  EXPECT_EQ(zan::current_question(), "'How much do you wish to bet?' ");
  zan::narrate("Your bet: 100.");
  EXPECT_EQ(zan::current_question(), "");
}

// The service itself: each line and question given once, a question asked before a line is
// over once the line is said, and the line being typed as READ_LINE echoes it.
TEST(Narration, EachLineAndQuestionIsGivenOnce) {
  zan::HeadlessConsole& keys = zan::reset_for_test();
  zan::set_narration(true);
  zan::narrate("first");
  zan::narrate_question("asked before a line");
  zan::narrate("second");
  zan::Narration said = zan::take_narration();
  EXPECT_EQ(said.lines, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(said.question, "");

  zan::narrate_question("Which key? ");
  said = zan::take_narration();
  EXPECT_TRUE(said.lines.empty());
  EXPECT_EQ(said.question, "Which key? ");
  EXPECT_FALSE(zan::take_narration().says_something());
  EXPECT_EQ(zan::current_question(), "Which key? ");

  std::vector<std::pair<bool, std::string>> typed;
  keys.on_read([&](const zan::Screen&, int) {
    const zan::Narration now = zan::take_narration();
    typed.emplace_back(now.line, now.typed);
  });
  keys.type("ab\bc\r");
  EXPECT_EQ(zan::READ_LINE(), "ac");
  const std::vector<std::pair<bool, std::string>> expected = {
      {true, ""}, {true, "a"}, {true, "ab"}, {true, "a"}, {true, "ac"}};
  EXPECT_EQ(typed, expected);
  EXPECT_FALSE(zan::take_narration().line);
}

}  // namespace

namespace {

// A hand whose slots were never dealt (card 0) is said by number, not looked up in the names.
TEST(Narration, ACardNumberOutsideTheDeckIsSaidAsItsNumber) {
  zan::HeadlessConsole& keys = zan::reset_for_test();
  NarrationTaker taker(keys);
  float credit = 0;
  zan::bacc::Table t(credit);
  zan::bacc::SHOW_PLAYER_PAIR(t);
  EXPECT_EQ(taker.done(), "Your cards: card 0, card 0, total 0.\n");
  EXPECT_EQ(zan::bacc::card_words(52), "king of spades");
  EXPECT_EQ(zan::bacc::card_words(1), "ace of hearts");
  EXPECT_EQ(zan::bacc::card_words(53), "card 53");
}

}  // namespace
