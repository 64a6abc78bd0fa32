// The card table's deck: card properties, hand totals, the house rule, the deal and the
// Banker's hidden search for a better third card.
#include <gtest/gtest.h>

#include <set>

#include "bacc/bacc.h"
#include "support/banker.h"
#include "support/cards.h"
#include "support/recording_console.h"
#include "support/screen_text.h"
#include "test_hooks.h"

namespace {

using namespace zan::bacc;
using zan::test::CardScript;
using zan::test::trimmed_row;

// Four suits of thirteen run through the numbers 1 to 52, so with whole-number division the suit
// is (card - 1) / 13 + 1 and the rank (card - 1) % 13 + 1. Card 27 gives 26 / 13 + 1 = 3 and 26 %
// 13 + 1 = 1, the ace of suit 3. Ranks 10 to 13 are all worth 10.
TEST(BaccCards, SuitRankAndValue) {
  struct Case {
    int card, suit, rank, value;
  };
  // The rows sit on the edges where an off-by-one would show: the first and last card of a suit,
  // and ranks 9, 10 and 11, where the value stops following the rank.
  const Case cases[] = {
      {1, 1, 1, 1},  {9, 1, 9, 9},    {10, 1, 10, 10}, {11, 1, 11, 10}, {13, 1, 13, 10},
      {14, 2, 1, 1}, {26, 2, 13, 10}, {27, 3, 1, 1},   {35, 3, 9, 9},   {39, 3, 13, 10},
      {40, 4, 1, 1}, {49, 4, 10, 10}, {51, 4, 12, 10}, {52, 4, 13, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card);
    const auto card = static_cast<std::int16_t>(c.card);
    EXPECT_EQ(CARD_SUIT(card), c.suit);
    EXPECT_EQ(CARD_RANK(card), c.rank);
    EXPECT_EQ(CARD_VALUE(card), c.value);
  }
}

// The total is the sum of the card values modulo 10, taken over the first count slots. Cards 4, 18
// and 35 are worth 4, 5 and 9: three cards give 18, so 8, and two give 9.
TEST(BaccCards, HandTotalsCountTheFirstCardsModuloTen) {
  struct Case {
    const char* what;
    std::int16_t cards[3];
    int count;
    int total;
  };
  const Case cases[] = {
      {"ace and 2", {1, 2, 0}, 2, 3},
      {"5 and king", {5, 13, 0}, 2, 5},
      {"9 and 9", {9, 22, 0}, 2, 8},
      {"10 and jack", {10, 24, 0}, 2, 0},
      {"4, 5 and a third 9", {4, 18, 35}, 3, 8},
      {"4 and 5, third not counted", {4, 18, 35}, 2, 9},
      {"queen, king and 10", {12, 26, 49}, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    float credit = 0;
    Table t(credit);
    // Slots count from 1 while the array counts from 0. Both hands get the same cards, so a total
    // that read the wrong side's slots would go unnoticed here; the two-card rows leave 0 in slot
    // 3, which must not be counted.
    for (int slot = 1; slot <= 3; ++slot) {
      t.HAND(kBanker, slot) = c.cards[slot - 1];
      t.HAND(kPlayer, slot) = c.cards[slot - 1];
    }
    EXPECT_EQ(HAND_TOTAL(t, kPlayer, c.count), c.total);
    EXPECT_EQ(HAND_TOTAL(t, kBanker, c.count), c.total);
  }
}

TEST(BaccRules, HouseRuleAgainstStakes150And151) {
  //                    totals 0     1     2     3     4     5      6      7      8      9
  const bool at150[] = {true, true, true, true, true, false, false, false, false, false};
  // Above a stake of 150 the Banker also draws on 5 and 6, so he stands from 7 instead of from 5.
  const bool at151[] = {true, true, true, true, true, true, true, false, false, false};
  for (int total = 0; total <= 9; ++total) {
    SCOPED_TRACE(total);
    EXPECT_EQ(BANKER_MUST_DRAW(total, 150), at150[total]);
    EXPECT_EQ(BANKER_MUST_DRAW(total, 151), at151[total]);
    // The stakes 50 and 250 show that the rule depends on which side of the step a stake lies, not
    // on the exact values 150 and 151.
    EXPECT_EQ(BANKER_MUST_DRAW(total, 50), at150[total]);
    EXPECT_EQ(BANKER_MUST_DRAW(total, 250), at151[total]);
  }
}

TEST(BaccRules, OnlyAHigherPlayerTotalWins) {
  EXPECT_TRUE(PLAYER_WINS(8, 7));
  EXPECT_TRUE(PLAYER_WINS(1, 0));
  // Equal totals are no win for the player, so a tie costs him the stake just as a lower total
  // does.
  EXPECT_FALSE(PLAYER_WINS(5, 5));
  EXPECT_FALSE(PLAYER_WINS(0, 0));
  EXPECT_FALSE(PLAYER_WINS(9, 9));
  EXPECT_FALSE(PLAYER_WINS(3, 4));
}

TEST(BaccDeck, DealsSixFreeCardsInOrderAndFlagsThem) {
  zan::reset_for_test();
  CardScript script;
  float credit = 0;
  Table t(credit);
  t.DEALT(7) = 1;  // dealt in an earlier game of this deck
  // 7 is taken and 3 comes twice: both draws are tried again.
  script.queue({3, 7, 52, 3, 14, 1, 40, 27});
  DEAL_HANDS(t);
  // Refused numbers count as draws too: eight are taken to fill six slots. The 7 fails on its old
  // flag and the second 3 on the flag set a moment earlier, so each card has to be flagged before
  // the next is drawn.
  EXPECT_EQ(script.draws(), 8);
  const std::int16_t expected[] = {3, 52, 14, 1, 40, 27};
  EXPECT_EQ(t.HAND.cards.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.HAND.cards[static_cast<std::size_t>(i)], expected[i]);
  }
  std::set<int> flagged;
  for (int card = 1; card <= kCards; ++card) {
    // The 7 is still among the flags although it is in neither hand: dealing adds flags and clears
    // none, which is how the used cards pile up over the games of one deck.
    if (t.DEALT(card) != 0) flagged.insert(card);
  }
  EXPECT_EQ(flagged, (std::set<int>{1, 3, 7, 14, 27, 40, 52}));

  SHUFFLE_DECK(t);
  for (int card = 1; card <= kCards; ++card) EXPECT_EQ(t.DEALT(card), 0) << card;
  EXPECT_EQ(t.HAND(kPlayer, 1), 3) << "the shuffle leaves the hands alone";
}

TEST(BaccDeck, EveryRandomNumberGivesACardOfTheDeck) {
  zan::reset_for_test();
  float credit = 0;
  Table t(credit);
  const std::uint32_t extremes[] = {0u, 1u, 0x7FFFFFu, 0xFFFFFEu, 0xFFFFFFu};
  for (std::uint32_t bits : extremes) {
    SCOPED_TRACE(bits);
    zan::set_random_bits([bits] { return bits; });
    // The same table serves all these draws while the source repeats one number. The call must
    // therefore leave its card unflagged, or the next draw of that number would be refused again
    // and again without end; flagging is left to the caller.
    const int card = DRAW_FREE_CARD(t);
    EXPECT_GE(card, 1);
    EXPECT_LE(card, kCards);
  }
  zan::set_random_bits([] { return 0xFFFFFFu; });
  // The largest number must land on the last card; scaling that rounded up would give 53, outside
  // the flags.
  EXPECT_EQ(DRAW_FREE_CARD(t), 52);
  zan::set_random_bits({});
}

// The Banker holds 2 and ace (3); his dealt third card is slot 3.
struct SearchCase {
  const char* what;
  int dealt_third;
  int candidate;
  // What slot 3 of the Banker's hand holds after the search: either the dealt card or the
  // candidate.
  int shown;
};

// Both thirds are judged by the total they make with the Banker's 3, modulo 10, and not by their
// own value. A 7 is worth more than a 5, yet 3+7=0 loses to 3+5=8.
TEST(BaccSearch, ACandidateReplacesTheDealtCardOnlyWhenStrictlyBetter) {
  const SearchCase cases[] = {
      {"better: 3+4=7 against 3+2=5", 2, 4, 4},
      {"tie: a 2 of another suit keeps the dealt 2", 2, 15, 2},
      {"worse: 3+1=4 against 3+2=5", 2, 1, 2},
      {"a king adds nothing: 3 against 3+2=5", 2, 13, 2},
      {"wrapping: 3+7=0 against 3+5=8", 5, 7, 5},
      {"wrapping: 3+6=9 against 3+7=0", 7, 6, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zan::reset_for_test();
    CardScript script;
    float credit = 0;
    Table t(credit);
    // The first three places are the player's slots, the last three the Banker's. Cards 28 and 40
    // are a 2 and an ace, so his pair stands at 3.
    const std::int16_t hand[] = {10, 11, 12, 28, 40, static_cast<std::int16_t>(c.dealt_third)};
    for (int i = 0; i < 6; ++i) {
      t.HAND.cards[static_cast<std::size_t>(i)] = hand[i];
      // The hand is set without a deal, so its cards must be flagged by hand for the search to
      // treat them as taken.
      t.DEALT(hand[i]) = 1;
    }
    t.BANKER_TOTAL = HAND_TOTAL(t, kBanker, 2);
    ASSERT_EQ(t.BANKER_TOTAL, 3);
    script.queue({c.candidate});
    SEEK_BETTER_THIRD(t);
    EXPECT_EQ(script.draws(), 1) << "exactly one candidate";
    EXPECT_EQ(t.HAND(kBanker, 3), c.shown);
    // Even a candidate that is shown is not marked as dealt, so it stays drawable for the next
    // games of the same deck, while the card it replaced stays out until the shuffle.
    EXPECT_EQ(t.DEALT(c.candidate), 0) << "the candidate's flag stays clear";
    EXPECT_EQ(t.DEALT(c.dealt_third), 1) << "the dealt card stays flagged";
    EXPECT_EQ(t.BANKER_TOTAL, 3) << "the search changes no total";
  }
}

TEST(BaccSearch, TheCandidateIsNeverACardOfTheGame) {
  zan::reset_for_test();
  CardScript script;
  float credit = 0;
  Table t(credit);
  const std::int16_t hand[] = {10, 11, 12, 28, 40, 2};
  for (int i = 0; i < 6; ++i) {
    t.HAND.cards[static_cast<std::size_t>(i)] = hand[i];
    t.DEALT(hand[i]) = 1;
  }
  t.BANKER_TOTAL = 3;
  script.queue({10, 28, 2, 4});  // the first three are the game's own cards
  // The flags refuse 10, 28 and 2, so the first usable candidate is the 4: 3+4=7 beats 3+2=5 and
  // takes the slot.
  SEEK_BETTER_THIRD(t);
  EXPECT_EQ(script.draws(), 4);
  EXPECT_EQ(t.HAND(kBanker, 3), 4);
}

// BANKER_PLAY searches only when the player holds 8 or 9; the card it shows is then the one
// in slot 3, and the Banker's total takes it.
TEST(BaccSearch, BankerPlaySearchesOnlyAgainstEightOrNine) {
  struct Case {
    int player_total;
    int draws;
    int shown;
    int banker_total;
    const char* third_card_row17;
  };
  // With 8 or 9 against him the Banker tries the queued 4 and ends on 3+4=7. Against 7 or 0 the 4
  // stays in the queue, and the dealt 2 gives 3+2=5.
  const Case cases[] = {
      {9, 1, 4, 7, "│ 4     │"},
      {8, 1, 4, 7, "│ 4     │"},
      {7, 0, 2, 5, "│ 2     │"},
      {0, 0, 2, 5, "│ 2     │"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.player_total);
    zan::test::RecordingConsole& console = zan::test::record_pauses();
    CardScript script;
    float credit = 0;
    Table t(credit);
    const std::int16_t hand[] = {10, 11, 12, 28, 40, 2};
    for (int i = 0; i < 6; ++i) {
      t.HAND.cards[static_cast<std::size_t>(i)] = hand[i];
      t.DEALT(hand[i]) = 1;
    }
    t.PLAYER_TOTAL = static_cast<std::int16_t>(c.player_total);
    t.BANKER_TOTAL = 3;
    script.queue({4});
    BANKER_PLAY(t);
    EXPECT_EQ(script.draws(), c.draws);
    EXPECT_EQ(t.HAND(kBanker, 3), c.shown);
    EXPECT_EQ(t.BANKER_TOTAL, c.banker_total);
    // The offset 68 counts bytes, while the frame characters take several each. It matches column
    // 69 because nothing else has been drawn on this row; a card further left would shift it.
    EXPECT_EQ(trimmed_row(17).substr(68), c.third_card_row17);
    ASSERT_EQ(console.pauses().size(), 2u);
    // The message is up during the short pause, before the card shows.
    EXPECT_EQ(trimmed_row(console.pauses()[0], 23), "The Banker draws another card...");
    // Row 16 holds the top edge of the cards: empty at the first pause, filled at the second, so
    // the card is drawn between the two.
    EXPECT_EQ(trimmed_row(console.pauses()[0], 16), "");
    EXPECT_EQ(trimmed_row(console.pauses()[1], 23), "The Banker draws another card...");
    EXPECT_NE(trimmed_row(console.pauses()[1], 16), "");
  }
}

}  // namespace
