// The keyboard services: function-key texts typed into the input, line reading, the key list and
// the read of a key as pressed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_hooks.h"
#include "zan/console.h"
#include "zan/cp437.h"
#include "zan/runtime.h"

namespace {

using zan::LineEnd;

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { console = &zan::reset_for_test(); }
  zan::HeadlessConsole* console = nullptr;
  zan::Screen& s = zan::screen();
};

std::string padded(const std::string& utf8_start, int cells_used) {
  return utf8_start + std::string(static_cast<std::size_t>(80 - cells_used), ' ');
}

TEST_F(KeyboardTest, ReadLineEchoesAtTheCursorWithoutAPromptMark) {
  zan::MOVE_CURSOR(13, 1);
  zan::PRINT_TEXT("'How much?' ", LineEnd::Stay);
  console->type("50, 2 \r");
  EXPECT_EQ(zan::READ_LINE(), "50, 2 ");
  EXPECT_EQ(s.row_text(13), padded("'How much?' 50, 2 ", 18));
  EXPECT_EQ(s.cursor_row(), 13);
  EXPECT_EQ(s.cursor_col(), 19);  // Enter moves nothing
  EXPECT_EQ(console->keys_left(), 0u);
}

TEST_F(KeyboardTest, FunctionKeyTypesItsTextIntoTheLine) {
  zan::DEFINE_KEY(3, "LOOK ");
  zan::MOVE_CURSOR(5, 10);
  console->type("x");
  console->press_function(3);
  console->type("up\r");
  EXPECT_EQ(zan::READ_LINE(), "xLOOK up");
  EXPECT_EQ(s.row_text(5), padded(std::string(9, ' ') + "xLOOK up", 17));
}

// A pasted text types into the line being read as typed text does; a one-key read takes none
// of it for an answer and waits for a key pressed.
TEST_F(KeyboardTest, APasteTypesIntoALineAndAnswersNoOneKeyRead) {
  for (char c : std::string("250")) console->press(zan::Key::pasted(c));
  console->type("y");
  EXPECT_EQ(zan::READ_KEYS(1), "y");
  EXPECT_EQ(console->keys_left(), 0u);

  zan::MOVE_CURSOR(7, 1);
  console->type("x");
  for (char c : std::string("25")) console->press(zan::Key::pasted(c));
  console->type("0\r");
  EXPECT_EQ(zan::READ_LINE(), "x250");
  EXPECT_EQ(s.row_text(7), padded("x250", 4));
}

TEST_F(KeyboardTest, LongKeyTextIsTypedWhole) {
  const std::string text = "a text of forty characters, much longer";
  ASSERT_EQ(text.size(), 39u);
  zan::DEFINE_KEY(10, text + "!");
  console->press_function(10);
  console->press_function(10);
  console->type("\r");
  EXPECT_EQ(zan::READ_LINE(), text + "!" + text + "!");
}

TEST_F(KeyboardTest, EmptyAndUndefinedKeysTypeNothing) {
  zan::DEFINE_KEY(4, "gone");
  zan::DEFINE_KEY(4, "");
  console->press_function(4);
  console->press_function(7);
  console->type("ok\r");
  EXPECT_EQ(zan::READ_LINE(), "ok");
  EXPECT_EQ(console->keys_left(), 0u);
}

TEST_F(KeyboardTest, KeyTextBytesAreCharactersEvenWhenTheyLookLikeKeys) {
  // 27 and 8 in a key text are characters, not Esc and Backspace; 13 ends no line.
  zan::DEFINE_KEY(1, std::string("a\x1b\r\b\x00\xff", 6));
  console->press_function(1);
  console->type("\r");
  EXPECT_EQ(zan::READ_LINE(), std::string("a\x1b\b\x00\xff", 5));
  EXPECT_EQ(s.row_text(1), padded("a←◘ \u00A0", 5));
  console->press_function(1);
  EXPECT_EQ(zan::READ_KEYS(6), std::string("a\x1b\r\b\x00\xff", 6));
}

// A line never holds a line end, so a line saved to a file stays one line: codes 10 and 13
// type nothing, however they come (the glyphs ◙ and ♪ typed, or a key's text).
TEST_F(KeyboardTest, LineEndCodesNeverEnterALine) {
  struct Case {
    const char* what;
    std::vector<zan::Key> keys;
    std::string key_text;
    std::string line;
  };
  const Case cases[] = {
      {"◙ typed",
       {zan::Key::character('U'), zan::Key::character(10), zan::Key::character('P')},
       "",
       "UP"},
      {"♪ typed",
       {zan::Key::character('G'), zan::Key::character(13), zan::Key::character('O')},
       "",
       "GO"},
      {"a key text with CR LF", {zan::Key::function(3)}, "UP\r\nDOWN\n\r", "UPDOWN"},
      {"only line ends", {zan::Key::character(10), zan::Key::function(3)}, "\r\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console = &zan::reset_for_test();
    zan::DEFINE_KEY(3, c.key_text);
    for (const zan::Key& key : c.keys) console->press(key);
    console->type("\r");
    zan::MOVE_CURSOR(4, 1);
    EXPECT_EQ(zan::READ_LINE(), c.line);
    EXPECT_EQ(s.row_text(4), padded(c.line, static_cast<int>(c.line.size())));
    EXPECT_EQ(s.cursor_col(), static_cast<int>(c.line.size()) + 1);
    EXPECT_EQ(console->keys_left(), 0u);
  }
}

// At a one-key read every key counts: one that types no character is read as code 0, which no
// question takes for yes. A line read passes over such keys.
TEST_F(KeyboardTest, AKeyThatTypesNothingIsCodeZeroForReadKeysAndNothingInALine) {
  zan::DEFINE_KEY(2, "");
  zan::DEFINE_KEY(4, "Y");
  const struct {
    const char* what;
    zan::Key key;
  } silent[] = {
      {"an arrow, Tab, an unknown key", zan::Key::silent()},
      {"a function key without a text", zan::Key::function(2)},
      {"a function key never given one", zan::Key::function(7)},
  };
  for (const auto& c : silent) {
    SCOPED_TRACE(c.what);
    console->press(c.key);
    console->press(zan::Key::function(4));
    EXPECT_EQ(zan::READ_KEYS(1), std::string(1, '\0'));
    EXPECT_EQ(zan::READ_KEYS(1), "Y");  // the next key is still there for the next read

    console->type("a");
    console->press(c.key);
    console->type("b\r");
    zan::MOVE_CURSOR(6, 1);
    EXPECT_EQ(zan::READ_LINE(), "ab");
    EXPECT_EQ(s.row_text(6), padded("ab", 2));
    EXPECT_EQ(console->keys_left(), 0u);
  }
}

TEST_F(KeyboardTest, BackspaceRemovesTheLastCharacterAndItsCell) {
  zan::MOVE_CURSOR(2, 1);
  zan::PRINT_TEXT("X:", LineEnd::Stay);
  console->type("\babc\b\bd\r");
  EXPECT_EQ(zan::READ_LINE(), "ad");
  EXPECT_EQ(s.row_text(2), padded("X:ad", 4));  // the first Backspace left the prompt alone
  EXPECT_EQ(s.cursor_col(), 5);
}

TEST_F(KeyboardTest, BackspaceBlanksInTheCurrentColours) {
  zan::SET_COLOUR(0, 7);
  console->type("ab\b\r");
  EXPECT_EQ(zan::READ_LINE(), "a");
  EXPECT_EQ(s.at(1, 2), (zan::Cell{32, 0, 7, true}));
  EXPECT_EQ(s.at(1, 1), (zan::Cell{'a', 0, 7, true}));
}

TEST_F(KeyboardTest, TypingStopsAtColumn80WithoutWrapOrScroll) {
  zan::MOVE_CURSOR(24, 77);
  console->type("abcdefg\r");
  EXPECT_EQ(zan::READ_LINE(), "abcd");
  EXPECT_EQ(s.row_text(24), padded(std::string(76, ' ') + "abcd", 80));
  EXPECT_EQ(s.cursor_row(), 24);
  EXPECT_EQ(s.cursor_col(), 81);
  EXPECT_TRUE(s.take_moves().empty());
  EXPECT_FALSE(s.at(25, 1).known);
}

TEST_F(KeyboardTest, BackspaceAfterColumn80TakesBackColumn80) {
  zan::MOVE_CURSOR(7, 78);
  console->type("abc\bZ\r");
  EXPECT_EQ(zan::READ_LINE(), "abZ");
  EXPECT_EQ(s.row_text(7), padded(std::string(77, ' ') + "abZ", 80));
  EXPECT_EQ(s.cursor_col(), 81);
}

TEST_F(KeyboardTest, AKeyTextLongerThanTheRowIsCutAtColumn80) {
  zan::DEFINE_KEY(2, std::string(100, 'k'));
  zan::MOVE_CURSOR(10, 1);
  console->press_function(2);
  console->type("\r");
  EXPECT_EQ(zan::READ_LINE(), std::string(80, 'k'));
  EXPECT_EQ(s.row_text(11), std::string(80, ' '));
  EXPECT_FALSE(s.at(11, 1).known);
}

TEST_F(KeyboardTest, EscIsIgnoredInALineButIsCode27ForReadKeys) {
  console->type(
      "a\x1b"
      "b\r");
  EXPECT_EQ(zan::READ_LINE(), "ab");
  EXPECT_EQ(s.row_text(1), padded("ab", 2));

  console->type("\x1b\r\byY");
  EXPECT_EQ(zan::READ_KEYS(1), "\x1b");
  EXPECT_EQ(zan::READ_KEYS(1), "\r");
  EXPECT_EQ(zan::READ_KEYS(1), "\b");
  EXPECT_EQ(zan::READ_KEYS(2), "yY");
  EXPECT_EQ(s.row_text(1), padded("ab", 2));  // no echo
}

TEST_F(KeyboardTest, ReadKeysTakesAFunctionKeysTextOneKeyAtATime) {
  zan::DEFINE_KEY(5, "NO");
  console->press_function(5);
  console->type("z");
  EXPECT_EQ(zan::READ_KEYS(1), "N");
  EXPECT_EQ(zan::READ_KEYS(1), "O");
  EXPECT_EQ(zan::READ_KEYS(1), "z");
}

// The cursor shows while a line is read, even after the program hid it, and the program's own
// setting comes back when the read ends, by Enter or by the end of input.
TEST_F(KeyboardTest, TheCursorShowsWhileALineIsReadAndThenAsTheProgramSetIt) {
  for (const bool hidden : {true, false}) {
    for (const bool input_ends : {false, true}) {
      SCOPED_TRACE(std::string(hidden ? "hidden" : "shown") + (input_ends ? ", input ends" : ""));
      console = &zan::reset_for_test();
      zan::SHOW_CURSOR(!hidden);
      std::vector<bool> seen;
      console->on_read(
          [&](const zan::Screen& screen, int) { seen.push_back(screen.cursor_visible()); });
      console->type(input_ends ? "ab" : "ab\r");
      if (input_ends) {
        EXPECT_THROW(zan::READ_LINE(), zan::InputClosed);
      } else {
        EXPECT_EQ(zan::READ_LINE(), "ab");
      }
      EXPECT_EQ(seen, std::vector<bool>(3, true));
      EXPECT_EQ(s.cursor_visible(), !hidden);
      // A one-key read leaves the cursor as the program set it.
      seen.clear();
      console->type("y");
      zan::READ_KEYS(1);
      EXPECT_EQ(seen, std::vector<bool>{!hidden});
    }
  }
}

TEST_F(KeyboardTest, EndedInputThrowsInputClosed) {
  console->type("abc");
  EXPECT_THROW(zan::READ_LINE(), zan::InputClosed);
  EXPECT_THROW(zan::READ_KEYS(1), zan::InputClosed);
}

TEST_F(KeyboardTest, KeyReadsPresentTheScreenFirst) {
  int presents_seen = -1;
  console->on_read([&](const zan::Screen& screen, int) {
    presents_seen = console->presents();
    EXPECT_EQ(screen.row_text(1), padded("prompt", 6));
  });
  zan::PRINT_TEXT("prompt", LineEnd::Stay);
  console->type("y");
  zan::READ_KEYS(1);
  EXPECT_EQ(presents_seen, 1);
}

TEST_F(KeyboardTest, DefineKeyOutsideOneToTenIsAnError) {
  for (int key : {0, 11, -1}) {
    SCOPED_TRACE(key);
    try {
      zan::DEFINE_KEY(key, "x");
      ADD_FAILURE() << "no error";
    } catch (const zan::RuntimeError& e) {
      EXPECT_EQ(std::string(e.what()), "DEFINE_KEY: no key " + std::to_string(key));
    }
  }
}

TEST_F(KeyboardTest, ListKeysShowsEachKeyOnEveryOtherRow) {
  zan::DEFINE_KEY(1, "LOOK");
  zan::DEFINE_KEY(2, "a text of twenty-five chars");
  zan::DEFINE_KEY(4, "\x03\x04\x05\x06\x1b\x0d");
  zan::DEFINE_KEY(10, "last");
  zan::CLEAR_SCREEN();
  zan::MOVE_CURSOR(3, 1);
  zan::LIST_KEYS();
  // Rows 2-22; key 2's text is cut to 20 cells, so it ends in column 24.
  const char* const golden[] = {
      "", "F1  LOOK", "", "F2  a text of twenty-fiv",
      "", "F3  ",     "", "F4  ♥♦♣♠←♪",
      "", "F5  ",     "", "F6  ",
      "", "F7  ",     "", "F8  ",
      "", "F9  ",     "", "F10 last",
      "",
  };
  ASSERT_EQ(std::size(golden), 21u);
  for (int row = 2; row <= 22; ++row) {
    SCOPED_TRACE(row);
    const std::string start = golden[row - 2];
    const std::string codes = zan::from_utf8(start);
    EXPECT_EQ(s.row_text(row), padded(start, static_cast<int>(codes.size())));
  }
  EXPECT_EQ(s.cursor_row(), 22);
  EXPECT_EQ(s.cursor_col(), 1);
}

TEST_F(KeyboardTest, ListKeysStopsAtRow25) {
  zan::DEFINE_KEY(3, "third");
  zan::DEFINE_KEY(4, "fourth");
  zan::MOVE_CURSOR(21, 30);
  zan::LIST_KEYS();
  EXPECT_EQ(s.row_text(21), padded("F1  ", 4));
  EXPECT_EQ(s.row_text(23), padded("F2  ", 4));
  EXPECT_EQ(s.row_text(25), padded("F3  third", 9));
  EXPECT_FALSE(s.at(22, 1).known);  // the rows between are left alone
  EXPECT_EQ(s.cursor_row(), 25);
  EXPECT_EQ(s.cursor_col(), 1);
  EXPECT_TRUE(s.take_moves().empty());
}

TEST_F(KeyboardTest, ResetForgetsTheKeys) {
  zan::DEFINE_KEY(1, "old");
  console = &zan::reset_for_test();
  console->press_function(1);
  console->type("\r");
  EXPECT_EQ(zan::READ_LINE(), "");
}

// read_pressed_key, for a program's own one-key choices: each key as pressed, a function key
// as itself and nothing of its text typed into the input.
TEST_F(KeyboardTest, APressedKeyReadTakesEachKeyAsPressedAndTypesNothing) {
  using zan::Key;
  struct Case {
    const char* name;
    Key pressed;
    Key read;
  };
  const Case cases[] = {
      {"a character", Key::character('k'), Key::character('k')},
      {"a character beyond ASCII", Key::character(0x82), Key::character(0x82)},
      {"Enter", Key::enter(), Key::enter()},
      {"Backspace", Key::backspace(), Key::backspace()},
      {"Esc", Key::escape(), Key::escape()},
      {"a function key with a text", Key::function(1), Key::function(1)},
      {"a function key without one", Key::function(2), Key::function(2)},
      {"the last function key", Key::function(zan::kFunctionKeys),
       Key::function(zan::kFunctionKeys)},
      {"a function key beyond the last", Key::function(zan::kFunctionKeys + 1), Key::silent()},
      {"a key that types no character", Key::silent(), Key::silent()},
      {"a character of a paste", Key::pasted('5'), Key::pasted('5')},
  };
  zan::DEFINE_KEY(1, "BOOK");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console->press(c.pressed);
    console->type("z");
    EXPECT_EQ(zan::read_pressed_key(), c.read);
    // Nothing of the key went into the input: the next key read is the next one pressed.
    EXPECT_EQ(zan::READ_KEYS(1), "z");
    EXPECT_EQ(console->keys_left(), 0u);
  }
}

// A pressed-key read between two READ_KEYS takes the next key pressed and leaves the rest of a
// function key's text, which READ_KEYS has begun to type, to the next READ_KEYS.
TEST_F(KeyboardTest, APressedKeyReadLeavesATextBeingTypedToReadKeys) {
  zan::DEFINE_KEY(1, "BOOK");
  console->press_function(1);
  console->type("q");
  EXPECT_EQ(zan::READ_KEYS(1), "B");
  EXPECT_EQ(zan::read_pressed_key(), zan::Key::character('q'));
  EXPECT_EQ(zan::READ_KEYS(3), "OOK");
  EXPECT_EQ(console->keys_left(), 0u);
}

// What a program's own choice does when it takes a key: the rest of a text READ_KEYS began to
// type is gone, for READ_KEYS and READ_LINE alike, and the keys pressed after come as pressed.
TEST_F(KeyboardTest, DroppingTheTypedTextLeavesOnlyTheKeysPressedAfter) {
  zan::DEFINE_KEY(1, "BOOK");
  console->press_function(1);
  console->type("q7\r");
  EXPECT_EQ(zan::READ_KEYS(1), "B");
  EXPECT_EQ(zan::read_pressed_key(), zan::Key::character('q'));
  zan::drop_typed_text();
  EXPECT_EQ(zan::READ_LINE(), "7");
  // With nothing begun, nothing is dropped, and a key's whole text still types after it.
  zan::drop_typed_text();
  console->press_function(1);
  EXPECT_EQ(zan::READ_KEYS(4), "BOOK");
  EXPECT_EQ(console->keys_left(), 0u);
}

}  // namespace
