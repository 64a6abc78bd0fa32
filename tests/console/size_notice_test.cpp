// The notice for a terminal too small for the screen, broken into lines: never wider than the
// terminal, so that no line wraps by itself, and never a byte that the terminal takes for a
// control or, outside UTF-8, for part of a character.
#include "size_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zan::detail::notice_lines;

TEST(SizeNotice, LinesKeepToTheTerminalsWidth) {
  struct Row {
    const char* name;
    std::string text;
    int width;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {"between words", "one two three four", 9, {"one two", "three", "four"}},
      {"a line as wide as the terminal", "one two", 7, {"one two"}},
      {"a word wider than the terminal is cut",
       "a terminal of 5x20",
       5,
       {"a", "termi", "of", "5x20"}},
      {"controls and bytes outside ASCII are blanks",
       "tab\there \x1b[2J caf\xc3\xa9",
       40,
       {"tab here  [2J caf  "}},
      {"a width of none is one column", "ab c", 0, {"a", "c"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(notice_lines(row.text, row.width), row.lines);
  }
}

}  // namespace
