// BACC, the card table: the entry, the game loop with the stake dialogue and the settlement,
// and the two ways out (the thanks, or broke) to the farewell.
#include <string>
#include <string_view>

#include "bacc/bacc.h"
#include "zan/runtime.h"

namespace zan {
namespace bacc {
namespace {

constexpr int kEntryScroll = 12;
constexpr std::string_view kStakeQuestion = "'How much do you wish to bet?' ";
constexpr std::string_view kCardQuestion = "'Another card, Yes or No?'";
constexpr std::string_view kAgainQuestion = "'Do you want to play again, yes?'";

enum class Leaving { WithThanks, Broke };

bool is_yes(const std::string& key) {
  return key == "Y" || key == "y";
}

void enter(Table& t) {
  MOVE_CURSOR(kBottomRow, 1);
  for (int i = 0; i < kEntryScroll; ++i) PRINT_TEXT("", LineEnd::End);
  MOVE_CURSOR(kCreditRow, 1);
  PRINT_TEXT("CREDIT:", LineEnd::Stay);
  PRINT_NUMBER(t.CREDIT, LineEnd::End);
  narrate("Credit: " + spoken_number(t.CREDIT) + ".");
  t.GAMES_SINCE_SHUFFLE = kGamesPerDeck - 1;
}

void deal(Table& t) {
  if (t.GAMES_SINCE_SHUFFLE == kGamesPerDeck) {
    t.GAMES_SINCE_SHUFFLE = 0;
    PRINT_TEXT("The Banker shuffles his cards...", LineEnd::Stay);
    SHUFFLE_DECK(t);
    DEAL_HANDS(t);
    PRINT_TEXT("and deals.", LineEnd::End);
    narrate("The Banker shuffles his cards...and deals.");
    SHORT_PAUSE();
  } else {
    PRINT_TEXT("The Banker grins...", LineEnd::Stay);
    DEAL_HANDS(t);
    PRINT_TEXT("and deals.", LineEnd::End);
    narrate("The Banker grins...and deals.");
    SHORT_PAUSE();
    SHORT_PAUSE();
  }
}

// Asks until a stake is accepted (true) or the player stakes nothing (false). The tests run
// in this order on purpose: a stake above the credit is unaffordable even when it is also above
// the maximum, and a negative one passes the credit test to be refused as below the minimum.
bool take_stake(Table& t) {
  for (;;) {
    CLEAR_MESSAGE_ROW();
    PRINT_TEXT(kStakeQuestion, LineEnd::Stay);
    narrate_question(kStakeQuestion);
    t.BET_TEXT = READ_LINE();
    t.BET = FLOOR(TEXT_VALUE(t.BET_TEXT));
    CLEAR_MESSAGE_ROW();
    if (t.CREDIT - t.BET < 0) {
      PRINT_TEXT("'You can't afford it!'", LineEnd::End);
      narrate("'You can't afford it!'");
      LONG_PAUSE();
      continue;
    }
    if (t.BET == 0) return false;
    if (t.BET > kMaximumStake) {
      PRINT_TEXT("'Maximum stake, 250.'", LineEnd::Stay);
      narrate("'Maximum stake, 250.'");
      LONG_PAUSE();
      continue;
    }
    if (t.BET < kMinimumStake) {
      PRINT_TEXT("'Minimum stake, 50.'", LineEnd::Stay);
      narrate("'Minimum stake, 50.'");
      LONG_PAUSE();
      continue;
    }
    return true;
  }
}

void settle(Table& t) {
  CLEAR_MESSAGE_ROW();
  PRINT_TEXT("You reveal your cards...", LineEnd::Stay);
  const bool won = PLAYER_WINS(t.PLAYER_TOTAL, t.BANKER_TOTAL);
  if (won) {
    PRINT_TEXT("YOU WIN!", LineEnd::Stay);
    t.CREDIT = 2 * t.BET + t.CREDIT;
  } else {
    PRINT_TEXT("YOU LOSE", LineEnd::Stay);
  }
  LONG_PAUSE();
  SHOW_CREDIT(t);
  // Equal totals lose: said, since the two totals alone do not tell it.
  const std::string result = won ? "You win "
                             : t.PLAYER_TOTAL == t.BANKER_TOTAL
                                 ? "Equal totals go to the Banker: you lose "
                                 : "You lose ";
  narrate(result + spoken_number(t.BET) + "; credit " + spoken_number(t.CREDIT) + ".");
}

// Plays games until the player leaves or is broke.
Leaving play_games(Table& t) {
  for (;;) {
    CLEAR_MESSAGE_ROW();
    ++t.GAMES_SINCE_SHUFFLE;
    if (t.CREDIT < kBrokeLimit) {
      PRINT_TEXT("'O dear...you're broke.'", LineEnd::End);
      narrate("'O dear...you're broke.'");
      return Leaving::Broke;
    }
    deal(t);
    SHOW_PLAYER_PAIR(t);
    t.PLAYER_CARD_COUNT = 2;
    if (!take_stake(t)) return Leaving::WithThanks;

    // The credit line keeps the old credit until the settlement rewrites it.
    MOVE_CURSOR(kHandLabelRow, kStakeCol);
    PRINT_NUMBER(t.BET, LineEnd::End);
    narrate("Your bet: " + spoken_number(t.BET) + ".");
    t.CREDIT = t.CREDIT - t.BET;

    CLEAR_MESSAGE_ROW();
    PRINT_TEXT(kCardQuestion, LineEnd::Stay);
    narrate_question(kCardQuestion);
    t.ANSWER_KEY = READ_KEYS(1);
    if (is_yes(t.ANSWER_KEY)) {
      SHOW_PLAYER_THIRD(t);
      t.PLAYER_CARD_COUNT = 3;
    }

    SHOW_BANKER_PAIR(t);
    t.PLAYER_TOTAL = HAND_TOTAL(t, kPlayer, t.PLAYER_CARD_COUNT);
    t.BANKER_TOTAL = HAND_TOTAL(t, kBanker, 2);
    if (BANKER_MUST_DRAW(t.BANKER_TOTAL, t.BET)) BANKER_PLAY(t);
    settle(t);

    CLEAR_MESSAGE_ROW();
    PRINT_TEXT(kAgainQuestion, LineEnd::End);
    narrate_question(kAgainQuestion);
    t.ANSWER_KEY = READ_KEYS(1);
    if (!is_yes(t.ANSWER_KEY)) return Leaving::WithThanks;
    CLEAR_TABLE();
  }
}

// The two lines ended on row 24 scroll the viewport twice: the texts end on rows 21 and 22,
// the cursor at row 24, column 1.
void farewell(Leaving how) {
  if (how == Leaving::WithThanks) {
    CLEAR_MESSAGE_ROW();
    PRINT_TEXT("'Thank you for playing,' says the Banker.", LineEnd::End);
    narrate("'Thank you for playing,' says the Banker.");
  }
  PRINT_TEXT("The Banker takes his cards and waddles out.", LineEnd::End);
  narrate("The Banker takes his cards and waddles out.");
  PRINT_TEXT("", LineEnd::End);
}

}  // namespace
}  // namespace bacc

void BACC(float& credit) {
  bacc::Table table(credit);
  bacc::enter(table);
  bacc::farewell(bacc::play_games(table));
}

}  // namespace zan
