// The title screen MIN: the name ZAN in block letters on a light panel, three lines of credits
// below it, then the player's function keys loaded from KEYS.ZAN.
#include "title/title.h"

#include <string_view>

#include "keys/keys.h"
#include "zan/cp437.h"
#include "zan/runtime.h"

namespace zan {

namespace {

constexpr int kPanelColumn = 18;
constexpr int kPanelWidth = 47;

// Z (9 columns), A (7) and N (9), 3 blank columns apart, between 8 blank columns on each side.
// Only the full block, the two half blocks and blanks: each row of cells is two rows of pixels.
constexpr std::string_view kNameRows[] = {
    "        ▀▀▀▀▀▀███    ▄█▀█▄    ███▄   ██        ",
    "          ▄▄█▀▀     ██▄▄▄██   ██ ▀█▄ ██        ",
    "        ███▄▄▄▄▄▄   ██   ██   ██   ▀███        ",
};

constexpr std::string_view kAuthor = "Ostrel Loom";
constexpr std::string_view kReleased = "June 1991";
constexpr std::string_view kNotice = "(C) 1991 Ostrel Loom. Share freely";

// The column where `line` starts so that it is centred on column 41.
int centred_column(std::string_view line) {
  return 41 - (static_cast<int>(line.size()) - 1) / 2;
}

void print_centred(int row, std::string_view line) {
  MOVE_CURSOR(row, centred_column(line));
  PRINT_TEXT(line, LineEnd::End);
}

}  // namespace

void MIN() {
  CLEAR_SCREEN();
  SHOW_CURSOR(false);
  SET_COLOUR(0, 7);
  MOVE_CURSOR(6, kPanelColumn);
  PRINT_TEXT(BLANKS(kPanelWidth), LineEnd::End);
  for (int row = 0; row < 3; ++row) {
    MOVE_CURSOR(7 + row, kPanelColumn);
    PRINT_TEXT(from_utf8(kNameRows[row]), LineEnd::End);
  }
  MOVE_CURSOR(10, kPanelColumn);
  PRINT_TEXT(BLANKS(kPanelWidth), LineEnd::End);

  SET_COLOUR(7, 0);
  print_centred(14, kAuthor);
  print_centred(18, kReleased);
  print_centred(21, kNotice);
  narrate("ZAN");  // the name in block letters
  narrate(kAuthor);
  narrate(kReleased);
  narrate(kNotice);

  KeyTable KEY_TEXT;
  LOAD_KEYS(KEY_TEXT);
}

}  // namespace zan
