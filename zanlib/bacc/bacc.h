// The card table's pieces inside zanlib.exe: the state of one BACC call, the deck and the
// Banker's play (deck.cpp), the table's display (display.cpp) and the game loop (game.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zan {

// The card game against the Banker; stakes are taken from `credit` and winnings paid into it.
void BACC(float& credit);

namespace bacc {

inline constexpr int kPlayer = 1;
inline constexpr int kBanker = 2;
inline constexpr int kCards = 52;

inline constexpr float kMinimumStake = 50;
inline constexpr float kMaximumStake = 250;
inline constexpr float kBrokeLimit = 50;
inline constexpr float kBankerGreedStake = 150;  // above it the Banker also draws on 5 and 6
inline constexpr int kGamesPerDeck = 5;

// Two hands of three slots, counted from 1 as the game counts them: hand 1 is the player's,
// hand 2 the Banker's; slot 3 holds the third card, dealt in advance and shown only on a draw.
struct Hands {
  std::array<std::int16_t, 6> cards{};

  std::int16_t& operator()(int hand, int slot) { return cards.at((hand - 1) * 3 + slot - 1); }
  std::int16_t operator()(int hand, int slot) const { return cards.at((hand - 1) * 3 + slot - 1); }
};

// One flag per card number 1-52: 1 once the card has gone to a hand since the last shuffle.
struct DealtFlags {
  std::array<std::int16_t, kCards> flags{};

  std::int16_t& operator()(int card) { return flags.at(card - 1); }
  std::int16_t operator()(int card) const { return flags.at(card - 1); }
};

// Everything one call of BACC works on. Made afresh by each call, so nothing carries over.
struct Table {
  explicit Table(float& credit) : CREDIT(credit) {}

  float& CREDIT;  // the caller's variable, read and written in place
  float BET = 0;
  std::string BET_TEXT;
  std::string ANSWER_KEY;
  std::int16_t GAMES_SINCE_SHUFFLE = 0;
  std::int16_t PLAYER_CARD_COUNT = 2;
  std::int16_t PLAYER_TOTAL = 0;
  std::int16_t BANKER_TOTAL = 0;
  Hands HAND;
  DealtFlags DEALT;
};

// ---- Deck, hands and the Banker's play ----

void SHUFFLE_DECK(Table& t);
// A random card that has not been dealt since the shuffle; sets no flag.
std::int16_t DRAW_FREE_CARD(const Table& t);
// Player's slots 1-3, then the Banker's, each a free card whose flag is then set.
void DEAL_HANDS(Table& t);
std::int16_t CARD_SUIT(std::int16_t card);   // 1 hearts, 2 diamonds, 3 clubs, 4 spades
std::int16_t CARD_RANK(std::int16_t card);   // 1 ace ... 13 king
std::int16_t CARD_VALUE(std::int16_t card);  // the rank, 10 for the court cards
// The first `count` cards of `hand`, added and taken modulo 10.
std::int16_t HAND_TOTAL(const Table& t, int hand, int count);
bool BANKER_MUST_DRAW(int total, float stake);
// Shows the Banker's third card and adds it to BANKER_TOTAL, searching first when the player
// holds 8 or 9.
void BANKER_PLAY(Table& t);
// One hidden try of a free card for the Banker's slot 3; it replaces the dealt third card only
// when it gives a strictly higher total.
void SEEK_BETTER_THIRD(Table& t);
bool PLAYER_WINS(int player_total, int banker_total);

// ---- The table on the screen (rows 13-24) ----

inline constexpr int kCreditRow = 13;
inline constexpr int kCreditCol = 8;
inline constexpr int kHandLabelRow = 15;  // the hand labels, and the stake after "BET:"
inline constexpr int kStakeCol = 17;
inline constexpr int kCardTop = 16;
inline constexpr int kMessageRow = 23;
inline constexpr int kBottomRow = 24;  // the viewport's last row, where the table starts and ends

// The words for what the table shows: a card ("9 of clubs"), a number as printed, trimmed.
std::string card_words(std::int16_t card);
std::string spoken_number(float value);

void CLEAR_MESSAGE_ROW();
// The card's face on rows 16-20 from `col`; the cursor is left at row 21, column 1.
void DRAW_CARD(std::int16_t card, int col);
void PRINT_RANK_LABEL(int rank);
void SHOW_PLAYER_PAIR(const Table& t);
void SHOW_PLAYER_THIRD(const Table& t);
void SHOW_BANKER_PAIR(const Table& t);
void SHOW_BANKER_THIRD(const Table& t);
void SHOW_CREDIT(const Table& t);
void CLEAR_TABLE();
void LONG_PAUSE();
void SHORT_PAUSE();

}  // namespace bacc
}  // namespace zan
