// How the card table looks: the card faces in box-drawing characters, the hand labels, the
// message row, the credit line, the clearing of the table and the pauses.
#include <string>
#include <string_view>

#include "bacc/bacc.h"
#include "zan/cp437.h"
#include "zan/runtime.h"

namespace zan::bacc {
namespace {

constexpr int kPlayerCols[] = {1, 12, 23};
constexpr int kBankerCols[] = {47, 58, 69};
constexpr float kLongPauseSteps = 12000;
constexpr float kShortPauseSteps = 2200;
// The cells of the credit line that are wiped before each new credit: the widest number layout,
// a sign, 7 digits with a point, an exponent and the trailing blank (" 1.000005E+07 ").
constexpr int kCreditBlanks = 14;

// Built on first use, not at load: loading the library runs none of the game's code.
struct Frame {
  std::string top = from_utf8("╒═══════╕");
  std::string side = from_utf8("│");
  std::string bottom = from_utf8("╘═══════╛");
};

const Frame& frame() {
  static const Frame kFrame;
  return kFrame;
}

constexpr std::string_view kRankWords[] = {"ace", "2", "3",  "4",    "5",     "6",   "7",
                                           "8",   "9", "10", "jack", "queen", "king"};
constexpr std::string_view kSuitWords[] = {"hearts", "diamonds", "clubs", "spades"};

// "Your cards: 9 of clubs, 8 of diamonds, total 7." for the first `count` cards of `hand`.
std::string hand_words(const Table& t, std::string_view whose, int hand, int first, int count) {
  std::string words(whose);
  for (int slot = first; slot <= count; ++slot) {
    words += (slot == first ? " " : ", ") + card_words(t.HAND(hand, slot));
  }
  return words + ", total " + NUMBER_TEXT(HAND_TOTAL(t, hand, count)).substr(1) + ".";
}

}  // namespace

// A card number outside 1-52 (a slot never dealt) is said as its number.
std::string card_words(std::int16_t card) {
  if (card < 1 || card > kCards) return "card" + NUMBER_TEXT(card);
  return std::string(kRankWords[CARD_RANK(card) - 1]) + " of " +
         std::string(kSuitWords[CARD_SUIT(card) - 1]);
}

std::string spoken_number(float value) {
  const std::string printed = number_layout(value);
  const auto first = printed.find_first_not_of(' ');
  const auto last = printed.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : printed.substr(first, last - first + 1);
}

void CLEAR_MESSAGE_ROW() {
  MOVE_CURSOR(kMessageRow, 1);
  PRINT_TEXT(BLANKS(kCols), LineEnd::Stay);
  MOVE_CURSOR(kMessageRow, 1);
}

// Each row has its own cursor move, so the line ends never shift the face.
void DRAW_CARD(std::int16_t card, int col) {
  const Frame& f = frame();
  const int rank = CARD_RANK(card);
  MOVE_CURSOR(kCardTop, col);
  PRINT_TEXT(f.top, LineEnd::End);
  MOVE_CURSOR(kCardTop + 1, col);
  PRINT_TEXT(f.side, LineEnd::Stay);
  PRINT_RANK_LABEL(rank);
  PRINT_TEXT("     " + f.side, LineEnd::End);
  MOVE_CURSOR(kCardTop + 2, col);
  PRINT_TEXT(f.side + "   ", LineEnd::Stay);
  PRINT_TEXT(CHAR_OF_CODE(CARD_SUIT(card) + 2), LineEnd::Stay);
  PRINT_TEXT("   " + f.side, LineEnd::End);
  MOVE_CURSOR(kCardTop + 3, col);
  PRINT_TEXT(f.side + "    ", LineEnd::Stay);
  PRINT_RANK_LABEL(rank);
  PRINT_TEXT(" " + f.side, LineEnd::End);
  MOVE_CURSOR(kCardTop + 4, col);
  PRINT_TEXT(f.bottom, LineEnd::End);
}

void PRINT_RANK_LABEL(int rank) {
  switch (rank) {
    case 1:
      PRINT_TEXT(" A", LineEnd::Stay);
      break;
    case 10:
      PRINT_TEXT("10", LineEnd::Stay);
      break;
    case 11:
      PRINT_TEXT(" J", LineEnd::Stay);
      break;
    case 12:
      PRINT_TEXT(" Q", LineEnd::Stay);
      break;
    case 13:
      PRINT_TEXT(" K", LineEnd::Stay);
      break;
    default:
      PRINT_TEXT(NUMBER_TEXT(rank), LineEnd::Stay);
      break;
  }
}

void SHOW_PLAYER_PAIR(const Table& t) {
  MOVE_CURSOR(kHandLabelRow, 1);
  PRINT_TEXT("Your hand,  BET:     ", LineEnd::Stay);
  DRAW_CARD(t.HAND(kPlayer, 1), kPlayerCols[0]);
  DRAW_CARD(t.HAND(kPlayer, 2), kPlayerCols[1]);
  narrate(hand_words(t, "Your cards:", kPlayer, 1, 2));
}

void SHOW_PLAYER_THIRD(const Table& t) {
  DRAW_CARD(t.HAND(kPlayer, 3), kPlayerCols[2]);
  narrate(hand_words(t, "Your third card:", kPlayer, 3, 3));
}

void SHOW_BANKER_PAIR(const Table& t) {
  MOVE_CURSOR(kHandLabelRow, kBankerCols[0]);
  PRINT_TEXT("Banker:", LineEnd::Stay);
  DRAW_CARD(t.HAND(kBanker, 1), kBankerCols[0]);
  DRAW_CARD(t.HAND(kBanker, 2), kBankerCols[1]);
  narrate(hand_words(t, "The Banker's cards:", kBanker, 1, 2));
}

void SHOW_BANKER_THIRD(const Table& t) {
  DRAW_CARD(t.HAND(kBanker, 3), kBankerCols[2]);
  narrate(hand_words(t, "The Banker's third card:", kBanker, 3, 3));
}

// The blanks wipe a longer old credit before the new one is printed.
void SHOW_CREDIT(const Table& t) {
  MOVE_CURSOR(kCreditRow, kCreditCol);
  PRINT_TEXT(BLANKS(kCreditBlanks), LineEnd::Stay);
  MOVE_CURSOR(kCreditRow, kCreditCol);
  PRINT_NUMBER(t.CREDIT, LineEnd::End);
}

// Rows 16-23 only: the credit, the hand label with the last stake and "Banker:" stay.
void CLEAR_TABLE() {
  SET_VIEWPORT(kCardTop, kMessageRow);
  CLEAR_SCREEN();
  SET_VIEWPORT(1, kBottomRow);
}

void LONG_PAUSE() {
  PAUSE(kLongPauseSteps);
}

void SHORT_PAUSE() {
  PAUSE(kShortPauseSteps);
}

}  // namespace zan::bacc
