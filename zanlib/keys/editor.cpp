// The key editor KEYS: a framed listing of the ten keys and a prompt area at column 40 where the
// player picks a key by number and types its new text.
#include <cstdint>
#include <string>

#include "keys/keys.h"
#include "zan/runtime.h"

namespace zan {

namespace {

constexpr int kLowestKey = 1;
constexpr int kMostKept = 15;  // characters of a new text that the key keeps
constexpr int kFrameWidth = 79;
constexpr int kPromptColumn = 40;
constexpr int kPromptBlanks = 32;   // clears "Please enter 1-10, or 0 to" and the line below
constexpr int kEntryBlanks = 40;    // clears the entry line, columns 40-79
constexpr int kListingBlanks = 20;  // clears a key's text in the listing, columns 5-24
constexpr int kListingTextColumn = 5;
constexpr int kEntryRow = 13;

int listing_row(int key) {
  return 2 * key + 1;
}

void print_frame_row() {
  PRINT_TEXT(REPEAT_CHAR(kFrameWidth, '*'), LineEnd::End);
}

// The question is the three lines of the prompt area, "Which key to change?" among them.
void show_prompt() {
  MOVE_CURSOR(10, kPromptColumn);
  PRINT_TEXT("Please enter 1-10, or 0 to", LineEnd::End);
  MOVE_CURSOR(11, kPromptColumn);
  PRINT_TEXT("exit, then press Return.", LineEnd::End);
  narrate_question("Which key to change? Please enter 1-10, or 0 to exit, then press Return.");
}

// "F3: LOOK", or "F3: empty" for a key that types nothing.
std::string key_words(int key, const std::string& text) {
  return "F" + NUMBER_TEXT(key).substr(1) + ": " + (text.empty() ? std::string("empty") : text);
}

void clear_prompt() {
  MOVE_CURSOR(10, kPromptColumn);
  PRINT_TEXT(BLANKS(kPromptBlanks), LineEnd::End);
  MOVE_CURSOR(11, kPromptColumn);
  PRINT_TEXT(BLANKS(kPromptBlanks), LineEnd::End);
}

void show_key_text(int key, const std::string& text) {
  MOVE_CURSOR(listing_row(key), kListingTextColumn);
  PRINT_TEXT(BLANKS(kListingBlanks), LineEnd::End);
  MOVE_CURSOR(listing_row(key), kListingTextColumn);
  PRINT_TEXT(text, LineEnd::End);
  narrate(key_words(key, text));
}

void clear_entry_line() {
  MOVE_CURSOR(kEntryRow, kPromptColumn);
  PRINT_TEXT(BLANKS(kEntryBlanks), LineEnd::End);
}

}  // namespace

void KEYS() {
  KeyTable KEY_TEXT;
  LOAD_KEYS(KEY_TEXT);

  CLEAR_SCREEN();
  bool CHANGED = false;
  print_frame_row();
  MOVE_CURSOR(23, 1);
  print_frame_row();
  MOVE_CURSOR(listing_row(1), 1);
  LIST_KEYS();
  narrate("The function keys:");
  for (int key = kLowestKey; key <= kFunctionKeys; ++key) {
    narrate(key_words(key, LEFT_PART(KEY_TEXT[key - 1], kListingBlanks)));
  }
  MOVE_CURSOR(8, kPromptColumn);
  PRINT_TEXT("Which key to change?", LineEnd::Stay);

  try {
    for (;;) {
      show_prompt();
      MOVE_CURSOR(kEntryRow, kPromptColumn);
      std::string ENTRY_TEXT = READ_LINE();
      const float CHOICE = TEXT_VALUE(ENTRY_TEXT);
      if (CHOICE < kLowestKey || CHOICE > kFunctionKeys) break;

      clear_prompt();
      MOVE_CURSOR(kEntryRow, kPromptColumn);
      PRINT_TEXT("KEY", LineEnd::Stay);
      PRINT_NUMBER(CHOICE, LineEnd::Stay);
      PRINT_TEXT("- ", LineEnd::Stay);
      narrate_question("KEY" + number_layout(CHOICE) + "- ");
      ENTRY_TEXT = READ_LINE();
      const std::string new_text = LEFT_PART(ENTRY_TEXT, kMostKept);
      const std::int16_t KEY_NUMBER = NEAREST_INTEGER(CHOICE);
      DEFINE_KEY(KEY_NUMBER, new_text);
      KEY_TEXT[KEY_NUMBER - 1] = new_text;
      show_key_text(KEY_NUMBER, new_text);
      CHANGED = true;
      clear_entry_line();
    }
  } catch (const InputClosed&) {
    // The terminal has gone: where the program asks for it, straight to Leaving, the keys changed
    // written once as on leaving, a text still being typed dropped (its key keeps its text);
    // then the hang-up ends the program as any does. Otherwise nothing is written.
    if (CHANGED && hung_up() && save_on_hangup()) SAVE_KEYS(KEY_TEXT);
    throw;
  }

  if (CHANGED) SAVE_KEYS(KEY_TEXT);
}

}  // namespace zan
