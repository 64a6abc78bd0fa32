// The terminal console's output engine, driven with a screen model and the xterm-256color
// description, its bytes compared with what that terminal must be sent.
#include "terminal_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/recorded_terminals.h"
#include "zan/cp437.h"
#include "zan/screen.h"

namespace {

using zan::Cell;
using zan::LineEnd;
using zan::Screen;
using zan::detail::TerminalCaps;
using zan::detail::TerminalOutput;

class TerminalOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto terminal = zan::test::recorded_terminal("xterm-256color");
    ASSERT_TRUE(terminal);
    caps_ = TerminalCaps::from_description(*terminal, false);
  }

  std::string present(TerminalOutput& output) {
    std::string out;
    output.present(screen_, out);
    return out;
  }

  TerminalCaps caps_;
  Screen screen_;
};

// ISO-8859-1 as a character set for the engine: the codes whose glyph is U+0020-U+007E or
// U+00A0-U+00FF, each as the byte of that number.
zan::detail::Charset latin1() {
  zan::detail::Charset charset{};
  for (int code = 0; code < 256; ++code) {
    const char32_t glyph = zan::cp437_unicode(static_cast<std::uint8_t>(code));
    if ((glyph >= 0x20 && glyph < 0x7F) || (glyph >= 0xA0 && glyph <= 0xFF)) {
      charset[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(glyph);
    }
  }
  return charset;
}

// The sequences of xterm-256color that the goldens below are written in.
constexpr const char* kReset = "\x1b(B\x1b[m";
constexpr const char* kWhiteOnBlack = "\x1b[37m\x1b[40m";
constexpr const char* kShow = "\x1b[?12l\x1b[?25h";

TEST_F(TerminalOutputTest, SendsOnlyWhatChangedAndNothingWhenNothingDid) {
  TerminalOutput output(caps_, true);
  screen_.move_cursor(3, 5);
  screen_.print("ab", LineEnd::Stay);
  EXPECT_EQ(present(output), std::string("\x1b[3;5H") + kReset + kWhiteOnBlack + "ab" + kShow);
  EXPECT_EQ(present(output), "");

  screen_.move_cursor(3, 6);
  screen_.print("c", LineEnd::Stay);  // over the b
  EXPECT_EQ(present(output), "\x1b[3;6Hc");

  // Rewriting a cell with what it shows already sends nothing but the cursor's move.
  screen_.move_cursor(3, 5);
  screen_.print("a", LineEnd::Stay);
  EXPECT_EQ(present(output), "\x1b[3;6H");
}

TEST_F(TerminalOutputTest, SendsColoursOnlyWhereTheyChange) {
  TerminalOutput output(caps_, true);
  screen_.show_cursor(false);
  screen_.move_cursor(1, 1);
  screen_.print("ab", LineEnd::Stay);
  screen_.set_colour(0, 7);
  screen_.print("cd", LineEnd::Stay);
  screen_.set_colour(0, 4);  // BIOS red background is ANSI 1
  screen_.print("e", LineEnd::Stay);
  screen_.set_colour(1, 4);  // BIOS blue is ANSI 4
  screen_.print("f", LineEnd::Stay);
  EXPECT_EQ(present(output), std::string("\x1b[?25l\x1b[1;1H") + kReset + kWhiteOnBlack +
                                 "ab\x1b[30m\x1b[47mcd\x1b[41me\x1b[34mf");
}

TEST_F(TerminalOutputTest, SendsAFullWidthScrollAsARealOneOfThoseRows) {
  TerminalOutput output(caps_, true);
  screen_.move_cursor(24, 1);
  screen_.print("first", LineEnd::Stay);
  present(output);

  screen_.end_line();
  // The region, the cursor to its bottom (where it is shown), a line feed there; the record
  // moved with it, so the text is not sent again, with bce the blank row needs nothing either,
  // and the cursor is where the model has it.
  EXPECT_EQ(present(output), "\x1b[1;24r\x1b[24;1H\n");

  // Same region: the scroll alone. Before the cells the region is the whole screen again.
  screen_.print("x", LineEnd::End);
  screen_.print("y", LineEnd::End);
  EXPECT_EQ(present(output), "\x1b[2S\x1b[1;25r\x1b[22;1Hx\x1b[23;1Hy\x1b[24;1H");
}

TEST_F(TerminalOutputTest, ScrollsDownAndWithinAWindowOfRows) {
  TerminalOutput output(caps_, true);
  screen_.show_cursor(false);
  present(output);
  const Cell blank{32, 7, 0, true};
  screen_.move_window(5, 1, 10, 80, 1, false, blank);
  // With bce the blank's colours come first: the terminal fills the freed row with them.
  EXPECT_EQ(present(output), std::string(kReset) + kWhiteOnBlack + "\x1b[5;10r\x1b[T");
  screen_.move_window(5, 1, 10, 80, 2, false, blank);
  EXPECT_EQ(present(output), "\x1b[2T");
}

// The opening split of the graduation: the halves take turns, each request presented. Each
// scroll sets its own region and nothing more; the whole screen comes back with the first cell.
TEST_F(TerminalOutputTest, AlternatingRegionsAreSetOnlyWhenTheyChange) {
  TerminalOutput output(caps_, true);
  screen_.show_cursor(false);
  present(output);
  const Cell blank{32, 7, 0, true};
  std::string split;
  for (int step = 0; step < 2; ++step) {
    screen_.move_window(1, 1, 12, 80, 1, true, blank);
    split += present(output);
    screen_.move_window(13, 1, 24, 80, 1, false, blank);
    split += present(output);
  }
  const std::string step = "\x1b[1;12r\x1b[S\x1b[13;24r\x1b[T";
  EXPECT_EQ(split, std::string(kReset) + kWhiteOnBlack + step + step);

  screen_.move_cursor(12, 33);
  screen_.print("GOODBYE", LineEnd::Stay);
  EXPECT_EQ(present(output), "\x1b[1;25r\x1b[12;33HGOODBYE");

  std::string out;
  output.give_back(screen_, out);
  EXPECT_TRUE(out.starts_with("\x1b[1;25r")) << "the region is always given back whole";
}

// The caps of the recorded terminal type `type`, false when it was not recorded.
bool caps_of(const char* type, TerminalCaps& caps) {
  const auto terminal = zan::test::recorded_terminal(type);
  if (terminal) caps = TerminalCaps::from_description(*terminal, false);
  return terminal.has_value();
}

// One step of the split on each kind of terminal: where indn and rin scroll the region wherever
// the cursor is, the step needs no cursor move; elsewhere the cursor goes to the edge the rows
// leave by first, and a terminal without a scroll by count uses a line feed and reverse index.
TEST_F(TerminalOutputTest, AScrollStepMovesTheCursorOnlyWhereTheScrollNeedsIt) {
  struct Case {
    const char* type;
    std::string up;    // the scroll of rows 1-12
    std::string down;  // and of rows 13-24
  };
  // Without bce the freed rows are sent after each scroll, the region the whole screen again,
  // and the next scroll goes in plain attributes (tmux's sgr0 first, after the freed row's
  // colours; vt100 has no colours to reset).
  const Case cases[] = {
      {"xterm-256color", "\x1b[1;12r\x1b[S", "\x1b[13;24r\x1b[T"},
      {"tmux-256color", "\x1b[1;12r\x1b[S", "\x1b[m\x0f\x1b[13;24r\x1b[T"},
      {"vt100", "\x1b[1;12r\x1b[12;1H\n", "\x1b[13;24r\x1b[13;1H\x1bM"},
      {"linux", "\x1b[1;12r\x1b[12;1H\n", "\x1b[13;24r\x1b[13;1H\x1bM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TerminalCaps caps;
    if (!caps_of(c.type, caps)) GTEST_SKIP() << "no terminfo entry for " << c.type;
    TerminalOutput output(caps, true);
    screen_.reset();
    screen_.show_cursor(false);
    present(output);
    const Cell blank{32, 7, 0, true};
    screen_.move_window(1, 1, 12, 80, 1, true, blank);
    const std::string up = present(output);
    screen_.move_window(13, 1, 24, 80, 1, false, blank);
    const std::string down = present(output);
    // Only the colours of the freed row before the scroll.
    ASSERT_NE(up.find(c.up), std::string::npos) << up;
    EXPECT_EQ(up.substr(up.find("\x1b[1;12r"), c.up.size()), c.up);
    EXPECT_TRUE(down.starts_with(c.down)) << down;
    if (caps.bce) {
      EXPECT_TRUE(up.ends_with(c.up)) << up;
      EXPECT_EQ(down, c.down);
    }
  }
}

// A cleared viewport over text: one region scrolled by its height where the terminal fills the
// rows in the current colours (bce) and scrolls by count, on a wider terminal too (the rows go
// whole); elsewhere, and where only a row differs, the rows are sent as before.
TEST_F(TerminalOutputTest, AClearedViewportIsOneRegionWhereItComesOutRight) {
  struct Case {
    const char* name;
    const char* type;
    int terminal_cols;
    int rows_of_text;  // rows 1.. that show text before the clear, the rest to 24 blanks
    std::string sent;  // empty: sent row by row, with no scroll region
  };
  const Case cases[] = {
      {"bce and indn", "xterm-256color", 80, 24,
       "\x1b[1;24r\x1b[24S\x1b[1;25r\x1b[6;18H\x1b[30m\x1b[47mZ"},
      {"no bce: the rows would not be black", "tmux-256color", 80, 24, ""},
      {"no indn", "linux", 80, 24, ""},
      {"a wider terminal: its rows go whole", "xterm-256color", 100, 24,
       "\x1b[1;24r\x1b[24S\x1b[1;25r\x1b[6;18H\x1b[30m\x1b[47mZ"},
      {"one row of text: its erase is cheaper", "xterm-256color", 80, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalCaps caps;
    if (!caps_of(c.type, caps)) GTEST_SKIP() << "no terminfo entry for " << c.type;
    TerminalOutput output(caps, true);
    output.set_size(25, c.terminal_cols);
    screen_.reset();
    screen_.show_cursor(false);
    for (int row = 1; row <= 24; ++row) {
      screen_.move_cursor(row, 1);
      screen_.print(std::string(80, row <= c.rows_of_text ? 'x' : ' '), LineEnd::Stay);
    }
    present(output);
    screen_.set_colour(7, 0);
    screen_.clear_viewport();
    screen_.set_colour(0, 7);
    screen_.move_cursor(6, 18);
    screen_.print("Z", LineEnd::Stay);
    const std::string out = present(output);
    if (!c.sent.empty()) {
      EXPECT_EQ(out, c.sent);
    } else {
      EXPECT_EQ(out.find("\x1b[1;24r"), std::string::npos) << out;
      EXPECT_TRUE(out.starts_with("\x1b[1;1H")) << out;
    }
  }
}

TEST_F(TerminalOutputTest, LeavesNarrowMovesToCellUpdates) {
  TerminalOutput output(caps_, true);
  screen_.show_cursor(false);
  screen_.move_cursor(2, 3);
  screen_.print("ab", LineEnd::Stay);
  screen_.move_cursor(3, 3);
  screen_.print("cd", LineEnd::Stay);
  present(output);
  screen_.move_window(2, 2, 3, 40, 1, true, Cell{32, 7, 0, true});
  const std::string out = present(output);
  EXPECT_EQ(out.find("r"), std::string::npos) << "no scroll region for a narrow window";
  // The freed row is one run of 39 blanks, none of them on the terminal yet: one erase.
  EXPECT_EQ(out, "\x1b[2;3Hcd\x1b[3;2H\x1b[39X");
}

// Runs of blanks over text: an erase where it is cheaper than the blanks that differ, el only
// where the row is the terminal's whole width, and never over a cell the program did not write.
TEST_F(TerminalOutputTest, ErasesRunsOfBlanksWhereThatIsCheaper) {
  struct Case {
    const char* name;
    int first, last;    // the columns blanked on row 2, whose other cells show x
    int unknown_col;    // a cell of row 2 the program never wrote (0: none)
    int next_col;       // a y written after the run (0: none)
    int terminal_cols;  // the terminal's width
    bool bce;
    std::string sent;
  };
  const Case cases[] = {
      {"to the end of the row", 41, 80, 0, 0, 80, true, "\x1b[2;41H\x1b[K"},
      {"a wider terminal erases only the screen's cells", 41, 80, 0, 0, 100, true,
       "\x1b[2;41H\x1b[40X"},
      {"within the row, then a move to go on", 11, 40, 0, 41, 80, true,
       "\x1b[2;11H\x1b[30X\x1b[2;41Hy"},
      {"three blanks cost less than an erase", 78, 80, 0, 0, 80, true, "\x1b[2;78H   "},
      // Written as blanks (one, then rep), which take the colours in force.
      {"without bce an erase would not be black", 41, 80, 0, 0, 80, false, "\x1b[2;41H \x1b[39b"},
      {"the run stops at a cell never written", 41, 80, 61, 0, 80, true,
       "\x1b[2;41H\x1b[20X\x1b[2;62H\x1b[K"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    caps_.bce = c.bce;
    TerminalOutput output(caps_, true);
    output.set_size(25, c.terminal_cols);
    screen_.reset();
    screen_.show_cursor(false);
    for (int col = 1; col <= 80; ++col) {
      if (col != c.unknown_col) screen_.put(2, col, Cell{'x', 7, 0, true});
    }
    present(output);
    for (int col = c.first; col <= c.last; ++col) {
      if (col != c.unknown_col) screen_.put(2, col, Cell{' ', 7, 0, true});
    }
    if (c.next_col > 0) screen_.put(2, c.next_col, Cell{'y', 7, 0, true});
    EXPECT_EQ(present(output), c.sent);
  }
}

// A run of one glyph: the glyph once and rep for the rest where that is shorter, within column
// 80, short of a bottom-right cell that would scroll, and never over a cell not written. Only a
// glyph sent as one ASCII character is repeated (tmux and several terminals that call themselves
// xterm repeat nothing else); outside UTF-8 the line-drawing set's letters are ASCII too.
TEST_F(TerminalOutputTest, RepeatsARunOfOneAsciiGlyphWhereThatIsShorter) {
  struct Case {
    const char* name;
    std::uint8_t code;
    bool utf8;
    int first, last;  // the run on row `row`
    int row;
    int unknown_col;  // a cell of the run the program never wrote (0: none)
    bool last_cell_scrolls;
    bool has_rep;
    std::string sent;  // after the cursor move to the run's start
  };
  auto times = [](const std::string& glyph, int n) {
    std::string run;
    for (int i = 0; i < n; ++i) run += glyph;
    return run;
  };
  const std::string double_line = "\xe2\x95\x90";  // code 0xCD in UTF-8
  const Case cases[] = {
      {"a whole row", '*', true, 1, 80, 2, 0, false, true, "*\x1b[79b"},
      {"four more cost less as glyphs", 'x', true, 10, 14, 2, 0, false, true, "xxxxx"},
      {"five more are cheaper repeated", 'x', true, 10, 15, 2, 0, false, true, "x\x1b[5b"},
      {"the run stops at a cell never written", '*', true, 1, 80, 2, 41, false, true,
       "*\x1b[39b\x1b[2;42H*\x1b[38b"},
      {"not into a bottom-right cell that scrolls", '*', true, 1, 80, 25, 0, true, true,
       "*\x1b[78b"},
      {"a terminal without rep", 'x', true, 1, 6, 2, 0, false, false, "xxxxxx"},
      {"a card's top in UTF-8 goes as glyphs", 0xCD, true, 1, 41, 2, 0, false, true,
       times(double_line, 41)},
      {"so does a run of a suit", 0x03, true, 1, 10, 2, 0, false, true, times("\xe2\x99\xa5", 10)},
      {"outside UTF-8 the line-drawing set's letter is repeated", 0xCD, false, 1, 80, 2, 0, false,
       true, "\x1b(0q\x1b[79b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    caps_.repeat_last = c.has_rep;
    caps_.last_cell_scrolls = c.last_cell_scrolls;
    TerminalOutput output(caps_, c.utf8);
    screen_.reset();
    screen_.show_cursor(false);
    present(output);
    for (int col = c.first; col <= c.last; ++col) {
      if (col != c.unknown_col) screen_.put(c.row, col, Cell{c.code, 7, 0, true});
    }
    const std::string move = "\x1b[" + std::to_string(c.row) + ";" + std::to_string(c.first) + "H";
    EXPECT_EQ(present(output), move + kReset + kWhiteOnBlack + c.sent);
    EXPECT_EQ(present(output), "") << "the record holds the repeated cells";
  }
}

// GNU screen ignores rep, also under a TERM whose terminal has it (TERM=xterm-256color inside
// screen): inside screen a run goes out as its glyphs.
TEST_F(TerminalOutputTest, InsideGnuScreenARunGoesOutAsItsGlyphs) {
  struct Case {
    bool inside_screen;
    std::string sent;
  };
  const Case cases[] = {
      {false, "*\x1b[79b"},
      {true, std::string(80, '*')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inside_screen ? "inside screen" : "outside screen");
    const auto terminal = zan::test::recorded_terminal("xterm-256color");
    ASSERT_TRUE(terminal);
    TerminalOutput output(TerminalCaps::from_description(*terminal, c.inside_screen), true);
    screen_.reset();
    screen_.show_cursor(false);
    present(output);
    for (int col = 1; col <= 80; ++col) screen_.put(2, col, Cell{'*', 7, 0, true});
    EXPECT_EQ(present(output), std::string("\x1b[2;1H") + kReset + kWhiteOnBlack + c.sent);
  }
}

// Without bce a terminal may fill the rows a scroll brings in with its default background or
// (tmux, screen) with the current one: the scroll goes out in plain attributes, so that they come
// in alike, and the freed rows are then sent as blanks.
TEST_F(TerminalOutputTest, WithoutBackgroundEraseScrollsInPlainAttributesAndSendsTheFreedRows) {
  struct Case {
    const char* name;
    bool colours;       // the terminal has setaf and setab; without, a light background is reverse
    int fg, bg;         // of the text before the scroll and of the row brought in
    std::string reset;  // sent before the scroll
    std::string blanks;
  };
  const std::string freed = " \x1b[79b";  // a blank and rep
  const Case cases[] = {
      {"white on black", true, 7, 0, kReset, kWhiteOnBlack + freed},
      {"a blue background", true, 7, 1, kReset, "\x1b[37m\x1b[44m" + freed},
      {"reverse video for a light background", false, 0, 7, kReset, "\x1b[7m" + freed},
      {"no colours, plain already", false, 7, 0, "", freed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalCaps caps = caps_;
    caps.bce = false;
    if (!c.colours) {
      caps.setaf.clear();
      caps.setab.clear();
    }
    TerminalOutput output(caps, true);
    screen_.reset();
    screen_.show_cursor(false);
    screen_.set_colour(c.fg, c.bg);
    screen_.move_cursor(24, 1);
    screen_.print("first", LineEnd::Stay);
    present(output);
    screen_.end_line();
    EXPECT_EQ(present(output), c.reset + "\x1b[1;24r\x1b[S\x1b[1;25r\x1b[24;1H" + c.blanks);
  }
}

TEST_F(TerminalOutputTest, NoTextCodeReachesTheTerminalAsAControl) {
  // A character set that claims controls for some glyphs (no locale's does) is not believed.
  zan::detail::Charset claims_controls = latin1();
  claims_controls[0x82] = 0x1B;  // é as Esc
  claims_controls[0x9C] = 0x9B;  // £ as the C1 CSI
  claims_controls[0x15] = 0x85;  // § as NEL
  claims_controls['A'] = 0x07;
  claims_controls['B'] = 0x7F;
  struct Case {
    const char* name;
    bool utf8;
    zan::detail::Charset charset;
  };
  const Case cases[] = {
      {"UTF-8", true, {}},
      {"plain", false, {}},
      {"ISO-8859-1", false, latin1()},
      {"a set that claims controls", false, claims_controls},
  };
  for (const Case& set : cases) {
    SCOPED_TRACE(set.name);
    const bool utf8 = set.utf8;
    TerminalOutput output(caps_, utf8);
    output.set_charset(set.charset);
    screen_.reset();
    for (int code = 0; code < 256; ++code) {
      screen_.put(1 + code / 64, 1 + code % 64, Cell{static_cast<std::uint8_t>(code), 7, 0});
    }
    const std::string out = present(output);
    // Escape sequences are the only controls: every ESC starts a CSI or a character set choice.
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto c = static_cast<unsigned char>(out[i]);
      ASSERT_FALSE(c < 0x20 && c != 0x1B) << "control " << int{c} << " at " << i;
      ASSERT_NE(c, 0x7F) << i;
      // Outside UTF-8 no C1 control either: bytes 0x80-0x9F are those to many terminals.
      if (!utf8) {
        ASSERT_FALSE(c >= 0x80 && c < 0xA0) << "C1 control " << int{c} << " at " << i;
      }
      if (c == 0x1B) {
        ASSERT_LT(i + 1, out.size());
        ASSERT_TRUE(out[i + 1] == '[' || out[i + 1] == '(') << i;
      }
    }
  }
}

TEST_F(TerminalOutputTest, PlainGlyphsUseTheLineDrawingSetWhereTheTerminalHasIt) {
  struct Case {
    std::uint8_t code;
    char with_acsc;  // as xterm-256color's acsc has it
    bool acs;
    char without;
  };
  const Case cases[] = {
      {0xC4, 'q', true, '-'},  {0xCD, 'q', true, '='},  {0xBA, 'x', true, '|'},
      {0xC9, 'l', true, '+'},  {0xD9, 'j', true, '+'},  {0xB1, 'a', true, '#'},
      {0xDB, '#', false, '#'},  // xterm's set has no solid block
      {0xDC, '_', false, '_'},  // the half blocks stay apart from the full one
      {0xDF, '"', false, '"'}, {0x82, 'e', false, 'e'}, {0xE1, 'B', false, 'B'},
      {0x03, 'H', false, 'H'}, {0x00, ' ', false, ' '}, {0x7F, '^', false, '^'},
      {'A', 'A', false, 'A'},
  };
  const TerminalOutput with(caps_, false);
  TerminalCaps bare = caps_;
  bare.acs = {};
  const TerminalOutput without(bare, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.code});
    EXPECT_EQ(with.plain_glyph(c.code).ch, c.with_acsc);
    EXPECT_EQ(with.plain_glyph(c.code).acs, c.acs);
    EXPECT_EQ(without.plain_glyph(c.code).ch, c.without);
    EXPECT_FALSE(without.plain_glyph(c.code).acs);
  }
}

// Outside UTF-8 a glyph that the terminal's character set has goes out as its byte there; the
// rest keep the line-drawing set and the ASCII stand-ins.
TEST_F(TerminalOutputTest, OutsideUtf8TheCharacterSetShowsTheGlyphsItHas) {
  struct Case {
    const char* name;
    zan::detail::Charset charset;
    std::string sent;  // for "café £5 ─═♥ §½" after the colours
  };
  zan::detail::Charset koi8_doubles{};  // a set with the double lines (KOI8-R has ═ as 0xA0)
  for (int code = 0x20; code < 0x7F; ++code) koi8_doubles[static_cast<std::size_t>(code)] = code;
  koi8_doubles[0xCD] = 0xA0;
  koi8_doubles[0xC4] = 0x80;  // and ─ as 0x80, a C1 control to most terminals
  const Case cases[] = {
      {"ISO-8859-1", latin1(),
       "caf\xe9 \xa3"
       "5 \x1b(0qq\x1b(BH \xa7\xbd"},
      {"ASCII", {}, "cafe L5 \x1b(0qq\x1b(BH S%"},
      {"a set with the double lines", koi8_doubles, "cafe L5 \x1b(0q\x1b(B\xa0H S%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalOutput output(caps_, false);
    output.set_charset(c.charset);
    screen_.reset();
    screen_.move_cursor(1, 1);
    screen_.print(
        "caf\x82 \x9c"
        "5 \xc4\xcd\x03 \x15\xab",
        LineEnd::Stay);
    EXPECT_EQ(present(output), std::string("\x1b[1;1H") + kReset + kWhiteOnBlack + c.sent + kShow);
  }
}

// rep repeats an ASCII character only in tmux and several terminals that call themselves xterm:
// a run of a glyph the character set sends as a byte above ASCII goes out glyph by glyph.
TEST_F(TerminalOutputTest, OutsideUtf8OnlyAnAsciiByteIsRepeated) {
  struct Case {
    std::uint8_t code;
    std::string sent;
  };
  const Case cases[] = {
      {0x82, std::string(8, '\xe9')},  // é in ISO-8859-1
      {'e', "e\x1b[7b"},               // ASCII
      {0xC4, "\x1b(0q\x1b[7b"},        // ─ from the line-drawing set's q
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.code});
    TerminalOutput output(caps_, false);
    output.set_charset(latin1());
    screen_.reset();
    screen_.show_cursor(false);
    present(output);
    for (int col = 1; col <= 8; ++col) screen_.put(2, col, Cell{c.code, 7, 0, true});
    EXPECT_EQ(present(output), std::string("\x1b[2;1H") + kReset + kWhiteOnBlack + c.sent);
  }
}

// A set with the solid block (vt100, linux, screen) takes it for the full block, the upper and
// lower half blocks keep stand-ins of their own: the title's block letters read as ZAN, not as
// blocks.
TEST_F(TerminalOutputTest, HalfBlocksStayApartFromTheFullOneOutsideUtf8) {
  TerminalCaps solid = caps_;
  solid.acs['0'] = '0';
  const TerminalOutput output(solid, false);
  struct Case {
    std::uint8_t code;
    char ch;
    bool acs;
  };
  const Case cases[] = {
      {0xDB, '0', true}, {0xDC, '_', false}, {0xDF, '"', false}, {0xDD, '0', true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.code});
    EXPECT_EQ(output.plain_glyph(c.code).ch, c.ch);
    EXPECT_EQ(output.plain_glyph(c.code).acs, c.acs);
  }
}

// Terminals such as screen, tmux, vt100 and linux show their line-drawing set only once it is
// enabled: outside UTF-8 it is enabled before anything else is sent, and again after forgetting
// (the shell may have reset the terminal meanwhile).
TEST_F(TerminalOutputTest, OutsideUtf8TheLineDrawingSetIsEnabledFirst) {
  struct Case {
    const char* type;
    bool utf8;
    std::string enable;  // what every present after forgetting starts with
  };
  const Case cases[] = {
      {"screen", false, "\x1b(B\x1b)0"},
      {"tmux-256color", false, "\x1b(B\x1b)0"},
      {"vt220", false, "\x1b)0"},
      {"linux", false, "\x1b)0"},
      {"screen", true, ""},
      {"xterm-256color", false, ""},  // it has none: its set is always there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.utf8 ? " UTF-8" : " plain"));
    const auto terminal = zan::test::recorded_terminal(c.type);
    ASSERT_TRUE(terminal);
    TerminalOutput output(TerminalCaps::from_description(*terminal, false), c.utf8);
    screen_.reset();
    screen_.move_cursor(1, 1);
    screen_.print("\xC4", LineEnd::Stay);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "first" : "after forgetting");
      std::string out;
      output.present(screen_, out);
      EXPECT_TRUE(out.starts_with(c.enable + "\x1b[1;1H")) << out;
      EXPECT_EQ(out.find(")0", c.enable.size()), std::string::npos) << out;
      output.forget();
    }
  }
}

TEST_F(TerminalOutputTest, PlacesTheCursorAsTheModelSays) {
  TerminalOutput output(caps_, true);
  screen_.move_cursor(1, 1);
  screen_.print(std::string(80, 'x'), LineEnd::Stay);
  ASSERT_EQ(screen_.cursor_col(), 81);
  const std::string out = present(output);
  EXPECT_TRUE(out.ends_with(std::string("\x1b[1;80H") + kShow)) << out;  // 81 shows at 80
  screen_.show_cursor(false);
  EXPECT_EQ(present(output), "\x1b[?25l");
  screen_.move_cursor(5, 5);
  EXPECT_EQ(present(output), "");  // a hidden cursor is not moved
  screen_.show_cursor(true);
  EXPECT_EQ(present(output), std::string("\x1b[5;5H") + kShow);
}

TEST_F(TerminalOutputTest, ForgettingSendsEverythingWrittenAgain) {
  TerminalOutput output(caps_, true);
  screen_.show_cursor(false);
  screen_.move_cursor(2, 1);
  screen_.print("again", LineEnd::Stay);
  const std::string first = present(output);
  output.forget();
  EXPECT_EQ(present(output), first.substr(std::string("\x1b[?25l").size()));
}

// The measuring baseline: each present sends every cell written, as glyphs, and a scroll is
// not sent as one but as the rows it left.
TEST_F(TerminalOutputTest, FullRepaintSendsEveryFrameWhole) {
  TerminalOutput output(caps_, true);
  output.set_full_repaint(true);
  screen_.show_cursor(false);
  screen_.move_cursor(1, 1);
  screen_.print("top", LineEnd::Stay);
  screen_.move_cursor(2, 1);
  screen_.print(std::string(80, ' '), LineEnd::Stay);
  const std::string frame = std::string("\x1b[1;1H") + kReset + kWhiteOnBlack + "top" +
                            "\x1b[2;1H" + std::string(80, ' ');
  EXPECT_EQ(present(output), "\x1b[?25l" + frame);
  EXPECT_EQ(present(output), frame) << "an unchanged frame goes out again";

  screen_.move_window(1, 1, 2, 80, 1, true, Cell{32, 7, 0, true});
  EXPECT_EQ(present(output), std::string("\x1b[1;1H") + kReset + kWhiteOnBlack +
                                 std::string(80, ' ') + "\x1b[2;1H" + std::string(80, ' '));
}

// The cursor goes to the start of the first row below what was written and shown, and what
// the terminal showed before below it is erased. The scroll region is set back only where it
// was set, since setting it moves the cursor: a program that wrote nothing leaves the cursor
// where it was.
TEST_F(TerminalOutputTest, GivesBackWithTheCursorBelowEverythingWritten) {
  struct Case {
    const char* name;
    std::vector<int> written_rows;
    int terminal_rows;
    bool scrolled;  // a full-width scroll was sent first
    std::string place;
  };
  const Case cases[] = {
      {"row 3", {3}, 25, false, "\x1b[4;1H\x1b[J"},
      {"row 24: row 25 is erased", {24}, 25, false, "\x1b[25;1H\x1b[J"},
      {"row 25 on a 25-row terminal", {25}, 25, false, "\x1b[25;1H\n"},
      {"row 25 on a taller one", {25}, 40, false, "\x1b[26;1H\x1b[J"},
      {"row 24 on a taller one", {24}, 40, false, "\x1b[25;1H\x1b[J"},
      {"row 24 on a 24-row terminal", {24}, 24, false, "\x1b[24;1H\n"},
      {"row 25 is not shown on a 24-row terminal", {3, 25}, 24, false, "\x1b[4;1H\x1b[J"},
      {"nothing", {}, 25, false, ""},
      {"nothing on a taller one", {}, 40, false, ""},
      {"after a scroll", {24}, 25, true, "\x1b[25;1H\x1b[J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen_.reset();
    screen_.show_cursor(false);
    TerminalOutput output(caps_, true);
    output.set_size(c.terminal_rows, 80);
    std::string out;
    if (c.scrolled) {
      screen_.move_window(1, 1, 24, 80, 1, true, Cell{32, 7, 0, true});
      output.present(screen_, out);
      ASSERT_NE(out.find("\x1b[1;24r"), std::string::npos);
      out.clear();
    }
    for (int row : c.written_rows) screen_.put(row, 7, Cell{'z', 7, 0});
    output.give_back(screen_, out);
    const std::string region = c.scrolled ? "\x1b[1;" + std::to_string(c.terminal_rows) + "r" : "";
    EXPECT_EQ(out, region + kReset + kShow + c.place);
  }
}

// A program that writes nothing and only waits for keys neither moves the cursor nor sets a
// scroll region: the terminal stays as found, and its error message starts where the cursor was.
// A cursor it hides and shows again comes back, where it was.
TEST_F(TerminalOutputTest, NothingWrittenMovesNothing) {
  TerminalOutput output(caps_, true);
  screen_.move_cursor(5, 5);
  EXPECT_EQ(present(output), "");
  screen_.show_cursor(false);
  EXPECT_EQ(present(output), "\x1b[?25l");
  screen_.show_cursor(true);
  EXPECT_EQ(present(output), kShow);
  EXPECT_EQ(present(output), "");
  std::string out;
  output.give_back(screen_, out);
  EXPECT_EQ(out, std::string(kReset) + kShow);
}

// On a terminal wider than 80 columns the program's rows are the terminal's rows: where it
// clears or scrolls its whole width, the cells right of column 80 are erased too, so no old
// text stands beside the drawing. Narrower moves leave them alone.
TEST_F(TerminalOutputTest, WholeWidthClearsAndScrollsEraseTheRowsOfAWiderTerminal) {
  struct Case {
    const char* name;
    int cols;
    std::function<void(Screen&)> change;
    std::string sent;
  };
  const auto beyond = [](int first, int last) {
    std::string erase;
    for (int row = first; row <= last; ++row) erase += "\x1b[" + std::to_string(row) + ";81H\x1b[K";
    return erase;
  };
  const Case cases[] = {
      {"a scroll of rows 23-24", 100,
       [](Screen& s) {
         s.move_window(23, 1, 24, 80, 1, true, Cell{32, 7, 0, true});
       },
       std::string(kReset) + kWhiteOnBlack + "\x1b[23;24r\x1b[S" + kReset + "\x1b[1;25r" +
           beyond(23, 24)},
      {"a clear of the viewport 20-21", 100,
       [](Screen& s) {
         s.set_viewport(20, 21);
         s.clear_viewport();
       },
       // One region scrolled by its height clears the rows whole.
       std::string(kReset) + kWhiteOnBlack + "\x1b[20;21r\x1b[2S"},
      {"a narrower window", 100,
       [](Screen& s) {
         s.move_window(20, 1, 21, 79, 0, true, Cell{32, 7, 0, true});
       },
       std::string("\x1b[1;25r\x1b[20;1H") + kReset + kWhiteOnBlack + "\x1b[79X\x1b[21;1H\x1b[79X"},
      {"a terminal of 80 columns", 80,
       [](Screen& s) {
         s.move_window(20, 1, 21, 80, 0, true, Cell{32, 7, 0, true});
       },
       std::string(kReset) + kWhiteOnBlack + "\x1b[20;21r\x1b[2S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen_.reset();
    screen_.show_cursor(false);
    TerminalOutput output(caps_, true);
    output.set_size(25, c.cols);
    present(output);
    c.change(screen_);
    EXPECT_EQ(present(output), c.sent);
  }
}

// After the terminal changes size, everything is erased, row 25, the rows the program did not
// draw and what lies below and beside the 80x25 screen alike: terminals pull lines back from
// their scrollback when they grow, into any row. The scroll region is not known after a change
// of size, so it is set first. The drawing is sent again whole, and only the drawing.
TEST_F(TerminalOutputTest, ErasesEverythingTheProgramDoesNotDrawAfterAChangeOfSize) {
  struct Case {
    int rows, cols;
    std::string region;  // set first where the size changed
  };
  const Case cases[] = {
      {25, 80, ""},
      {24, 80, "\x1b[1;24r"},
      {30, 80, "\x1b[1;30r"},
      {30, 90, "\x1b[1;30r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
    TerminalOutput output(caps_, true);
    screen_.reset();
    screen_.show_cursor(false);
    screen_.move_cursor(2, 1);
    screen_.print("drawn", LineEnd::Stay);
    present(output);
    output.set_size(c.rows, c.cols);
    std::string out;
    output.erase_outside(out);
    EXPECT_EQ(out, std::string(kReset) + c.region + "\x1b[1;1H\x1b[J");
    EXPECT_EQ(present(output), std::string("\x1b[2;1H") + kReset + kWhiteOnBlack + "drawn")
        << "the drawing goes out again, and nothing else";
  }
}

// The notice for a terminal too small takes the bottom rows, scrolling what the terminal showed
// up rather than erasing it; a second notice writes over the first, and when the notice goes the
// terminal is scrolled blank, again erasing nothing.
TEST_F(TerminalOutputTest, TheTooSmallNoticeScrollsInsteadOfErasing) {
  TerminalOutput output(caps_, true);
  output.set_size(10, 20);
  std::string out;
  output.show_notice("one two three four five six", out);
  EXPECT_EQ(out, std::string(kReset) + "\x1b[1;10r\x1b[10;1H\n\n\x1b[9;1Hone two three four\x1b[K" +
                     "\x1b[10;1Hfive six\x1b[K");
  out.clear();
  output.show_notice("seven", out);
  EXPECT_EQ(out, std::string(kReset) + "\x1b[1;10r\x1b[10;1H\x1b[9;1H\x1b[K\x1b[10;1Hseven\x1b[K");
  out.clear();
  output.drop_notice(out);
  EXPECT_EQ(out, std::string(kReset) + "\x1b[1;10r\x1b[10;1H" + std::string(10, '\n'));
}

}  // namespace
