// In Chinese, Japanese and Korean locales the terminal console asks the terminal once, at start,
// how wide it draws the box, block and suit glyphs; here the terminal answers as such terminals
// do: the glyph in one cell, in two, with the line-drawing set in two as well, not at all, or
// too late.
#include <gtest/gtest.h>

#include <string>

#include "pty_harness.h"
#include "support/locales.h"
#include "support/text.h"

namespace {

using zan::e2e::CursorReports;
using zan::e2e::PtyProgram;
using zan::e2e::RunOptions;
using zan::test::trimmed;

const std::string kProbe = std::string(ZAN_TEST_BIN_DIR) + "/console_probe";
constexpr const char* kAsk = "\x1b[6n";  // the request for the cursor's place

// The console probe in the locale `source`.UTF-8, made with localedef; none where it cannot be.
bool probe_in(const char* source, const std::string& mode, CursorReports reports,
              RunOptions& options) {
  const auto& locales = zan::test::locale_dir();
  const std::string locale = locales.make(source, "UTF-8");
  if (locale.empty()) return false;
  options.argv = {kProbe, mode};
  options.capture_stderr = true;
  options.env = {
      {"LANG", locale}, {"LOCPATH", locales.path()}, {"LSAN_OPTIONS", locales.leak_suppressions()}};
  options.cursor_reports = reports;
  return true;
}

// The probe's "glyphs" screen has every code on rows 1-4: ♥ (3) at row 1, column 4, ═ (205) at
// row 4, column 14, ▀ (223) at row 4, column 32.
TEST(GlyphWidth, InEastAsianLocalesTheGlyphsFollowTheCellsTheTerminalTakes) {
  struct Case {
    const char* name;
    const char* source;
    CursorReports reports;
    bool asks;
    const char* heart;
    const char* double_line;
    const char* upper_half;
  };
  const Case cases[] = {
      {"ja, one cell", "ja_JP", CursorReports::AsShown, true, "♥", "═", "▀"},
      // The line-drawing set's ─ is what libvterm shows for its q.
      {"ja, two cells", "ja_JP", CursorReports::WideGlyphs, true, "H", "─", "\""},
      {"zh, two cells, the line-drawing set too", "zh_CN", CursorReports::WideLineDrawing, true,
       "H", "=", "\""},
      {"ko, no answer", "ko_KR", CursorReports::Never, true, "♥", "═", "▀"},
      {"en, never asked", "en_US", CursorReports::WideGlyphs, false, "♥", "═", "▀"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    if (!probe_in(c.source, "glyphs", c.reports, options)) {
      GTEST_SKIP() << "localedef cannot make " << c.source << ".UTF-8 here";
    }
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("ready")) << program.screen_text();
    EXPECT_EQ(program.cell(1, 4).text, c.heart);
    EXPECT_EQ(program.cell(4, 14).text, c.double_line);
    EXPECT_EQ(program.cell(4, 32).text, c.upper_half);
    EXPECT_EQ(program.output().find(kAsk) != std::string::npos, c.asks);
    program.type("x");
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_EQ(program.status().code, 0) << program.stderr_text();
  }
}

// What the question wrote is blanked and the cursor put back: a program that draws nothing
// leaves the screen it found as it was, whatever the cells the glyphs took.
TEST(GlyphWidth, TheQuestionLeavesTheScreenAsItWasFound) {
  for (const CursorReports reports :
       {CursorReports::AsShown, CursorReports::WideGlyphs, CursorReports::WideLineDrawing}) {
    SCOPED_TRACE(static_cast<int>(reports));
    RunOptions options;
    if (!probe_in("ja_JP", "status", reports, options)) {
      GTEST_SKIP() << "localedef cannot make ja_JP.UTF-8 here";
    }
    options.screen_before = "old text\r\n$ ";
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_EQ(program.status().code, 5) << program.stderr_text();
    EXPECT_NE(program.output().find(kAsk), std::string::npos);
    EXPECT_EQ(program.screen_text(), "old text\n$\n" + std::string(23, '\n'));
    EXPECT_EQ(program.cursor_row(), 2);
    EXPECT_EQ(program.cursor_col(), 3);
  }
}

// An answer held back past the console's wait is dropped when it comes, and is no key; keys
// typed before an answer stay keys.
TEST(GlyphWidth, AnAnswerThatComesTooLateIsNoKeyAndKeysBeforeAnAnswerStay) {
  struct Case {
    const char* name;
    CursorReports reports;
    const char* typed_at_start;
    const char* codes;  // what the probe's "keys" mode read, on row 2
  };
  const Case cases[] = {
      {"a late answer", CursorReports::Held, "", "113"},
      {"keys typed ahead", CursorReports::WideGlyphs, "ab", "97 98 113"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    if (!probe_in("ja_JP", "keys", c.reports, options)) {
      GTEST_SKIP() << "localedef cannot make ja_JP.UTF-8 here";
    }
    PtyProgram program(options);
    program.send(c.typed_at_start);
    ASSERT_TRUE(program.wait_for_text("keys")) << program.screen_text();
    program.release_reports();
    program.type("q");
    ASSERT_TRUE(program.wait_for_exit()) << program.screen_text();
    EXPECT_EQ(trimmed(program.row_text(2)), c.codes);
  }
}

}  // namespace
