// Ten thousand games of BACC in a row, headless and seeded, with every game checked against the
// cards it showed: the house rule, the settlement, the credit paid, no NaN, and a live heap that
// does not grow with the games played.
#include <gtest/gtest.h>
#include <malloc.h>

#include <array>
#include <bitset>
#include <cmath>
#include <cstddef>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bacc/bacc.h"
#include "support/banker.h"
#include "support/cards.h"
#include "support/recording_console.h"
#include "support/screen_text.h"
#include "test_hooks.h"
#include "zan/runtime.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer run-time's own count; gcc ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using zan::test::kAgainPrompt;
using zan::test::kBroke;
using zan::test::kCardPrompt;
using zan::test::kStakePrompt;
using zan::test::RecordingConsole;
using zan::test::trimmed;
using zan::test::trimmed_row;

const std::string kReveal = "You reveal your cards...";

constexpr int kGames = 10'000;
constexpr int kCardTop = 16;
constexpr int kPlayerCols[] = {1, 12, 23};
constexpr int kBankerCols[] = {47, 58, 69};
constexpr std::uint8_t kTopLeftCorner = 213;

// Bytes of heap in use now, as the allocator in this build counts them.
std::size_t live_heap_bytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

std::string number_shown(float value) {
  std::string text = zan::number_layout(value);
  return trimmed(text);
}

// A broken promise, thrown through BACC so that the game stops at the first one.
struct Broken : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void check(bool holds, const std::string& what) {
  if (!holds) throw Broken(what);
}

// The card whose face is at `col`, read from its rank label and suit symbol; 0 when no face.
int card_at(const zan::Screen& s, int col) {
  if (s.at(kCardTop, col).code != kTopLeftCorner) return 0;
  const char first = static_cast<char>(s.at(kCardTop + 1, col + 1).code);
  const char second = static_cast<char>(s.at(kCardTop + 1, col + 2).code);
  int rank = 0;
  if (first == '1' && second == '0') {
    rank = 10;
  } else if (first == ' ') {
    const std::string ranks = "A23456789_JQK";
    const auto at = ranks.find(second);
    rank = at == std::string::npos || second == '_' ? 0 : static_cast<int>(at) + 1;
  }
  const int suit = s.at(kCardTop + 2, col + 4).code - 2;
  check(rank >= 1 && rank <= 13 && suit >= 1 && suit <= 4,
        "unreadable card face at column " + std::to_string(col));
  check(s.at(kCardTop + 3, col + 5).code == s.at(kCardTop + 1, col + 1).code &&
            s.at(kCardTop + 3, col + 6).code == s.at(kCardTop + 1, col + 2).code,
        "the two rank labels differ at column " + std::to_string(col));
  return (suit - 1) * 13 + rank;
}

int value_of(int card) {
  const int rank = (card - 1) % 13 + 1;
  return rank > 10 ? 10 : rank;
}

// Plays from what the screen shows and checks each game when its play-again question comes.
class Player {
 public:
  Player(RecordingConsole& console, float& credit) : console_(console), credit_(credit) {}

  int games() const { return games_; }
  std::size_t heap_at(int game) const { return game == 1000 ? heap_at_1000_ : heap_at_end_; }
  int wins() const { return wins_; }
  int banker_draws() const { return banker_draws_; }
  // The cards never shown in `slot` of the player's hand (0-2) or the Banker's (3-5).
  std::vector<int> never_dealt(int slot) const {
    std::vector<int> missing;
    for (int card = 1; card <= 52; ++card) {
      if (!dealt_[static_cast<std::size_t>(slot)].test(static_cast<std::size_t>(card))) {
        missing.push_back(card);
      }
    }
    return missing;
  }

  // The result is shown only during a pause.
  void on_pause(const zan::Screen& s) {
    const std::string message = trimmed_row(s, 23);
    if (message.starts_with(kReveal)) last_result_ = message;
  }

  void on_read(const zan::Screen& s) {
    if (console_.keys().keys_left() > 0) return;  // a line is still being typed
    check(std::isfinite(credit_), "credit " + std::to_string(credit_));
    const std::string message = trimmed_row(s, 23);
    if (message == kStakePrompt) {
      stake_prompt(s);
    } else if (message == kCardPrompt) {
      card_prompt(s);
    } else if (message == kAgainPrompt) {
      again_prompt(s);
    } else {
      check(false, "game " + std::to_string(games_ + 1) + ": a key read under \"" + message + "\"");
    }
  }

 private:
  void stake_prompt(const zan::Screen& s) {
    check(!in_game_, "a stake of " + std::to_string(stake_) + " was refused");
    check(trimmed_row(s, 13) == "CREDIT:" + number_shown(credit_),
          "credit line \"" + trimmed_row(s, 13) + "\"");
    before_ = credit_;
    stake_ = std::min(static_cast<int>(credit_), std::uniform_int_distribution(50, 250)(choice_));
    in_game_ = true;
    console_.keys().type(std::to_string(stake_) + "\r");
  }

  void card_prompt(const zan::Screen& s) {
    check(credit_ == before_ - static_cast<float>(stake_), "the stake was not taken");
    check(trimmed_row(s, 13) == "CREDIT:" + number_shown(before_),
          "credit line rewritten too early");
    // Columns 47 on keep the previous game's "Banker:" until the Banker's pair is shown.
    check(trimmed(s.row_text(15).substr(0, 46)) == "Your hand,  BET: " + std::to_string(stake_),
          "row 15: " + trimmed_row(s, 15));
    third_ = std::bernoulli_distribution(0.5)(choice_);
    const std::string yes = "Yy";
    const std::string no = "Nn\r\x1bq";
    console_.keys().type(
        std::string(1, third_ ? yes[choice_() % yes.size()] : no[choice_() % no.size()]));
  }

  void again_prompt(const zan::Screen& s) {
    check(in_game_, "a play-again question without a game");
    in_game_ = false;
    ++games_;
    const std::string game = "game " + std::to_string(games_) + ": ";

    std::vector<int> player;
    std::vector<int> banker;
    for (int col : kPlayerCols) {
      if (const int card = card_at(s, col)) player.push_back(card);
    }
    for (int col : kBankerCols) {
      if (const int card = card_at(s, col)) banker.push_back(card);
    }
    check(player.size() == (third_ ? 3u : 2u), game + "the player's third card");
    check(banker.size() >= 2, game + "the Banker's pair");
    std::set<int> distinct(player.begin(), player.end());
    distinct.insert(banker.begin(), banker.end());
    check(distinct.size() == player.size() + banker.size(), game + "a card shown twice");

    int player_total = 0;
    for (int card : player) player_total += value_of(card);
    player_total %= 10;
    const int banker_pair = (value_of(banker[0]) + value_of(banker[1])) % 10;
    const bool must_draw = banker_pair < 5 || (banker_pair < 7 && stake_ > 150);
    check((banker.size() == 3) == must_draw,
          game + "the Banker holds " + std::to_string(banker_pair) + " against " +
              std::to_string(stake_) + (must_draw ? " and did not draw" : " and drew"));
    const int banker_total = must_draw ? (banker_pair + value_of(banker[2])) % 10 : banker_pair;
    const bool win = banker_total < player_total;

    check(last_result_ == kReveal + (win ? "YOU WIN!" : "YOU LOSE"),
          game + std::to_string(player_total) + " against " + std::to_string(banker_total) +
              " showed \"" + last_result_ + "\"");
    const float expected =
        before_ - static_cast<float>(stake_) + (win ? 2.0f * static_cast<float>(stake_) : 0.0f);
    check(credit_ == expected,
          game + "credit " + std::to_string(credit_) + ", expected " + std::to_string(expected));
    check(trimmed_row(s, 13) == "CREDIT:" + number_shown(expected),
          game + "row 13: " + trimmed_row(s, 13));

    for (std::size_t i = 0; i < player.size(); ++i)
      dealt_[i].set(static_cast<std::size_t>(player[i]));
    for (std::size_t i = 0; i < banker.size(); ++i) {
      dealt_[3 + i].set(static_cast<std::size_t>(banker[i]));
    }
    wins_ += win ? 1 : 0;
    banker_draws_ += must_draw ? 1 : 0;
    if (games_ == 1000) heap_at_1000_ = live_heap_bytes();
    if (games_ == kGames) heap_at_end_ = live_heap_bytes();
    console_.keys().type(games_ < kGames ? (choice_() % 2 ? "Y" : "y") : "N");
  }

  RecordingConsole& console_;
  std::string last_result_;  // the message row at the last pause that showed a result
  float& credit_;
  std::mt19937 choice_{20240611};
  bool in_game_ = false;
  bool third_ = false;
  int stake_ = 0;
  float before_ = 0;
  int games_ = 0;
  int wins_ = 0;
  int banker_draws_ = 0;
  std::array<std::bitset<53>, 6> dealt_{};
  std::size_t heap_at_1000_ = 0;
  std::size_t heap_at_end_ = 0;
};

TEST(BaccLongPlay, TenThousandGamesSettleAsTheirCardsSay) {
  // Keys come from the headless console inside, whose read hook plays; no screen is kept.
  RecordingConsole& console = zan::test::record_pauses();
  console.keep_pauses(false);
  zan::seed_random(77);

  float credit = 5000;
  Player player(console, credit);
  console.keys().on_read([&](const zan::Screen& s, int) { player.on_read(s); });
  console.on_pause([&](const zan::Screen& s, long long) { player.on_pause(s); });
  int calls = 0;
  try {
    while (player.games() < kGames) {
      // A player who went broke is given credit again by the caller and sits down once more.
      if (credit < zan::bacc::kBrokeLimit) credit += 5000;
      ++calls;
      zan::BACC(credit);
      ASSERT_EQ(zan::screen().cursor_row(), 24);
      if (player.games() < kGames) {
        ASSERT_EQ(trimmed_row(zan::screen(), 21), kBroke) << "after game " << player.games();
        ASSERT_LT(credit, zan::bacc::kBrokeLimit);
      }
    }
  } catch (const Broken& broken) {
    FAIL() << broken.what();
  }

  EXPECT_EQ(player.games(), kGames);
  EXPECT_TRUE(std::isfinite(credit));
  // A sound deal brings every card into every place of both hands over ten thousand games, and
  // both outcomes and both of the Banker's choices, which the checks above then saw. A deal that
  // repeats, leaves a card out or keeps a card from a place does not.
  for (int slot = 0; slot < 6; ++slot) {
    SCOPED_TRACE((slot < 3 ? "player's card " : "Banker's card ") + std::to_string(slot % 3 + 1));
    EXPECT_EQ(player.never_dealt(slot), std::vector<int>{});
  }
  EXPECT_GT(player.wins(), 0);
  EXPECT_LT(player.wins(), kGames);
  EXPECT_GT(player.banker_draws(), 0);
  EXPECT_LT(player.banker_draws(), kGames);
  // Nothing is kept per game played: nine thousand games more leave the heap with less than a
  // byte more for each of them than it had after the first thousand.
  EXPECT_LT(player.heap_at(kGames), player.heap_at(1000) + (kGames - 1000))
      << "after 1000 games " << player.heap_at(1000) << " bytes, after " << kGames << " "
      << player.heap_at(kGames) << " (" << calls << " calls of BACC)";
}

}  // namespace
