// The key decoder, fed the bytes real terminals send; time is moved by the test.
#include "key_decoder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/each_row.h"
#include "support/locales.h"
#include "support/recorded_terminals.h"
#include "terminal_keys.h"

namespace {

using zan::Key;
using zan::KeyKind;
using zan::detail::kEscapeWaitUs;
using zan::detail::key_strings;
using zan::detail::KeyDecoder;

// Keys as a short text: "F1", "Enter", "Bs", "Esc", "-" for a key that types no character, a
// printable code as itself, others "#130"; a pasted character with "p" before it ("pa", "p#130").
std::string describe(KeyDecoder& decoder) {
  std::string out;
  while (auto key = decoder.take()) {
    if (!out.empty()) out += ' ';
    switch (key->kind) {
      case KeyKind::Function:
        out += "F" + std::to_string(key->code);
        break;
      case KeyKind::Enter:
        out += "Enter";
        break;
      case KeyKind::Backspace:
        out += "Bs";
        break;
      case KeyKind::Escape:
        out += "Esc";
        break;
      case KeyKind::Silent:
        out += "-";
        break;
      case KeyKind::Pasted:
        out += 'p';
        [[fallthrough]];
      case KeyKind::Char:
        if (key->code > 32 && key->code < 127) {
          out += static_cast<char>(key->code);
        } else {
          out += "#" + std::to_string(key->code);
        }
        break;
    }
  }
  return out;
}

// All bytes at once, then long enough for whatever waits to be decided.
std::string decode(KeyDecoder& decoder, std::string_view bytes) {
  decoder.feed(bytes, 1'000'000);
  decoder.tick(1'000'000 + kEscapeWaitUs);
  return describe(decoder);
}

struct Row {
  const char* terminal;
  std::string bytes;
  const char* keys;
};

// Each row's bytes, read by a decoder of its own with only the built-in key strings, give its
// keys.
template <std::size_t N>
void expect_decoded(const Row (&rows)[N]) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.terminal);
    KeyDecoder decoder;
    EXPECT_EQ(decode(decoder, row.bytes), row.keys);
  }
}

TEST(KeyDecoder, KnowsTheFunctionKeysOfCommonTerminalsWithoutTerminfo) {
  const Row rows[] = {
      {"xterm, tmux, screen", "\x1bOP\x1bOQ\x1bOR\x1bOS", "F1 F2 F3 F4"},
      {"xterm, tmux, screen", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       "F5 F6 F7 F8 F9 F10"},
      {"rxvt, PuTTY", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", "F1 F2 F3 F4"},
      {"Linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", "F1 F2 F3 F4 F5"},
      {"Linux console", "\x1b[17~\x1b[21~", "F6 F10"},
      {"xterm F11 F12", "\x1b[23~\x1b[24~", "- -"},
      {"xterm Shift-F1, Ctrl-F5", "\x1b[1;2P\x1b[15;5~", "- -"},
      {"arrows, both modes", "\x1b[A\x1bOB\x1b[1;5C\x1bOD", "- - - -"},
      {"home end insert delete pages", "\x1b[H\x1bOF\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[1~\x1b[4~",
       "- - - - - - - -"},
      {"keypad Enter", "\x1bOM", "Enter"},
      {"keypad digits", "\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy",
       "0 1 2 3 4 5 6 7 8 9"},
      {"keypad signs", "\x1bOk\x1bOm\x1bOj\x1bOo\x1bOn\x1bOl\x1bOX", "+ - * / . , ="},
      {"Enter as CR and as LF", "a\rb\nc", "a Enter b Enter c"},
      {"Backspace as DEL and as BS", "x\x7fy\x08", "x Bs y Bs"},
      {"Tab and other controls", std::string("\x01\x03\x09\x1a\x1c\x00z", 7), "- - - - - - z"},
      {"Alt+1 ... Alt+9, Alt+0",
       "\x1b"
       "1\x1b"
       "5\x1b"
       "9\x1b"
       "0",
       "F1 F5 F9 F10"},
      {"text", "Look 42,!", "L o o k #32 4 2 , !"},
  };
  expect_decoded(rows);
}

TEST(KeyDecoder, TakesTheKeyStringsOfTheTerminalsDescription) {
  const Row rows[] = {
      {"xterm-256color", "\x1bOP\x1b[21~\x1bOM\x7f\x1b[1;2P\x1bOH", "F1 F10 Enter Bs - -"},
      {"screen", "\x1bOP\x1b[15~\x1b[21~\x08\x1b[1~\x1b[4~", "F1 F5 F10 Bs - -"},
      {"tmux", "\x1bOS\x1b[17~\x1b[1;5P\x1b[24;3~", "F4 F6 - -"},
      {"linux", "\x1b[[A\x1b[[E\x1b[17~\x1b[21~\x1b[25~\x7f", "F1 F5 F6 F10 - Bs"},
      {"vt100", "\x1bOP\x1bOt\x1bOx\x1bOM\x08", "F1 F5 F10 Enter Bs"},
      {"rxvt-unicode", "\x1b[11~\x1b[14~\x1b[7~\x1b[8~\x1bOM", "F1 F4 - - Enter"},
  };
  zan::test::each_recorded_terminal(rows, [](const Row& row, const auto& terminal) {
    KeyDecoder decoder;
    decoder.add_keys(key_strings(terminal));
    EXPECT_EQ(decode(decoder, row.bytes), row.keys);
  });
}

// A terminal's keys that type nothing (arrows, editing keys, function keys past F10) take no
// string that gives a key already, nor a single control byte: a terminal whose kf13 is rxvt's F1
// or whose left arrow is Ctrl-H keeps F1 and Backspace. Its keys that type something replace
// any that was known.
TEST(KeyDecoder, ATerminalsKeysThatTypeNothingHideNoOtherKey) {
  const zan::detail::KeyString keys[] = {
      {"\x1b[11~", Key::silent()},  {"\x08", Key::silent()},     {"\x1bOM", Key::silent()},
      {"\x1bOt", Key::function(5)}, {"\x1b[2;5~", Key::enter()},
  };
  KeyDecoder decoder;
  decoder.add_keys(keys);
  EXPECT_EQ(decode(decoder, "\x1b[11~\x08\x1bOM\x1bOt\x1b[2;5~"), "F1 Bs Enter F5 Enter");
}

// The keypad in application mode types its digits and signs whatever terminfo says of it
// (xterm's ka1, kb2 and kc3 are keypad 7, 5 and 3; tmux's and screen's entries name none), but
// a terminal's own function key on one of its strings (vt100's F5 is keypad 4) stays that key.
TEST(KeyDecoder, TheKeypadTypesWhatItShowsInEveryTerminal) {
  const std::string keypad = "\x1bOw\x1bOu\x1bOs\x1bOq\x1bOp\x1bOk\x1bOo\x1bOn\x1bOX\x1bOM";
  const Row rows[] = {
      {"xterm-256color", keypad, "7 5 3 1 0 + / . = Enter"},
      {"tmux-256color", keypad, "7 5 3 1 0 + / . = Enter"},
      {"screen", keypad, "7 5 3 1 0 + / . = Enter"},
      {"linux", keypad, "7 5 3 1 0 + / . = Enter"},
      {"rxvt-unicode", keypad, "7 5 3 1 0 + / . = Enter"},
      {"vt100", "\x1bOq\x1bOt\x1bOx\x1bOp\x1bOm", "1 F5 F10 0 -"},
  };
  zan::test::each_recorded_terminal(rows, [](const Row& row, const auto& terminal) {
    KeyDecoder decoder;
    decoder.add_keys(key_strings(terminal));
    EXPECT_EQ(decode(decoder, row.bytes), row.keys);
  });
}

TEST(KeyDecoder, AnEscAloneIsAKeyOnceNothingFollowsInTime) {
  KeyDecoder decoder;
  decoder.feed(0x1B, 5'000);
  EXPECT_EQ(decoder.deadline_us(), 5'000 + kEscapeWaitUs);
  decoder.tick(5'000 + kEscapeWaitUs - 1);
  EXPECT_FALSE(decoder.has_key());
  decoder.tick(5'000 + kEscapeWaitUs);
  EXPECT_EQ(describe(decoder), "Esc");
  EXPECT_EQ(decoder.deadline_us(), -1);

  // A byte that comes late decides the Esc before it is read itself.
  decoder.feed(0x1B, 100'000);
  decoder.feed('[', 100'000 + kEscapeWaitUs);
  EXPECT_EQ(describe(decoder), "Esc [");

  // Two Esc keys pressed quickly are two keys.
  decoder.feed("\x1b\x1b", 200'000);
  decoder.tick(200'000 + kEscapeWaitUs);
  EXPECT_EQ(describe(decoder), "Esc Esc");
}

// Alt and a key arrive as an Esc and the key's character in one write, as does an Esc and a key
// typed within the escape time of GNU screen or tmux: one press, which types nothing (Alt and a
// digit is the function key of that number). An Esc before a key that is no character stays.
TEST(KeyDecoder, AnEscAndAPrintableKeySentWithItAreOnePress) {
  const Row rows[] = {
      {"a letter", "\x1bY", "-"},
      {"a blank", "\x1b ", "-"},
      {"a UTF-8 character, read to its end", "\x1b\xc3\xa9z", "- z"},
      {"a character cut short", "\x1b\xc3z", "- z"},
      {"a stray UTF-8 byte", "\x1b\xa9z", "- z"},
      {"[ with nothing after it", "\x1b[", "-"},
      {"O with nothing after it", "\x1bO", "-"},
      {"two in a row", "\x1bR\x1br", "- -"},
      {"a digit",
       "\x1b"
       "7",
       "F7"},
      {"Enter", "\x1b\r", "Esc Enter"},
      {"Backspace", "\x1b\x7f", "Esc Bs"},
      {"Tab", "\x1b\t", "Esc -"},
      {"an Esc", "\x1b\x1by", "Esc -"},
      {"a function key", "\x1b\x1bOP", "Esc F1"},
  };
  expect_decoded(rows);
}

// A printable key that comes after a lone Esc within the wait for the rest of a key is Alt and
// that key, however slowly the link brought it (as tmux counts a key within its escape time);
// one that comes once the wait is over is a press of its own after the Esc. With ESCDELAY=300:
// the Esc at 0, the key at 50 ms or at 301 ms. A control after an Esc never joins it.
TEST(KeyDecoder, APrintableKeyWithinTheWaitAfterAnEscIsAltAndThatKey) {
  constexpr long long kWaitUs = 300'000;
  const struct {
    const char* name;
    std::string bytes;
    const char* within;  // the keys when the bytes come at 50 ms
    const char* after;   // ... and at 301 ms
  } rows[] = {
      {"a letter", "y", "-", "Esc y"},
      {"a capital", "Y", "-", "Esc Y"},
      {"a UTF-8 character", "\xc3\xa9", "-", "Esc #130"},
      {"[", "[", "-", "Esc ["},
      {"O", "O", "-", "Esc O"},
      {"a digit", "3", "F3", "Esc 3"},
      {"Enter", "\r", "Esc Enter", "Esc Enter"},
      {"Backspace", "\x7f", "Esc Bs", "Esc Bs"},
      {"the rest of F1", "OP", "F1", "Esc O P"},
  };
  for (const auto& row : rows) {
    for (const long long at : {50'000LL, kWaitUs + 1'000}) {
      SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(at / 1'000) + " ms");
      KeyDecoder decoder;
      decoder.set_escape_wait_us(kWaitUs);
      decoder.feed(0x1B, 0);
      decoder.feed(row.bytes, at);
      decoder.tick(at + kWaitUs);
      EXPECT_EQ(describe(decoder), at < kWaitUs ? row.within : row.after);
    }
  }
}

// ESCDELAY as ncurses takes it: whole milliseconds, here at most ten seconds.
TEST(KeyDecoder, EscdelaySetsTheWaitOnlyWhenItIsAWholeNumberOfMilliseconds) {
  const struct {
    const char* value;
    long long us;  // -1: ignored
  } rows[] = {
      {"0", 0},
      {"25", 25'000},
      {"007", 7'000},
      {"10000", 10'000'000},
      {"10001", -1},
      {"", -1},
      {"-5", -1},
      {"+5", -1},
      {" 5", -1},
      {"5 ", -1},
      {"1.5", -1},
      {"abc", -1},
      {"99999999999999999999", -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string("\"") + row.value + "\"");
    const std::optional<long long> us = zan::detail::escape_wait_from_escdelay(row.value);
    EXPECT_EQ(us.value_or(-1), row.us);
  }
  EXPECT_FALSE(zan::detail::escape_wait_from_escdelay(nullptr).has_value());
}

// The wait is the decoder's own setting; bytes sent together stay one key even with no wait.
TEST(KeyDecoder, TheWaitForTheRestOfAKeyCanBeSet) {
  {
    KeyDecoder decoder;
    decoder.set_escape_wait_us(400'000);
    decoder.feed(0x1B, 0);
    EXPECT_EQ(decoder.deadline_us(), 400'000);
    decoder.tick(399'999);
    EXPECT_FALSE(decoder.has_key());
    decoder.feed("OQ", 300'000);
    EXPECT_EQ(describe(decoder), "F2");
  }
  {
    KeyDecoder decoder;
    decoder.set_escape_wait_us(0);
    decoder.feed(0x1B, 10);
    decoder.tick(10);
    EXPECT_EQ(describe(decoder), "Esc");
    decoder.feed(0x1B, 20);
    decoder.feed('O', 30, true);
    decoder.feed('P', 40, true);
    EXPECT_EQ(describe(decoder), "F1");
    decoder.feed(0x1B, 50);
    decoder.feed('O', 60);  // came later: the Esc was decided first
    decoder.tick(60);
    EXPECT_EQ(describe(decoder), "Esc O");
  }
}

TEST(KeyDecoder, AnEscFollowedQuicklyStartsASequence) {
  KeyDecoder decoder;
  decoder.feed(0x1B, 0);
  decoder.feed('[', 2'000);
  decoder.feed('2', 4'000);
  decoder.feed('1', 6'000);
  EXPECT_FALSE(decoder.has_key());
  decoder.feed('~', 8'000);
  EXPECT_EQ(describe(decoder), "F10");
}

TEST(KeyDecoder, PutsSequencesSplitAcrossReadsTogether) {
  struct Split {
    std::string first;
    std::string second;
    const char* keys;
  };
  const Split splits[] = {
      {"\x1b", "OP", "F1"},
      {"\x1bO", "Q", "F2"},
      {"\x1b[1", "5~", "F5"},
      {"\x1b[[", "C", "F3"},
      {"a\xc3", "\xa9z", "a #130 z"},
      {"\xe2\x96", "\x91", "#176"},
      {"\x1b[200~ab", "c\rd\x1b[201~e", "pa pb pc e"},
  };
  for (const Split& split : splits) {
    SCOPED_TRACE(split.keys);
    KeyDecoder decoder;
    decoder.feed(split.first, 0);
    decoder.feed(split.second, 1'000);
    decoder.tick(1'000 + kEscapeWaitUs);
    EXPECT_EQ(describe(decoder), split.keys);
  }
}

TEST(KeyDecoder, TurnsTypedCharactersIntoTheirCodePage437Codes) {
  const Row rows[] = {
      {"é ä ß", "\xc3\xa9\xc3\xa4\xc3\x9f", "#130 #132 #225"},
      {"£ and a shade", "\xc2\xa3\xe2\x96\x91", "#156 #176"},
      {"€ has no code",
       "a\xe2\x82\xac"
       "b",
       "a - b"},
      {"an emoji has none", "\xf0\x9f\x98\x80!", "- !"},
      {"a cut character",
       "\xc3"
       "a",
       "a"},
      {"a stray continuation byte",
       "\xa9"
       "a",
       "a"},
      {"an overlong slash",
       "\xc0\xaf"
       "a",
       "a"},
      {"an overlong three-byte form",
       "\xe0\x80\xaf"
       "a",
       "a"},
      {"a surrogate",
       "\xed\xa0\x80"
       "a",
       "a"},
  };
  expect_decoded(rows);
}

// An unknown sequence is one key that types no character, however long it is.
TEST(KeyDecoder, SwallowsUnknownSequencesWhole) {
  const Row rows[] = {
      {"CSI with parameters and intermediates", "\x1b[?1;2 qa", "- a"},
      {"a mouse-like report", "\x1b[<0;12;5Mb", "- b"},
      {"SS3 with a parameter", "\x1bO5Pc", "- c"},
      {"Linux console unknown", "\x1b[[Ze", "- e"},
      {"cut by a control", "\x1b[12\rf", "- Enter f"},
      {"cut by a new Esc", "\x1b[1\x1bOP", "- F1"},
      {"left unfinished", "\x1b[15", "-"},
      {"very long parameters", "\x1b[" + std::string(500, '1') + "~g", "- g"},
  };
  expect_decoded(rows);
}

// A bracketed paste is text, its first line only: the characters up to its first line end as
// pasted ones; that line end and the rest of the paste are dropped, and so are keys within it
// that type no text. After the paste's end, keys are keys again.
TEST(KeyDecoder, APasteIsTheTextOfItsFirstLine) {
  const Row rows[] = {
      {"lines", "\x1b[200~250\ry\r100\r\x1b[201~x\r", "p2 p5 p0 x Enter"},
      {"ended by LF", "\x1b[200~ab\ncd\x1b[201~", "pa pb"},
      {"no line end", "\x1b[200~caf\xc3\xa9\x1b[201~\r", "pc pa pf p#130 Enter"},
      {"keys within", "\x1b[200~a\tb\x1bOPc\x1b[15~\x7f\x1bxd\x1b[201~", "pa pb pc pd"},
      {"a line end first", "\x1b[200~\rabc\x1b[201~z", "z"},
      {"an Esc alone before the end", "\x1b[200~a\x1b\x1b[201~z", "pa z"},
      {"an end without a start", "a\x1b[201~b", "a b"},
  };
  expect_decoded(rows);
}

// What each key that types nothing was sent as (what a recording writes for it): Alt and a
// character as Esc and the character's UTF-8, whole before the key is given; a string or an
// escape sequence as sent; no text where the bytes were cut or cut down, or the key types
// something.
TEST(KeyDecoder, TellsWhatAKeyThatTypesNothingWasSentAs) {
  struct TextRow {
    const char* what;
    std::string bytes;
    std::vector<std::string> texts;  // of each key, in order
  };
  const TextRow rows[] = {
      {"Alt and a letter", "\x1bx", {"\x1bx"}},
      {"Alt and a character of two bytes", "\x1b\xc3\xa9z", {"\x1b\xc3\xa9", ""}},
      {"Alt and a character cut short", "\x1b\xc3z", {"", ""}},
      {"Alt and [ alone", "\x1b[", {"\x1b["}},
      {"arrows and F11", "\x1b[A\x1bOB\x1b[23~", {"\x1b[A", "\x1bOB", "\x1b[23~"}},
      {"an unknown sequence", "\x1b[?1;2 q", {"\x1b[?1;2 q"}},
      {"a sequence cut down", "\x1b[" + std::string(500, '1') + "~", {""}},
      {"a sequence left unfinished", "\x1b[15", {""}},
      {"Tab", "\t", {"\t"}},
      {"a character code page 437 lacks", "\xe2\x82\xac", {"\xe2\x82\xac"}},
      {"keys that type something", "a\x1bOP\r", {"", "", ""}},
  };
  for (const TextRow& row : rows) {
    SCOPED_TRACE(row.what);
    KeyDecoder decoder;
    decoder.feed(row.bytes, 0);
    decoder.tick(kEscapeWaitUs);
    std::vector<std::string> texts;
    while (const auto key = decoder.take()) {
      EXPECT_EQ(decoder.last_key(), *key);
      texts.push_back(decoder.last_text());
    }
    EXPECT_EQ(texts, row.texts);
  }
  // Alt and a character of several bytes is given once its last byte is read.
  KeyDecoder decoder;
  decoder.feed(0x1B, 0);
  decoder.feed(0xC3, 10, true);
  EXPECT_FALSE(decoder.take());
  decoder.feed(0xA9, 20, true);
  ASSERT_TRUE(decoder.take());
  EXPECT_EQ(decoder.last_text(), "\x1b\xc3\xa9");
}

// Held, the keys of a paste are given once its first line is whole, each paste's apart from the
// next one's; not held, as they come.
TEST(KeyDecoder, HeldPastesComeWholeWithTheRestOfTheirLineWaiting) {
  KeyDecoder decoder;
  decoder.hold_pastes(true);
  decoder.feed("x\x1b[200~ab", 0);
  EXPECT_EQ(describe(decoder), "x");
  decoder.feed("c\x1b[201~\x1b[200~de\rf\x1b[201~y", 1'000);
  std::vector<std::string> rests;
  while (const auto key = decoder.take()) {
    const std::string rest = decoder.rest_of_paste();
    rests.push_back(std::string(1, static_cast<char>(key->code)) + ":" + rest);
  }
  EXPECT_EQ(rests, (std::vector<std::string>{"a:bc", "b:c", "c:", "d:e", "e:", "y:"}));

  // Its line end gives the line before the paste's end comes.
  decoder.feed("\x1b[200~gh\r", 2'000);
  EXPECT_EQ(describe(decoder), "pg ph");

  KeyDecoder as_they_come;
  as_they_come.feed("\x1b[200~ab", 0);
  EXPECT_EQ(describe(as_they_come), "pa pb");
}

TEST(KeyDecoder, TerminfoStringsWinOverTheBuiltInOnes) {
  KeyDecoder decoder;
  decoder.add("\x1b[11~", Key::silent());
  decoder.add("\x1b[25~", Key{KeyKind::Function, 7});
  decoder.add("\x1bOP\x1b", Key{KeyKind::Function, 9});  // a string that extends a known one
  EXPECT_EQ(decode(decoder, "\x1b[11~\x1b[25~"), "- F7");
  EXPECT_EQ(decode(decoder, "\x1bOP"), "F1");
  EXPECT_EQ(decode(decoder, "\x1bOP\x1b"), "F9");
  EXPECT_EQ(decode(decoder, "\x1bOPz"), "F1 z");
}

}  // namespace

namespace {

// Typed text is read in the locale's character set: a character code page 437 has gives its
// code, one it lacks a key that types nothing; keys and the Esc rules stay as in UTF-8.
TEST(KeyDecoder, ReadsTypedTextInTheLocalesCharacterSet) {
  struct LocaleRow {
    const char* source;   // localedef's input; empty for a locale every machine has
    const char* charmap;  // or the whole name of that locale
    std::string bytes;
    const char* keys;
  };
  const LocaleRow rows[] = {
      {"en_US", "ISO-8859-1", "caf\xe9", "c a f #130"},
      {"en_US", "ISO-8859-1", "\xa3\xb1\xc9\xff", "#156 #241 #144 #152"},
      {"en_US", "ISO-8859-1", "\xfe\xd7z", "- - z"},  // þ and × are not in code page 437
      {"en_US", "ISO-8859-1", "\x1bOP\x1b\xe9\r", "F1 - Enter"},  // Alt+é, one press
      {"en_US", "ISO-8859-15", "\xa4\xe9", "- #130"},             // € has no code
      {"ru_RU", "KOI8-R", "\x80\x81\x9b\xc1", "#196 #179 #245 -"},
      {"", "C", "\xc3\xa9z", "z"},
      {"", "C.UTF-8", "\xc3\xa9z", "#130 z"},
      {"", "xx_NOWHERE.NONE", "\xe9z", "z"},  // no such locale: ASCII, as in C
  };
  zan::test::each_locale(rows, [](const LocaleRow& row, const std::string& name) {
    KeyDecoder decoder;
    zan::test::opening_locale([&] { decoder.use_locale(name.c_str()); });
    EXPECT_EQ(decode(decoder, row.bytes), row.keys);
  });
}

}  // namespace
