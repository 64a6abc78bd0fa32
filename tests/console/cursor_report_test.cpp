// The key decoder's answers to requests for the cursor's place, and to the start-up probe's and
// each frame's other requests (device status, DECRQM, XTVERSION): taken as answers while one is
// owed, whenever they come and however they are cut, and keys otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_decoder.h"
#include "support/recorded_terminals.h"
#include "terminal_keys.h"

namespace {

using zan::Key;
using zan::detail::KeyDecoder;

TEST(KeyDecoderCursorReports, AnOwedAnswerIsNoKeyAndTheRestStayKeys) {
  struct Case {
    const char* name;
    int owed;
    std::vector<std::string> reads;  // fed one after another, a millisecond apart
    std::vector<Key> keys;
    std::vector<std::pair<int, int>> reports;  // row, column
  };
  const Case cases[] = {
      {"an answer owed", 1, {"\x1b[12;40R"}, {}, {{12, 40}}},
      {"keys around it", 1, {"a\x1b[1;2Rb"}, {Key::character('a'), Key::character('b')}, {{1, 2}}},
      {"cut across reads", 1, {"\x1b[3", ";1", "7R"}, {}, {{3, 17}}},
      {"two owed", 2, {"\x1b[1;1R\x1b[1;3R"}, {}, {{1, 1}, {1, 3}}},
      // xterm's Shift+F3 has the same shape: a key that types nothing when no answer is owed.
      {"none owed", 0, {"\x1b[1;2R"}, {Key::silent()}, {}},
      {"one owed, two come", 1, {"\x1b[5;1R\x1b[1;2R"}, {Key::silent()}, {{5, 1}}},
      {"not of that shape", 1, {"\x1b[5R\x1b[;3R"}, {Key::silent(), Key::silent()}, {}},
      {"an Esc typed first", 1, {"\x1b", "\x1b[2;2R"}, {Key::escape()}, {{2, 2}}},
  };
  const auto terminal = zan::test::recorded_terminal("xterm-256color");
  ASSERT_TRUE(terminal);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    decoder.add_keys(zan::detail::key_strings(*terminal));
    for (int i = 0; i < c.owed; ++i) decoder.expect_cursor_report();
    long long now_us = 0;
    for (const std::string& bytes : c.reads) {
      decoder.feed(bytes, now_us);
      now_us += 1'000;
    }
    decoder.tick(now_us + 1'000'000);
    std::vector<Key> keys;
    while (const auto key = decoder.take()) keys.push_back(*key);
    EXPECT_EQ(keys, c.keys);
    std::vector<std::pair<int, int>> reports;
    while (const auto report = decoder.take_cursor_report()) {
      reports.emplace_back(report->row, report->col);
    }
    EXPECT_EQ(reports, c.reports);
  }
}

TEST(KeyDecoderAnswers, AnOwedAnswerIsNoKeyAndTheKeysAroundItStay) {
  using Kind = KeyDecoder::AnswerKind;
  struct Owed {
    int status = 0;
    int mode = 0;
    int version = 0;
  };
  struct Case {
    const char* name;
    Owed owed;
    std::vector<std::string> reads;  // fed one after another, a millisecond apart
    std::vector<Key> keys;
    std::vector<std::string> answers;  // "mode 2026 2", "version XTerm(390)"
    int status_owed_after = 0;
  };
  const Key a = Key::character('a');
  const Key b = Key::character('b');
  const Case cases[] = {
      {"a status answer", {1, 0, 0}, {"a\x1b[0nb"}, {a, b}, {}, 0},
      {"a fault reported is an answer too", {1, 0, 0}, {"\x1b[3n"}, {}, {}, 0},
      {"two status answers cut across reads", {2, 0, 0}, {"\x1b[", "0n\x1b", "[0n"}, {}, {}, 0},
      {"a status answer none owed", {0, 0, 0}, {"\x1b[0n"}, {Key::silent()}, {}, 0},
      {"one owed, two come", {1, 0, 0}, {"\x1b[0n\x1b[0n"}, {Key::silent()}, {}, 0},
      {"a mode's state", {0, 1, 0}, {"\x1b[?2026;2$y"}, {}, {"mode 2026 2"}, 0},
      {"a mode the terminal does not know", {0, 1, 0}, {"\x1b[?2026;0$y"}, {}, {"mode 2026 0"}, 0},
      {"a mode's state none owed", {0, 0, 0}, {"\x1b[?2026;2$y"}, {Key::silent()}, {}, 0},
      {"a name and version", {0, 0, 1}, {"\x1bP>|XTerm(390)\x1b\\"}, {}, {"version XTerm(390)"}, 0},
      {"ended by BEL", {0, 0, 1}, {"\x1bP>|tmux 3.3a\x07"}, {}, {"version tmux 3.3a"}, 0},
      {"cut across reads, keys around",
       {0, 0, 1},
       {"a\x1bP>|foo", "t(1.16)\x1b", "\\b"},
       {a, b},
       {"version foot(1.16)"},
       0},
      // Alt+P when no name is owed.
      {"Esc P none owed", {0, 0, 0}, {"\x1bP"}, {Key::silent()}, {}, 0},
      {"another device control string", {0, 0, 1}, {"\x1bP1$r0m\x1b\\a"}, {a}, {}, 0},
      {"the whole probe's answers",
       {1, 1, 1},
       {"\x1bP>|XTerm(390)\x1b\\\x1b[?2026;1$y\x1b[0n"},
       {},
       {"version XTerm(390)", "mode 2026 1"},
       0},
      {"a status still owed", {2, 0, 0}, {"\x1b[0n"}, {}, {}, 1},
  };
  const auto terminal = zan::test::recorded_terminal("xterm-256color");
  ASSERT_TRUE(terminal);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    decoder.add_keys(zan::detail::key_strings(*terminal));
    for (int i = 0; i < c.owed.status; ++i) decoder.expect_answer(Kind::Status);
    for (int i = 0; i < c.owed.mode; ++i) decoder.expect_answer(Kind::Mode);
    for (int i = 0; i < c.owed.version; ++i) decoder.expect_answer(Kind::Version);
    long long now_us = 0;
    for (const std::string& bytes : c.reads) {
      decoder.feed(bytes, now_us);
      now_us += 1'000;
    }
    decoder.tick(now_us + 1'000'000);
    std::vector<Key> keys;
    while (const auto key = decoder.take()) keys.push_back(*key);
    EXPECT_EQ(keys, c.keys);
    std::vector<std::string> answers;
    while (const auto answer = decoder.take_answer()) {
      if (answer->kind == Kind::Mode) {
        answers.push_back("mode " + std::to_string(answer->mode) + " " +
                          std::to_string(answer->state));
      } else {
        answers.push_back("version " + answer->text);
      }
    }
    EXPECT_EQ(answers, c.answers);
    EXPECT_EQ(decoder.answers_owed(Kind::Status), c.status_owed_after);
  }
}

// A terminal that answered the status request sent after the name's and the mode's, but not
// those: they are not waited for any more, and an Esc P typed later is Alt+P again.
TEST(KeyDecoderAnswers, AnswersNotOwedAnyMoreAreKeysAgain) {
  using Kind = KeyDecoder::AnswerKind;
  KeyDecoder decoder;
  decoder.expect_answer(Kind::Version);
  decoder.expect_answer(Kind::Mode);
  decoder.stop_expecting(Kind::Version);
  decoder.stop_expecting(Kind::Mode);
  decoder.feed("\x1bP", 0);
  decoder.feed("a", 100'000);
  decoder.tick(200'000);
  std::vector<Key> keys;
  while (const auto key = decoder.take()) keys.push_back(*key);
  EXPECT_EQ(keys, (std::vector<Key>{Key::silent(), Key::character('a')}));
  EXPECT_FALSE(decoder.take_answer());
}

}  // namespace
