// The graduation sequence, step by step: every text printed at its place and its line ended
// unless it says otherwise, the windows moved only through the video service.
#include "graduation.h"

#include <iterator>
#include <string_view>

#include "zan/runtime.h"

namespace zan {
namespace {

constexpr int kPassportFile = 4;
constexpr int kPassportLength = 6;
constexpr float kGoodbyePause = 12000;
constexpr float kBarsPause = 25000;
constexpr int kSplitSteps = 12;
constexpr int kMiddleRow = 12;
constexpr int kPromptRow = 23;
constexpr std::string_view kPagePrompt = "Hit a key to continue...";

constexpr int kDarkShade = 178;
constexpr int kLightShade = 176;
constexpr int kDoubleRule = 205;
constexpr int kSingleRule = 196;
constexpr int kSide = 179;
constexpr int kTopLeft = 213;  // ╒, then ╕ ╘ ╛
constexpr int kTopRight = 184;
constexpr int kBottomLeft = 212;
constexpr int kBottomRight = 190;

// The introduction after its title and the rule under it: rows 3 to 23 of the screen.
constexpr std::string_view kIntroduction[] = {
    "",
    "In Quillmere's Academy, worlds are made and re-made.  Great caution is required",
    "throughout this operation, and we recommend that -  before exercising a MAGUS's",
    "power for the first time -  you ensure you have a copy of the original world of",
    "ZAN somewhere safe.   Why?  Because the power of a MAGUS is such that he or she",
    "can very easily make a nasty mess of a whole world,  and you may need to reload",
    "the original world of ZAN.",
    "       So, we recommend that you do this -  create a directory with a name such",
    "as ZAN2,  and copy to that directory all of ZAN's files, i.e. ZAN*.* and *.ZAN.",
    "Then - whatever sort of mess you make of ZAN's world -  you can restore the old",
    "world by merely typing COPY \\ZAN2\\*.* \\ZAN.",
    "",
    "       A MAGUS's powers are these - to rename and edit Locations, Objects, Room",
    "Contents, and Mobiles;  to award players points and to equip them with objects;",
    "to edit ZAN's messages;   in other words, to create your own version of the ZAN",
    "world.  Several maps of the original world will also be available.",
    "",
    "       To run the MAGUS program,  all you have to do is to type MAGUS at the C>",
    "command prompt, and to enter your passport number.",
    "",
    "Please type R to review this Introduction, or ESC to exit...",
};

void print_at(int row, int col, std::string_view text, LineEnd end = LineEnd::End) {
  MOVE_CURSOR(row, col);
  PRINT_TEXT(text, end);
}

}  // namespace

void Graduation::run() {
  start_up();
  split();
  goodbye();
  for (;;) {
    closing_bars();
    farewell_panel();
    split();
    introduction();
    while (!final_prompt()) {
    }
  }
}

void Graduation::start_up() {
  SHOW_CURSOR(false);
  // What a missing or short file leaves in the field is the file services' to say.
  OPEN_FILE(kPassportFile, "MARK.ZAN", FileMode::Record, kPassportLength);
  PASSPORT = READ_RECORD(kPassportFile, 1);
  CLOSE_FILE(kPassportFile);
}

// The screen parts along the line between rows 12 and 13: the halves slide off the top and the
// bottom, one row a step, leaving rows 1 to 24 blank and row 25 as it was.
void Graduation::split() {
  for (int step = 0; step < kSplitSteps; ++step) {
    windows_.SCROLL_UP(UPPER_HALF);
    windows_.SCROLL_DOWN(LOWER_HALF);
  }
  present();  // the parted screen as a frame of its own, also where the steps were not shown
}

void Graduation::goodbye() {
  print_at(kMiddleRow, 33, "GOODBYE, MASTER!");
  narrate("GOODBYE, MASTER!");
  PAUSE(kGoodbyePause);
}

// Pairs of bars from the edges towards the middle, the upper one of each pair first; rows 12
// and 24 get none. The long pause comes only before the introduction was first shown.
void Graduation::closing_bars() {
  bar_distance_ = 11;
  for (int pair = 0; pair < 11; ++pair) {
    print_at(kMiddleRow - bar_distance_, 1, REPEAT_CHAR(kCols, kDarkShade));
    print_at(kMiddleRow + bar_distance_, 1, REPEAT_CHAR(kCols, kLightShade));
    --bar_distance_;
  }
  if (INTRO_SHOWN == 0) PAUSE(kBarsPause);
}

void Graduation::farewell_panel() {
  print_at(kMiddleRow, 1, BLANKS(kCols));
  windows_.CLEAR_WINDOW(FRAME_WINDOW);

  print_at(7, 19, CHAR_OF_CODE(kTopLeft) + REPEAT_CHAR(41, kDoubleRule) + CHAR_OF_CODE(kTopRight));
  for (int row = 8; row <= 16; ++row) {
    print_at(row, 19, CHAR_OF_CODE(kSide), LineEnd::Stay);
    print_at(row, 61, CHAR_OF_CODE(kSide));
  }
  print_at(17, 19,
           CHAR_OF_CODE(kBottomLeft) + REPEAT_CHAR(41, kDoubleRule) + CHAR_OF_CODE(kBottomRight));

  print_at(9, 27, "The Vale Beyond the Mirrors");
  print_at(11, 25, "Your passport number is ", LineEnd::Stay);
  PRINT_TEXT(PASSPORT, LineEnd::End);
  print_at(12, 25, "Please make a note of it.");
  print_at(15, 31, kPagePrompt);
  narrate("The Vale Beyond the Mirrors");
  narrate("Your passport number is " + PASSPORT);
  narrate("Please make a note of it.");
  next_page();

  // Each text covers the one before it on its row: nothing of an older page remains.
  print_at(12, 25, "Having graduated from the world of");
  print_at(13, 25, "ZAN, you are now a MAGUS.");
  narrate("Having graduated from the world of ZAN, you are now a MAGUS.");
  next_page();

  print_at(12, 25, "You may like to run a MAGUS program");
  print_at(13, 25, "in a moment, but first...");
  narrate("You may like to run a MAGUS program in a moment, but first...");
  next_page();
}

// Any key turns the page, Esc too. The prompt printed with the panel asks at every page.
void Graduation::next_page() {
  narrate_question(kPagePrompt);
  MOVE_CURSOR(kPromptRow, 1);
  key_ = READ_KEYS(1);
}

void Graduation::introduction() {
  CLEAR_SCREEN();
  PRINT_TEXT("The Academy of Quillmere, and the art of a MAGUS", LineEnd::End);
  narrate("The Academy of Quillmere, and the art of a MAGUS");
  PRINT_TEXT(REPEAT_CHAR(kCols, kSingleRule), LineEnd::End);
  // Each line said as printed but for the indent of its paragraph; the empty lines and the rule
  // say nothing. The last line is the final prompt's question.
  const std::size_t last = std::size(kIntroduction) - 1;
  for (std::size_t i = 0; i < last; ++i) {
    const std::string_view line = kIntroduction[i];
    PRINT_TEXT(line, LineEnd::End);
    const std::size_t words = line.find_first_not_of(' ');
    if (words != std::string_view::npos) narrate(line.substr(words));
  }
  PRINT_TEXT(kIntroduction[last], LineEnd::End);
  narrate_question(kIntroduction[last]);
}

// True for R or r (a review follows); Esc ends the program; any other key changes nothing.
bool Graduation::final_prompt() {
  INTRO_SHOWN = 1;
  MOVE_CURSOR(kPromptRow, 1);
  key_ = READ_KEYS(1);
  if (key_ == "R" || key_ == "r") return true;
  if (key_ == std::string(1, static_cast<char>(kEscCode))) END_PROGRAM();
  return false;
}

}  // namespace zan
