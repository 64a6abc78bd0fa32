// The lines of a recording (asciicast v2) and the engine of the one terminal recordings are made
// for: the JSON and base64 the header and events are written in, the header's fields, each key's
// text read back through the key decoder, and the fixed terminal's bytes.
#include "asciicast.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_decoder.h"
#include "support/recorded_terminals.h"
#include "terminal_keys.h"
#include "xterm_caps.h"
#include "zan/cp437.h"
#include "zan/screen.h"

namespace {

namespace cast = zan::detail::asciicast;
using zan::Key;
using zan::KeyKind;

TEST(Asciicast, JsonStringEscapesWhatJsonMustAndKeepsValidUtf8) {
  struct Case {
    std::string text;
    std::string json;
  };
  const std::vector<Case> cases = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x01\x1b[m\x1f\x7f", 7), "\"\\u0000\\u0001\\u001b[m\\u001f\\u007f\""},
      {"\xE2\x95\x90\xE2\x95\x97 \xC3\xA9 \xF0\x9F\x82\xA1",
       "\"\xE2\x95\x90\xE2\x95\x97 \xC3\xA9 \xF0\x9F\x82\xA1\""},
      // Not UTF-8, each byte U+FFFD: a stray continuation, an overlong form, a surrogate, a
      // value past U+10FFFF, a lead byte cut short by the end and by a plain character.
      {"a\x80z", "\"a\xEF\xBF\xBDz\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xE2\x95", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xE2x", "\"\xEF\xBF\xBDx\""},
  };
  for (const auto& c : cases) EXPECT_EQ(cast::json_string(c.text), c.json) << c.text;
}

TEST(Asciicast, Base64AsRfc4648Has) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\x00\xff\xfe\x03\r\n", 6), "AP/+Aw0K"},
  };
  for (const auto& c : cases) EXPECT_EQ(cast::base64(c.bytes), c.text) << c.bytes;
}

TEST(Asciicast, HeaderHoldsAsciicastsFieldsAndWhatReplaysTheGame) {
  cast::Header header;
  header.program = "zanplay";
  header.program_version = "1.2";
  header.build = "0123abcd";
  header.timestamp = 1798000000;
  header.seed = 18446744073709551615u;
  header.credit = 1000;
  header.pace_us = 100;
  header.routines = {"BACC", "KE\"YS"};
  header.keys_zan = "F1,LOOK\r\n";
  EXPECT_EQ(cast::header_line(header),
            "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": 1798000000, "
            "\"env\": {\"TERM\": \"xterm-256color\"}, \"program\": \"zanplay\", "
            "\"program_version\": \"1.2\", \"build\": \"0123abcd\", "
            "\"seed\": 18446744073709551615, \"credit\": 1000, \"pace\": 100, "
            "\"routines\": [\"BACC\", \"KE\\\"YS\"], \"keys_zan\": \"RjEsTE9PSw0K\"}\n");

  // No KEYS.ZAN at the start, the menu (no routines), a graduation's MARK.ZAN, and a credit
  // that is a float's own value: written so that it reads back as the same float.
  header.routines.clear();
  header.keys_zan.reset();
  header.mark_zan = "123456\r\n";
  header.credit = 0.1f;
  const std::string line = cast::header_line(header);
  EXPECT_NE(line.find("\"credit\": 0.100000001, "), std::string::npos) << line;
  EXPECT_EQ(static_cast<float>(std::stod("0.100000001")), 0.1f);
  EXPECT_NE(line.find("\"routines\": [], \"keys_zan\": null, \"mark_zan\": \"MTIzNDU2DQo=\"}\n"),
            std::string::npos)
      << line;
  EXPECT_EQ(line.find('\n'), line.size() - 1);
}

TEST(Asciicast, EventLineTimeInSecondsWithSixDecimals) {
  EXPECT_EQ(cast::event_line(0, 'o', "\x1b[H"), "[0.000000, \"o\", \"\\u001b[H\"]\n");
  EXPECT_EQ(cast::event_line(1'234'567, 'i', "\r"), "[1.234567, \"i\", \"\\r\"]\n");
  EXPECT_EQ(cast::event_line(3'600'000'001, 'm', "paste"), "[3600.000001, \"m\", \"paste\"]\n");
}

// Every key the services can be given, as its "i" text, fed to the decoder of an xterm-256color
// in UTF-8: the same key comes back (a pasted character comes back typed; the "m" event `paste`
// before it says it was pasted).
TEST(Asciicast, EachKeysTextDecodesToTheSameKey) {
  std::vector<Key> keys = {Key::enter(), Key::backspace(), Key::escape(), Key::silent()};
  for (int n = 1; n <= zan::kFunctionKeys; ++n) keys.push_back(Key::function(n));
  for (int code = 0; code < 256; ++code) {
    // Codes 0, 8, 13 and 27 are typed as the keys above; the glyph of 0 is a blank (U+0020).
    if (code == 0) continue;
    keys.push_back(Key::character(code));
  }
  keys.push_back(Key::pasted(0xC9));

  zan::detail::KeyDecoder decoder;
  decoder.add_keys(zan::detail::key_strings(zan::detail::xterm::description()));
  decoder.use_locale("C.UTF-8");
  long long now = 0;
  for (const Key& key : keys) {
    const std::string text = cast::key_text(key);
    decoder.feed(text, now);
    now += 10 * zan::detail::kEscapeWaitUs;
    decoder.tick(now);
    const auto got = decoder.take();
    ASSERT_TRUE(got) << "no key for the text of kind " << static_cast<int>(key.kind) << " code "
                     << key.code;
    const Key want = key.kind == KeyKind::Pasted ? Key::character(key.code) : key;
    EXPECT_EQ(*got, want) << "text of kind " << static_cast<int>(key.kind) << " code " << key.code
                          << " came back as kind " << static_cast<int>(got->kind) << " code "
                          << got->code;
    EXPECT_FALSE(decoder.take()) << "one key's text gave two keys, code " << key.code;
  }
  EXPECT_EQ(cast::key_text(Key::function(1)), "\x1bOP");
  EXPECT_EQ(cast::key_text(Key::function(10)), "\x1b[21~");
  EXPECT_EQ(cast::key_text(Key::character(0xCD)), "\xE2\x95\x90");
}

// The recording's terminal takes no rep: a run of one glyph goes out as that many glyphs, as
// the player's xterm-256color would be sent them with rep, so the "o" events do not depend on
// whether the player's terminal had it.
TEST(Asciicast, RecordingTerminalSendsEachGlyphWithoutRepInUtf8) {
  zan::Screen screen;
  screen.move_cursor(3, 1);
  screen.print(std::string(20, '*'), zan::LineEnd::End);
  screen.print("\xCD\xBB", zan::LineEnd::Stay);
  const std::string run(20, '*');

  zan::Screen for_recording = screen;
  zan::detail::TerminalOutput recording = cast::recording_output();
  std::string recorded;
  recording.present(for_recording, recorded);
  EXPECT_NE(recorded.find(run), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("\xE2\x95\x90\xE2\x95\x97"), std::string::npos) << recorded;
  EXPECT_EQ(recorded.find("b"), std::string::npos) << "a rep in " << recorded;
  EXPECT_EQ(recording.rows(), 25);
  EXPECT_EQ(recording.cols(), 80);

  // The same screen on an xterm-256color whose terminfo entry has rep (ncurses' has) does use
  // it: the recording's engine is a second one, beside the terminal's.
  const auto terminal = zan::test::recorded_terminal("xterm-256color");
  ASSERT_TRUE(terminal);
  zan::detail::TerminalOutput players(zan::detail::TerminalCaps::from_description(*terminal, false),
                                      true);
  std::string sent;
  players.present(screen, sent);
  EXPECT_EQ(sent.find(run), std::string::npos) << sent;
  EXPECT_NE(sent.find("\x1b[19b"), std::string::npos) << sent;

  // Presented again unchanged, nothing goes out.
  std::string again;
  recording.present(for_recording, again);
  EXPECT_EQ(again, "");
}

}  // namespace
