// The key decoder's answers to requests for the cursor's place: taken as answers while one is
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

}  // namespace
