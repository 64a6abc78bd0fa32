// The cards of the card table: one deck dealt without return until the next shuffle, the hand
// totals, the Banker's house rule and his hidden search for a better third card.
#include "bacc/bacc.h"
#include "zan/runtime.h"

namespace zan::bacc {

void SHUFFLE_DECK(Table& t) {
  t.DEALT.flags.fill(0);
}

// At most 30 cards are dealt between two shuffles, so a free card is always found.
std::int16_t DRAW_FREE_CARD(const Table& t) {
  for (;;) {
    const float drawn = FLOOR(RANDOM() * static_cast<float>(kCards)) + 1;
    const auto card = static_cast<std::int16_t>(drawn);
    if (t.DEALT(card) == 0) return card;
  }
}

void DEAL_HANDS(Table& t) {
  for (int hand : {kPlayer, kBanker}) {
    for (int slot = 1; slot <= 3; ++slot) {
      const std::int16_t card = DRAW_FREE_CARD(t);
      t.DEALT(card) = 1;
      t.HAND(hand, slot) = card;
    }
  }
}

std::int16_t CARD_SUIT(std::int16_t card) {
  return static_cast<std::int16_t>((card - 1) / 13 + 1);
}

std::int16_t CARD_RANK(std::int16_t card) {
  return static_cast<std::int16_t>((card - 1) % 13 + 1);
}

std::int16_t CARD_VALUE(std::int16_t card) {
  const std::int16_t rank = CARD_RANK(card);
  return rank > 10 ? std::int16_t{10} : rank;
}

std::int16_t HAND_TOTAL(const Table& t, int hand, int count) {
  int sum = 0;
  for (int slot = 1; slot <= count; ++slot) sum += CARD_VALUE(t.HAND(hand, slot));
  return static_cast<std::int16_t>(sum % 10);
}

bool BANKER_MUST_DRAW(int total, float stake) {
  return total < 5 || (total < 7 && stake > kBankerGreedStake);
}

void BANKER_PLAY(Table& t) {
  CLEAR_MESSAGE_ROW();
  PRINT_TEXT("The Banker draws another card...", LineEnd::Stay);
  narrate("The Banker draws another card...");
  SHORT_PAUSE();
  if (t.PLAYER_TOTAL > 7) SEEK_BETTER_THIRD(t);
  SHOW_BANKER_THIRD(t);
  t.BANKER_TOTAL =
      static_cast<std::int16_t>((t.BANKER_TOTAL + CARD_VALUE(t.HAND(kBanker, 3))) % 10);
  LONG_PAUSE();
}

// The candidate's flag stays clear, so it may be dealt again from this deck; the card it
// replaces keeps its flag and cannot.
void SEEK_BETTER_THIRD(Table& t) {
  const int current = (t.BANKER_TOTAL + CARD_VALUE(t.HAND(kBanker, 3))) % 10;
  const std::int16_t candidate_card = DRAW_FREE_CARD(t);
  const int candidate = (t.BANKER_TOTAL + CARD_VALUE(candidate_card)) % 10;
  if (current < candidate) t.HAND(kBanker, 3) = candidate_card;
}

bool PLAYER_WINS(int player_total, int banker_total) {
  return banker_total < player_total;
}

}  // namespace zan::bacc
