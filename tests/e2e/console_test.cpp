// The terminal console at an emulated terminal: glyphs, colours and cursor as a person sees
// them, keys as a terminal sends them, real scrolls of a screen the program never drew, and the
// terminal given back on every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "support/control_sequences.h"
#include "support/files.h"
#include "support/given_back.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;

using zan::e2e::PtyProgram;
using zan::e2e::RunOptions;
using zan::test::expect_given_back;

const std::string kProbe = std::string(ZAN_TEST_BIN_DIR) + "/console_probe";

RunOptions probe(const std::string& mode) {
  RunOptions options;
  options.argv = {kProbe, mode};
  options.capture_stderr = true;
  return options;
}

// The rows of the screen, blanks around them cut, joined by single blanks: text that is
// broken across rows reads as one.
std::string flat_text(const PtyProgram& program) {
  std::string flat;
  for (int row = 1; row <= program.rows(); ++row) {
    std::string line = program.row_text(row);
    line.erase(line.find_last_not_of(' ') + 1);
    line.erase(0, line.find_first_not_of(' '));
    if (line.empty()) continue;
    if (!flat.empty()) flat += ' ';
    flat += line;
  }
  return flat;
}

// Bytes below 0x20 other than ESC, CR and LF, and DEL: none of them may come from a text.
std::string stray_controls(const std::string& output) {
  std::string stray;
  for (unsigned char c : output) {
    if ((c < 0x20 && c != 0x1B && c != '\r' && c != '\n') || c == 0x7F) {
      stray += std::to_string(c) + " ";
    }
  }
  return stray;
}

TEST(TerminalConsole, ShowsEveryCodeAsItsGlyphAndBothColourPairs) {
  const char* const kGlyphRows[] = {
      " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼ !\"#$%&'()*+,-./0123456789:;<=>?",
      "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~⌂",
      "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
      "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0",
  };
  PtyProgram program(probe("glyphs"));
  ASSERT_TRUE(program.wait_for_text("ready")) << program.screen_text() << program.stderr_text();
  for (int row = 1; row <= 4; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(program.row_text(row).substr(0, std::string(kGlyphRows[row - 1]).size()),
              kGlyphRows[row - 1]);
  }
  EXPECT_EQ(stray_controls(program.output()), "");

  struct Pair {
    int row;
    int fg;
    int bg;
  };
  for (const Pair pair : {Pair{6, 7, 0}, Pair{7, 0, 7}}) {
    SCOPED_TRACE(pair.row);
    for (int col = 1; col <= 14; ++col) {
      const auto cell = program.cell(pair.row, col);
      ASSERT_EQ(cell.fg, pair.fg) << col;
      ASSERT_EQ(cell.bg, pair.bg) << col;  // an explicit black, not the terminal's default
    }
  }
  EXPECT_FALSE(program.cursor_visible());

  program.type("x");
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_TRUE(program.status().exited);
  EXPECT_EQ(program.status().code, 0);
  expect_given_back(program);
  // What the program drew stays; the cursor waits below it for the shell's prompt.
  EXPECT_TRUE(program.shows("black on white"));
  EXPECT_EQ(program.cursor_row(), 9);
  EXPECT_EQ(program.cursor_col(), 1);
}

// Outside UTF-8 the lines come from the terminal's line-drawing set: on xterm chosen by ESC ( 0,
// on screen and tmux by SO once the set is enabled (without it they show as lqqqk).
TEST(TerminalConsole, OutsideUtf8DrawsLinesWithTheTerminalsLineDrawingSet) {
  struct Case {
    const char* term;
    bool shifts;  // the set is chosen with SO and SI
  };
  const Case cases[] = {{"xterm-256color", false}, {"screen", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    RunOptions options = probe("glyphs");
    options.env = {{"LANG", "C"}, {"TERM", c.term}};
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("ready")) << program.stderr_text();
    // Row 3 from code 0xB0: shades, then single and double lines alike.
    EXPECT_EQ(program.row_text(3).substr(0, 48),
              "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--%%!<>");
    const std::string lines = "▒▒▒│┤┤┤┐┐┤│┐┘┘┘┐";
    EXPECT_EQ(program.row_text(3).substr(48, lines.size()), lines);
    EXPECT_EQ(program.row_text(1).substr(0, 32), " ooHDCS.#o#mfdd*><|!PS_|^v><L-^v");
    for (unsigned char ch : program.output()) ASSERT_LT(ch, 0x80);
    std::istringstream codes(stray_controls(program.output()));
    for (std::string code; codes >> code;) {
      if (c.shifts && (code == "14" || code == "15")) continue;  // SO and SI
      ADD_FAILURE() << "control byte " << code;
    }
    program.type("x");
    ASSERT_TRUE(program.wait_for_exit());
  }
}

TEST(TerminalConsole, FunctionKeyTypesItsTextIntoALineRead) {
  struct Terminal {
    const char* term;
    std::string f1;  // empty: as the emulator sends it
  };
  for (const Terminal& t : {Terminal{"xterm-256color", ""}, Terminal{"linux", "\x1b[[A"},
                            Terminal{"screen", "\x1bOP"}}) {
    SCOPED_TRACE(t.term);
    RunOptions options = probe("fkey");
    options.env = {{"TERM", t.term}};
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("line:")) << program.stderr_text();
    if (t.f1.empty()) {
      program.press_function(1);
    } else {
      program.send(t.f1);
    }
    program.type("xy");
    program.press_backspace();
    program.type("!");
    ASSERT_TRUE(program.wait_for_text("LOOKx!"));
    program.press_enter();
    ASSERT_TRUE(program.wait_for_text("read [LOOKx!]")) << program.screen_text();
    EXPECT_EQ(program.row_text(5).substr(0, 6), "LOOKx!");
    program.type("q");
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_EQ(program.status().code, 0);
  }
}

// Alt+1 ... Alt+9, Alt+0 type the texts of F1 ... F10, for terminals that keep F1 or F10.
TEST(TerminalConsole, AltAndADigitTypesTheFunctionKeysText) {
  for (const char* term : {"xterm-256color", "screen", "linux"}) {
    SCOPED_TRACE(term);
    RunOptions options = probe("fkey");
    options.env = {{"TERM", term}};
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("line:")) << program.stderr_text();
    program.send(
        "\x1b"
        "1");
    program.type("!");
    program.send(
        "\x1b"
        "0");  // F10 has no text
    ASSERT_TRUE(program.wait_for_text("LOOK!")) << program.screen_text();
    program.press_enter();
    ASSERT_TRUE(program.wait_for_text("read [LOOK!]")) << program.screen_text();
    program.type("q");
    ASSERT_TRUE(program.wait_for_exit());
  }
}

// The program turns the keypad's application mode on; its keys then type what they show in a
// line, and its Enter ends it, also where terminfo names none of them (tmux, screen).
TEST(TerminalConsole, TheKeypadTypesItsDigitsAndSignsInEveryTerminal) {
  for (const char* term : {"xterm-256color", "tmux-256color", "screen", "linux"}) {
    SCOPED_TRACE(term);
    RunOptions options = probe("line");
    options.env = {{"TERM", term}};
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("reading")) << program.stderr_text();
    program.send("\x1bOr\x1bOu\x1bOp\x1bOk\x1bOn\x1bOy\x1bOM");  // 2 5 0 + . 9 Enter
    ASSERT_TRUE(program.wait_for([&] { return program.row_text(2).rfind("250+.9 ", 0) == 0; }))
        << program.screen_text();
    program.send("\x03");
    ASSERT_TRUE(program.wait_for_exit());
  }
}

// Where the terminal has bracketed paste (xterm, tmux, a guessed type of the xterm family) it is
// on while the program runs: a paste's first line goes into the line being read, its line end
// ends nothing and the rest is dropped; at a one-key read the whole paste is dropped. screen has
// none, and nothing is sent.
TEST(TerminalConsole, APasteIsTypedTextAndNothingMore) {
  for (const char* term : {"xterm-256color", "tmux-256color", "xterm-ghostty-zan-test"}) {
    SCOPED_TRACE(term);
    RunOptions options = probe("line");
    options.env = {{"TERM", term}};
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("reading")) << program.stderr_text();
    EXPECT_NE(program.output().find("\x1b[?2004h"), std::string::npos);
    program.send("\x1b[200~250\ry\ry\r100\r\x1b[201~");
    ASSERT_TRUE(program.wait_for([&] { return program.row_text(3).rfind("250 ", 0) == 0; }))
        << program.screen_text();
    program.send("x\r");
    ASSERT_TRUE(program.wait_for([&] { return program.row_text(2).rfind("250x ", 0) == 0; }))
        << program.screen_text();
    program.send("\x03");
    ASSERT_TRUE(program.wait_for_exit());
    expect_given_back(program);
  }
  {
    PtyProgram program(probe("keys"));
    ASSERT_TRUE(program.wait_for_text("keys")) << program.stderr_text();
    program.send("\x1b[200~y\r\x1b[201~");
    program.type("q");
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_EQ(program.row_text(2).substr(0, 6), "113   ");
  }
  RunOptions options = probe("line");
  options.env = {{"TERM", "screen"}};
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for_text("reading")) << program.stderr_text();
  program.send("\x03");
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.output().find("\x1b[?2004"), std::string::npos);
}

// The terminal console picked as a ConsoleFactory and wrapped by a recorder: the program runs
// as in the terminal console itself (the screen shown, the keys read, the terminal given back)
// and the record holds every call that passed, its last the finish.
TEST(TerminalConsole, ARecorderWrapsItAsItWrapsAnyOther) {
  RunOptions options = probe("recorded");
  options.capture_stderr = true;
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for_text("keys")) << program.stderr_text();
  program.type("a");
  ASSERT_TRUE(program.wait_for_text("97 "));
  program.press_function(1);
  program.type("q");
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_TRUE(program.status().exited);
  EXPECT_EQ(program.status().code, 0);
  EXPECT_EQ(program.row_text(2).substr(0, 12), "97 0 113    ");
  expect_given_back(program);
  EXPECT_EQ(program.stderr_text(), "key 97\nfunction 1\nkey 113\nfinish\n");
}

TEST(TerminalConsole, DeliversKeysAsTheRoutinesSeeThem) {
  PtyProgram program(probe("keys"));
  ASSERT_TRUE(program.wait_for_text("keys"));
  program.press_escape();  // alone: a key once nothing follows
  ASSERT_TRUE(program.wait_for_text("27 "));
  program.type("\xc3\xa9");    // é
  program.press_function(11);  // F11, F12, Shift-F1, an arrow, Tab: keys that type nothing
  program.press_function(12);
  program.send("\x1b[1;2P\x1b[A\t\x1bOM");  // ... and keypad Enter
  program.press_enter();
  program.press_backspace();
  program.type(
      "\xe2\x82\xac"
      "q");  // € has no code
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.row_text(2).substr(0, 33), "27 130 0 0 0 0 0 13 13 8 0 113   ");
}

// Alt and a key arrive as an Esc and the key together, as does an Esc and a key typed within the
// escape time of GNU screen or tmux: one press, code 0 at a one-key read and nothing in a line.
// Alt and a digit is the function key of that number; an Esc before Enter stays an Esc.
TEST(TerminalConsole, AnEscAndAPrintableKeyInOneWriteAreOnePress) {
  for (const char* term : {"xterm-256color", "screen", "linux"}) {
    SCOPED_TRACE(term);
    RunOptions options = probe("keys");
    options.env = {{"TERM", term}};
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("keys")) << program.stderr_text();
    program.send("\x1bY");
    ASSERT_TRUE(program.wait_for([&] { return program.row_text(2).rfind("0 ", 0) == 0; }))
        << program.screen_text();
    program.send("\x1b\r\x1bn");
    ASSERT_TRUE(program.wait_for_text("0 27 13 0 ")) << program.screen_text();
    program.send(
        "\x1b"
        "1q");  // Alt+1 is F1, which has no text here
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_EQ(program.row_text(2).substr(0, 18), "0 27 13 0 0 113   ");
  }
  PtyProgram program(probe("line"));
  ASSERT_TRUE(program.wait_for_text("reading")) << program.stderr_text();
  program.send(
      "ab\x1bxc\x1b\xc3\xa9"
      "d\r");
  ASSERT_TRUE(program.wait_for([&] { return program.row_text(2).rfind("abcd ", 0) == 0; }))
      << program.screen_text();
  program.send("\x03");
  ASSERT_TRUE(program.wait_for_exit());
}

// ESCDELAY (milliseconds) sets how long a lone Esc waits for the rest of a key; a value that is
// no whole number up to 10000 leaves the default, a few milliseconds.
TEST(TerminalConsole, EscdelaySetsHowLongALoneEscWaitsForTheRestOfAKey) {
  {
    RunOptions options = probe("keys");
    options.env = {{"ESCDELAY", "10000"}};
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("keys")) << program.stderr_text();
    program.send("\x1b");
    const auto shown = [&] { return zan::test::trimmed(program.row_text(2)); };
    EXPECT_FALSE(program.wait_for([&] { return !shown().empty(); }, std::chrono::milliseconds(300)))
        << "the Esc was decided at once: " << shown();
    program.send("OP");  // the rest of F1, long after the Esc
    ASSERT_TRUE(program.wait_for([&] { return shown() == "0"; })) << program.screen_text();
    program.type("q");
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_EQ(program.row_text(2).substr(0, 8), "0 113   ");
  }
  {
    // A key that comes within that wait after the Esc, in a write of its own long after the Esc
    // was read, joins it: Alt and the key, one press that types nothing.
    RunOptions options = probe("keys");
    options.env = {{"ESCDELAY", "10000"}};
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("keys")) << program.stderr_text();
    program.send("\x1b");
    const auto shown = [&] { return zan::test::trimmed(program.row_text(2)); };
    EXPECT_FALSE(program.wait_for([&] { return !shown().empty(); }, std::chrono::milliseconds(300)))
        << "the Esc was decided at once: " << shown();
    program.send("y");
    ASSERT_TRUE(program.wait_for([&] { return !shown().empty(); })) << program.screen_text();
    EXPECT_EQ(shown(), "0");
    program.type("q");
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_EQ(program.row_text(2).substr(0, 8), "0 113   ");
  }
  for (const char* ignored : {"60000", " 30000", "30000ms"}) {
    SCOPED_TRACE(std::string("\"") + ignored + "\"");
    RunOptions options = probe("keys");
    options.env = {{"ESCDELAY", ignored}};
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("keys")) << program.stderr_text();
    program.press_escape();
    ASSERT_TRUE(program.wait_for_text("27 ")) << program.screen_text();
    program.type("q");
    ASSERT_TRUE(program.wait_for_exit());
  }
}

TEST(TerminalConsole, ScrollsTheViewportForRealSoTextItNeverDrewMovesAlong) {
  RunOptions options = probe("scroll");
  for (int n = 1; n <= 23; ++n) options.screen_before += "before " + std::to_string(n) + "\r\n";
  options.screen_before += "\r\nrow 25 stays";
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for_text("scrolled")) << program.stderr_text();

  std::string expected;
  for (int n = 4; n <= 23; ++n) expected += "before " + std::to_string(n) + "\n";
  expected += "first\nsecond\nthird\nscrolled\nrow 25 stays\n";
  EXPECT_EQ(program.screen_text(), expected);
  EXPECT_NE(program.output().find("\x1b[1;24r"), std::string::npos);

  program.type("x");
  ASSERT_TRUE(program.wait_for_exit());
  expect_given_back(program);
  // Row 24 was the lowest written: the prompt goes to row 25, erased first so that the shell's
  // next line does not run into the old text there.
  EXPECT_EQ(program.cursor_row(), 25);
  EXPECT_EQ(program.cursor_col(), 1);
  EXPECT_EQ(program.row_text(25), std::string(80, ' '));
}

// The first cell outside the screen's 25 rows and 80 columns that shows something, as
// "row,col", or empty when all of them are blank.
std::string first_cell_outside(const PtyProgram& program) {
  for (int row = 1; row <= program.rows(); ++row) {
    for (int col = row > 25 ? 1 : 81; col <= program.cols(); ++col) {
      if (program.cell(row, col).text != " ") {
        return std::to_string(row) + "," + std::to_string(col);
      }
    }
  }
  return "";
}

// A shell's screen of `rows` lines, each as wide as the terminal.
std::string full_width_lines(int rows, int cols) {
  std::string text;
  for (int row = 1; row <= rows; ++row) {
    text += std::string(static_cast<std::size_t>(cols), static_cast<char>('a' + row % 26));
    if (row < rows) text += "\r\n";
  }
  return text;
}

// Wider than 80 columns, the program's rows are the terminal's: where it scrolls or clears its
// whole width, no old text stays right of column 80; below the viewport it stays.
TEST(TerminalConsole, WholeWidthScrollsAndClearsLeaveNoOldTextBesideTheDrawing) {
  struct Case {
    const char* mode;
    const char* drawn;
  };
  const Case cases[] = {{"scroll", "scrolled"}, {"clear", "cleared"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    RunOptions options = probe(c.mode);
    options.cols = 100;
    options.screen_before = full_width_lines(25, 100);
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text(c.drawn)) << program.stderr_text();
    for (int row = 1; row <= 24; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(program.row_text(row).substr(80), std::string(20, ' '));
    }
    EXPECT_EQ(program.row_text(25).substr(80), std::string(20, 'z'))
        << "row 25 is not the program's";
    program.type("x");
    ASSERT_TRUE(program.wait_for_exit());
    expect_given_back(program);
  }
}

// A terminal that grows pulls lines back from its scrollback (xterm, urxvt, alacritty), below
// and beside the drawing and into the rows the program did not draw: after a change of size
// all of them are erased before the redraw, the found rows too.
TEST(TerminalConsole, AfterAChangeOfSizeNothingOldStandsBelowOrBesideTheDrawing) {
  RunOptions options = probe("wait");
  options.rows = 30;
  options.cols = 100;
  options.screen_before = full_width_lines(30, 100);
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for_text("drawn")) << program.stderr_text();
  ASSERT_NE(first_cell_outside(program), "") << "the found screen is left alone at start";

  program.resize(31, 101);  // the emulator keeps the old lines, as one that pulled them in
  // The erase and the redraw come in two writes: the redraw is waited for.
  ASSERT_TRUE(program.wait_for([&] {
    return first_cell_outside(program).empty() && program.row_text(3).substr(9, 5) == "drawn";
  })) << "old text at "
      << first_cell_outside(program) << "\n"
      << program.screen_text();
  EXPECT_EQ(program.row_text(1).substr(0, 7), "waiting");
  EXPECT_EQ(program.row_text(3).substr(9, 5), "drawn");
  EXPECT_EQ(program.row_text(2), std::string(101, ' ')) << "a found row is not sure any more";
  program.send("\x03");
  ASSERT_TRUE(program.wait_for_exit());
  expect_given_back(program);
}

// `seq 100`, the program on 24 rows, then two rows taller: the terminal brings two lines back
// from its scrollback at the top and every row moves down, the program's own last rows to rows
// 25 and 26. Redrawn, rows 1-24 are the program's, and rows 25 and 26 are blank, not a second
// copy of rows 23 and 24; so is every row it did not draw.
TEST(TerminalConsole, AfterGrowingNoStaleCopyStandsOnRowTwentyFive) {
  RunOptions options = probe("scroll");
  options.rows = 24;
  options.scrollback = true;
  for (int n = 1; n <= 100; ++n) options.screen_before += std::to_string(n) + "\r\n";
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for_text("scrolled")) << program.stderr_text();

  program.resize(26, 80);
  ASSERT_EQ(program.row_text(25).substr(0, 5), "third") << "the emulator pulled no lines back";
  const std::string blank(80, ' ');
  ASSERT_TRUE(program.wait_for([&] {
    return program.row_text(25) == blank && program.row_text(24).starts_with("scrolled");
  })) << program.screen_text();
  EXPECT_EQ(program.row_text(26), blank);
  EXPECT_EQ(program.row_text(23).substr(0, 5), "third");
  EXPECT_EQ(program.row_text(21).substr(0, 5), "first");
  for (int row = 1; row <= 20; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(program.row_text(row), blank);
  }
  program.type("x");
  ASSERT_TRUE(program.wait_for_exit());
  expect_given_back(program);
}

// On a taller terminal the program has the top 25 rows; what the shell had left below what it
// drew is gone at the end, so that the prompt and the lines after it are not written over old
// ones.
TEST(TerminalConsole, GivesATallerTerminalBackWithNothingOldBelowItsRows) {
  RunOptions options = probe("scroll");
  options.rows = 40;
  for (int n = 1; n <= 39; ++n) options.screen_before += "before " + std::to_string(n) + "\r\n";
  options.screen_before += "$ probe";
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for_text("scrolled")) << program.stderr_text();
  EXPECT_EQ(program.row_text(40).substr(0, 7), "$ probe");

  program.type("x");
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_TRUE(zan::e2e::same_modes(program.terminal_modes(), program.initial_modes()));
  EXPECT_TRUE(program.cursor_visible());
  EXPECT_EQ(program.row_text(24).substr(0, 8), "scrolled");
  EXPECT_EQ(program.cursor_row(), 25);
  EXPECT_EQ(program.cursor_col(), 1);
  for (int row = 25; row <= 40; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(program.row_text(row), std::string(80, ' '));
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// In the sanitizers' build their handler has SIGSEGV, SIGBUS and SIGFPE: the program gives the
// terminal back, then the sanitizer reports and ends the program its own way.
void expect_ended_by(const PtyProgram& program, int sig) {
  if (kSanitized && (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE)) {
    EXPECT_NE(program.stderr_text().find("AddressSanitizer"), std::string::npos)
        << "no report: " << program.stderr_text();
    EXPECT_FALSE(program.status().exited && program.status().code == 0);
  } else {
    EXPECT_TRUE(program.status().signalled) << program.stderr_text();
    EXPECT_EQ(program.status().signal, sig);
  }
}

// Every signal that ends the program gives the terminal back first: those the console answers
// (Ctrl-C, Ctrl-\, SIGTERM) at its next wait, the crash signals at once; then the program ends
// by the signal, so that its caller sees what ended it.
TEST(TerminalConsole, GivesTheTerminalBackWhenASignalEndsTheProgram) {
  struct Case {
    const char* name;
    const char* mode;
    const char* drawn;  // the probe's first text, on row 1
    int sig;
    const char* typed;  // the key that sends it, nullptr: sent with kill
    int cursor_row;     // the first row below what the probe drew
  };
  const Case cases[] = {
      {"Ctrl-C at a key read", "wait", "waiting", SIGINT, "\x03", 4},
      {"SIGTERM at a key read", "wait", "waiting", SIGTERM, nullptr, 4},
      {"Ctrl-\\ at a key read", "wait", "waiting", SIGQUIT, "\x1c", 4},
      {"Ctrl-C in a pause", "pause", "pausing", SIGINT, "\x03", 2},
      {"SIGTERM in a pause", "pause", "pausing", SIGTERM, nullptr, 2},
      {"SIGSEGV", "wait", "waiting", SIGSEGV, nullptr, 4},
      {"SIGBUS", "wait", "waiting", SIGBUS, nullptr, 4},
      {"SIGILL", "wait", "waiting", SIGILL, nullptr, 4},
      {"SIGFPE", "wait", "waiting", SIGFPE, nullptr, 4},
      {"SIGABRT", "wait", "waiting", SIGABRT, nullptr, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyProgram program(probe(c.mode));
    ASSERT_TRUE(program.wait_for_text(c.drawn));
    const termios during = program.terminal_modes();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(during.c_lflag & ISIG, 0u);
    EXPECT_EQ(during.c_lflag & NOFLSH, 0u);  // the kernel drops the input at Ctrl-C, as ever
    if (c.typed != nullptr) {
      program.send(c.typed);
    } else {
      program.send_signal(c.sig);
    }
    ASSERT_TRUE(program.wait_for_exit());
    expect_ended_by(program, c.sig);
    expect_given_back(program);
    EXPECT_TRUE(program.shows(c.drawn));
    EXPECT_EQ(program.cursor_row(), c.cursor_row);
    EXPECT_EQ(program.cursor_col(), 1);
  }
}

// The probe reading a line, run by bash; once the probe has ended, the shell reads the line
// that is left in the terminal and shows it as %q quotes it, after the probe's status. (The
// shell's trap keeps it going after the signals that end the probe, which reach it too.)
RunOptions probe_then_shell_reads(std::vector<std::pair<std::string, std::string>> env) {
  RunOptions options;
  options.argv = {"/bin/bash", "--norc", "--noprofile", "-c",
                  "trap : INT TERM; " + kProbe +
                      " line; s=$?; IFS= read -r rest; printf 'status %d [%q]\\n' $s \"$rest\""};
  options.env = std::move(env);
  return options;
}

// A signal that ends the program in the middle of a bracketed paste: the rest of the paste, up
// to its end, is read and dropped, and what comes after it is the shell's. By SIGTERM with the
// end of the paste still to come (within the escape wait, long here); by a Ctrl-C within the
// paste, which the terminal raises before the program reads it and which drops the input before
// it, the paste's start too.
TEST(TerminalConsole, TheRestOfAPasteInProgressWhenASignalEndsTheProgramIsDropped) {
  const auto given_back = [](const PtyProgram& program) {
    return (program.terminal_modes().c_lflag & ICANON) != 0;
  };
  {
    PtyProgram program(probe_then_shell_reads({{"ESCDELAY", "10000"}}));
    ASSERT_TRUE(program.wait_for_text("reading")) << program.screen_text();
    program.send("\x1b[200~12");
    ASSERT_TRUE(program.wait_for([&] { return program.row_text(3).rfind("12 ", 0) == 0; }))
        << program.screen_text();
    ASSERT_EQ(::kill(-program.pid(), SIGTERM), 0);
    ::poll(nullptr, 0, 200);  // the end of the paste in a write of its own, after the signal
    program.send("3\x1b[201~");
    ASSERT_TRUE(program.wait_for([&] { return given_back(program); })) << program.screen_text();
    program.send("TA\r");
    ASSERT_TRUE(program.wait_for_exit()) << program.screen_text();
    EXPECT_TRUE(program.shows("status 143 [TA]")) << program.screen_text();
  }
  {
    PtyProgram program(probe_then_shell_reads({}));
    ASSERT_TRUE(program.wait_for_text("reading")) << program.screen_text();
    program.send(
        "\x1b[200~12\x03"
        "3\x1b[201~");
    ASSERT_TRUE(program.wait_for([&] { return given_back(program); })) << program.screen_text();
    program.send("TA\r");
    ASSERT_TRUE(program.wait_for_exit()) << program.screen_text();
    EXPECT_TRUE(program.shows("status 130 [TA]")) << program.screen_text();
  }
}

// A real crash, a fault of the program's own or an abort, gives the terminal back with bytes made
// before it came, and still ends by its signal (or with the sanitizer's report).
TEST(TerminalConsole, GivesTheTerminalBackWhenTheProgramCrashes) {
  struct Case {
    const char* mode;
    int sig;
  };
  const Case cases[] = {{"crash", SIGSEGV}, {"abort", SIGABRT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    PtyProgram program(probe(c.mode));
    ASSERT_TRUE(program.wait_for_text("crashing"));
    program.type("x");
    ASSERT_TRUE(program.wait_for_exit());
    expect_ended_by(program, c.sig);
    expect_given_back(program);
    EXPECT_EQ(program.cursor_row(), 2);
    EXPECT_EQ(program.cursor_col(), 1);
  }
}

// Whether the program is asleep in a write to its terminal or in the wait for room: false when
// that cannot be seen here (no /proc, or its system call hidden).
bool asleep_in_write(pid_t pid) {
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  if (!(syscall >> number)) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  for (int i = 0; i < 3 && stat >> field; ++i) {
  }
  if (field != "S") return false;
  return number == SYS_write || number == SYS_ppoll
#if defined(SYS_poll)
         || number == SYS_poll
#endif
      ;
}

// A terminal that reads nothing (Ctrl-S, a frozen window) while the program writes: a SIGTERM
// still ends it, and giving the terminal back waits only so long for it.
TEST(TerminalConsole, ASignalEndsTheProgramWhileTheTerminalReadsNothing) {
  PtyProgram program(probe("flood"));
  ASSERT_TRUE(program.wait_for_text("flood")) << program.stderr_text();
  // From here on nothing is read: the probe soon fills the terminal and waits to write.
  const auto deadline = std::chrono::steady_clock::now() + zan::e2e::kDeadline;
  bool blocked = false;
  while (!blocked && std::chrono::steady_clock::now() < deadline) {
    blocked = asleep_in_write(program.pid());
    if (!blocked) ::poll(nullptr, 0, 5);
  }
  if (!blocked) GTEST_SKIP() << "cannot see the probe waiting in its write here";
  program.send_signal(SIGTERM);
  ASSERT_TRUE(program.wait_for_exit_unread()) << "still waiting to write";
  EXPECT_TRUE(program.status().signalled);
  EXPECT_EQ(program.status().signal, SIGTERM);
  EXPECT_TRUE(zan::e2e::same_modes(program.terminal_modes(), program.initial_modes()));
  ASSERT_TRUE(program.wait_for_exit());
}

TEST(TerminalConsole, EndsWithAMessageWhenInputCloses) {
  {
    RunOptions options = probe("line");
    options.ignore_hangup = true;  // so the hang-up shows as the end of input, not a signal
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("reading"));
    program.close_terminal();
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_TRUE(program.status().exited);
    EXPECT_EQ(program.status().code, 1);
    EXPECT_EQ(program.stderr_text(), "console_probe: input closed\n");
  }
  {
    PtyProgram program(probe("line"));
    ASSERT_TRUE(program.wait_for_text("reading"));
    program.close_terminal();
    ASSERT_TRUE(program.wait_for_exit());
    // The end of input and the hang-up signal race; either way it is the same end.
    EXPECT_TRUE(program.status().exited);
    EXPECT_EQ(program.status().code, 1);
    EXPECT_EQ(program.stderr_text().rfind("console_probe: input closed", 0), 0u)
        << program.stderr_text();
  }
}

// At a key read and in a pause alike.
TEST(TerminalConsole, AHangUpGivesTheTerminalBackAndEndsLikeTheEndOfInput) {
  struct Case {
    const char* mode;
    const char* drawn;  // the probe's first text, on row 1
    int cursor_row;     // the first row below what the probe drew
  };
  const Case cases[] = {{"wait", "waiting", 4}, {"pause", "pausing", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    PtyProgram program(probe(c.mode));
    ASSERT_TRUE(program.wait_for_text(c.drawn));
    program.send_signal(SIGHUP);
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_TRUE(program.status().exited);
    EXPECT_EQ(program.status().code, 1);
    EXPECT_EQ(program.stderr_text(), "console_probe: input closed: the terminal hung up\n");
    expect_given_back(program);
    EXPECT_TRUE(program.shows(c.drawn));
    EXPECT_EQ(program.cursor_row(), c.cursor_row);
    EXPECT_EQ(program.cursor_col(), 1);
  }
}

TEST(TerminalConsole, CtrlZGivesTheTerminalBackAndContinuingDrawsItAgain) {
  // A shell with job control runs the probe as a job, says when it stopped, and brings it back
  // after a line.
  RunOptions options;
  options.argv = {
      "/bin/bash",   "--norc",
      "--noprofile", "-m",
      "-c",          std::string(kProbe) + " wait; echo \"stopped with $?\"; read -r go; fg"};
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for_text("drawn"));
  EXPECT_EQ(program.terminal_modes().c_lflag & (ICANON | ECHO), 0u);

  program.send("\x1a");
  ASSERT_TRUE(program.wait_for_text("stopped with 148")) << program.screen_text();
  EXPECT_TRUE(zan::e2e::same_modes(program.terminal_modes(), program.initial_modes()));
  EXPECT_TRUE(program.cursor_visible());
  program.send("\r");

  // Continued: the program's modes again, and what it drew is drawn anew over the shell's lines.
  ASSERT_TRUE(program.wait_for([&] {
    return (program.terminal_modes().c_lflag & ICANON) == 0 &&
           program.row_text(1).rfind("waiting", 0) == 0 &&
           program.row_text(3).rfind("         drawn", 0) == 0;
  })) << program.screen_text();
  program.send("\x03");
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_TRUE(zan::e2e::same_modes(program.terminal_modes(), program.initial_modes()));
}

// A terminal of the xterm family whose type this machine's terminfo lacks (the usual case over
// ssh): the program runs with the built-in xterm description, less `rep` and `bce`, and once it
// has ended says so, and where the type's own description is, each line within the 80 columns.
// (The names are made up, so that no machine has them.)
TEST(TerminalConsole, AnUnknownTypeOfTheXtermFamilyRunsAsXtermAndSaysSoAfterwards) {
  struct Case {
    const char* term;
    std::string where;  // the lines after the first
  };
  const std::string copy =
      "  Its own description can be copied here from the machine the terminal runs on:\n"
      "  infocmp -x | ssh HOST tic -x -      (HOST: this machine's name)\n";
  const Case cases[] = {
      {"alacritty-zan-test", "  Its own description is in the Debian package ncurses-term.\n"},
      {"xterm-kitty-zan-test", "  Its own description is in the Debian package kitty-terminfo.\n"},
      {"foot-zan-test", "  Its own description is in the Debian package foot-terminfo.\n"},
      {"xterm-ghostty-zan-test", copy},
      {"wezterm-zan-test", copy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    RunOptions options = probe("wait");
    options.env.push_back({"TERM", c.term});
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("drawn")) << program.stderr_text();
    EXPECT_EQ(program.row_text(1).substr(0, 7), "waiting");
    EXPECT_EQ(program.cell(3, 10).bg, 7);
    EXPECT_EQ(program.stderr_text(), "") << "said while the program runs";
    program.send("\x03");
    ASSERT_TRUE(program.wait_for_exit());
    expect_given_back(program);
    EXPECT_EQ(program.stderr_text(), std::string("console_probe: terminal type \"") + c.term +
                                         "\" is not known here;\n  it was shown as an xterm.\n" +
                                         c.where);
  }
}

// A stop the program never sees (kill -STOP), after which the shell puts its own modes back and
// uses the screen: continued in the foreground, the program takes its modes back and draws
// everything again; continued in the background (bg), it waits, stopped, leaving the terminal
// to the shell, until it is brought to the foreground (fg).
TEST(TerminalConsole, AfterAnyStopTheForegroundRedrawsAndTheBackgroundWaits) {
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "bg, then fg" : "fg");
    // A shell with job control; once the job stopped it sets line mode and echo as an
    // interactive shell does, and clears the screen before each continue. After bg it says
    // when its job list shows the job stopped again for using the terminal (SIGTTOU).
    const std::string clear = "printf '\\033[H\\033[2J'; ";
    const std::string script =
        std::string(kProbe) +
        " wait; echo \"stopped with $?\"; stty icanon echo icrnl; echo 'line mode'; read -r go; " +
        clear +
        (background ? "bg; until jobs -l | grep -q 'tty output'; do sleep 0.01; done; "
                      "echo 'waits in the background'; read -r go; " +
                          clear
                    : "") +
        "fg";
    RunOptions options;
    options.argv = {"/bin/bash", "--norc", "--noprofile", "-m", "-c", script};
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("drawn"));
    const pid_t job = program.foreground_group();
    ASSERT_GT(job, 0);
    ASSERT_NE(job, program.pid()) << "the probe runs as a job of its own";

    ::kill(job, SIGSTOP);
    ASSERT_TRUE(program.wait_for_text("line mode")) << program.screen_text();
    EXPECT_TRUE(program.shows("stopped with 147")) << program.screen_text();
    program.send("\r");
    if (background) {
      // The shell sees the job stopped again, as one that set the terminal's modes there.
      ASSERT_TRUE(program.wait_for_text("waits in the background")) << program.screen_text();
      EXPECT_NE(program.terminal_modes().c_lflag & ICANON, 0u) << "the shell's modes were taken";
      EXPECT_FALSE(program.shows("drawn")) << program.screen_text();
      program.send("\r");
    }
    ASSERT_TRUE(program.wait_for([&] {
      return (program.terminal_modes().c_lflag & (ICANON | ECHO)) == 0 &&
             program.row_text(1).rfind("waiting", 0) == 0 &&
             program.row_text(3).rfind("         drawn", 0) == 0;
    })) << program.screen_text();
    program.send("\x03");
    ASSERT_TRUE(program.wait_for_exit());
  }
}

// The notice takes the bottom rows of the terminal: what it showed moves up, not away.
TEST(TerminalConsole, ShowsANoticeWhileTheTerminalIsTooSmallThenDrawsAgain) {
  PtyProgram program(probe("wait"));
  ASSERT_TRUE(program.wait_for_text("drawn"));
  program.resize(20, 70);
  const std::string notice =
      "ZAN needs a terminal of at least 80 columns and 24 rows; this one is 70x20. Make the "
      "window larger to go on, or press Ctrl-C to leave.";
  ASSERT_TRUE(program.wait_for([&] { return flat_text(program).ends_with(notice); }))
      << program.screen_text();
  EXPECT_TRUE(program.shows("drawn")) << "the screen was erased for the notice";

  program.resize(25, 80);
  ASSERT_TRUE(program.wait_for([&] { return flat_text(program) == "waiting drawn"; }))
      << program.screen_text();
  EXPECT_EQ(program.row_text(3).substr(0, 14), "         drawn");
  EXPECT_EQ(program.cell(3, 10).bg, 7);
  EXPECT_EQ(program.cell(3, 10).fg, 0);
  program.send("\x03");
  ASSERT_TRUE(program.wait_for_exit());
  expect_given_back(program);
}

// 80x24, the default size of most terminals, runs as usual (no routine writes row 25); only a
// smaller terminal gets the notice, below the shell's lines, which stay.
TEST(TerminalConsole, RunsOnEightyByTwentyFourAndShowsTheNoticeOnlyOnSmallerOnes) {
  struct Case {
    int rows, cols;
    bool notice;
  };
  const Case cases[] = {{24, 80, false}, {23, 80, true}, {25, 79, true}};
  for (const Case& c : cases) {
    const std::string size = std::to_string(c.cols) + "x" + std::to_string(c.rows);
    SCOPED_TRACE(size);
    RunOptions options = probe("wait");
    options.rows = c.rows;
    options.cols = c.cols;
    for (int n = 1; n <= 8; ++n)
      options.screen_before += "shell line " + std::to_string(n) + "\r\n";
    options.screen_before += "$ probe";
    PtyProgram program(options);
    if (c.notice) {
      ASSERT_TRUE(program.wait_for([&] {
        return flat_text(program).ends_with("this one is " + size +
                                            ". Make the window larger to go on, or press "
                                            "Ctrl-C to leave.");
      })) << program.screen_text();
      EXPECT_TRUE(program.shows("shell line 8")) << program.screen_text();
      EXPECT_TRUE(program.shows("$ probe")) << program.screen_text();
      program.resize(30, 100);
    }
    ASSERT_TRUE(program.wait_for_text("drawn")) << program.screen_text();
    EXPECT_FALSE(program.shows("ZAN needs")) << program.screen_text();
    if (!c.notice) {
      EXPECT_EQ(program.row_text(2).substr(0, 12), "shell line 2") << "the found screen stays";
    } else {
      EXPECT_EQ(flat_text(program), "waiting drawn");
    }
    program.send("\x03");
    ASSERT_TRUE(program.wait_for_exit());
    expect_given_back(program);
    EXPECT_EQ(program.cursor_row(), 4);
    EXPECT_EQ(program.cursor_col(), 1);
  }
}

// Row 25 is kept in the model on a terminal of 24 rows and not shown: nothing of it is sent, and
// the cursor is given back below what was shown.
TEST(TerminalConsole, RowTwentyFiveIsNotShownOnTwentyFourRows) {
  RunOptions options = probe("row25");
  options.rows = 24;
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for_text("top row")) << program.stderr_text();
  program.type("x");
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();
  EXPECT_EQ(program.output().find("hidden row"), std::string::npos);
  expect_given_back(program);
  EXPECT_EQ(program.cursor_row(), 2);
  EXPECT_EQ(program.cursor_col(), 1);
}

TEST(TerminalConsole, EveryEndOfTheProgramGivesItsStatusAndMessage) {
  struct Case {
    const char* mode;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"status", 5, ""},
      {"end", 0, ""},
      {"exit", 3, ""},
      {"error", 2, "console_probe: PROBE.ZAN: file not found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    PtyProgram program(probe(c.mode));
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_TRUE(program.status().exited);
    EXPECT_EQ(program.status().code, c.code);
    EXPECT_EQ(program.stderr_text(), c.message);
    expect_given_back(program);
  }
}

// ZAN_PACE_US sets the pause step a program starts with; anything but a whole number of
// microseconds up to a second leaves the default of 100.
TEST(TerminalConsole, ThePaceFromTheEnvironmentSetsTheStartingPauseStep) {
  struct Case {
    const char* value;  // nullptr: not set
    const char* shown;
  };
  const Case cases[] = {
      {nullptr, "step 100 us"},   {"0", "step 0 us"},
      {"7", "step 7 us"},         {"1000000", "step 1000000 us"},
      {"1000001", "step 100 us"}, {"-5", "step 100 us"},
      {"12x", "step 100 us"},     {"", "step 100 us"},
      {" 7", "step 100 us"},      {"99999999999999999999", "step 100 us"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? std::string("\"") + c.value + "\"" : "not set");
    RunOptions options = probe("step");
    if (c.value != nullptr) {
      options.env.push_back({"ZAN_PACE_US", c.value});
    } else {
      options.unset_env.push_back("ZAN_PACE_US");
    }
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text(" us")) << program.stderr_text();
    EXPECT_EQ(zan::test::trimmed(program.row_text(1)), c.shown);
    program.type("q");
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_EQ(program.status().code, 0) << program.stderr_text();
  }
}

// The pause reads no key: what is typed meanwhile waits in the terminal for the next read. The
// probe pauses until the test lets it go, so no test waits for a length of time.
TEST(TerminalConsole, KeysTypedDuringAPauseAreReadAfterIt) {
  const fs::path dir = zan::test::make_temp_dir("zan_pause_");
  RunOptions options = probe("pause");
  options.cwd = dir.string();
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for_text(" us")) << program.stderr_text();
  EXPECT_EQ(program.row_text(1).substr(0, 21), "pausing, step 100 us ") << "the default step";
  program.type("kz");
  ASSERT_TRUE(zan::test::write_bytes(dir / "GO.ZAN", "g"));
  ASSERT_TRUE(program.wait_for_text("after the pause [kz]")) << program.screen_text();
  program.type("q");
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();
}

// Seeded from the system's entropy: two runs of the same program draw different numbers.
TEST(TerminalConsole, EachRunDrawsARandomSequenceOfItsOwn) {
  std::vector<std::string> drawn;
  for (int run = 0; run < 2; ++run) {
    PtyProgram program(probe("random"));
    ASSERT_TRUE(program.wait_for_exit());
    ASSERT_EQ(program.status().code, 0) << program.stderr_text();
    std::string row = program.row_text(1);
    row.erase(row.find_last_not_of(' ') + 1);
    ASSERT_EQ(std::count(row.begin(), row.end(), ' '), 3) << row;
    drawn.push_back(row);
  }
  EXPECT_NE(drawn[0], drawn[1]);
}

TEST(TerminalConsole, RefusesTerminalsItCannotDrive) {
  struct Case {
    const char* term;
    const char* message;
  };
  const Case cases[] = {
      // Wider than the 80 columns, the message goes on a line of its own after its clause.
      {"no-such-terminal",
       "console_probe: terminal type \"no-such-terminal\" is not known;\n"
       "  try TERM=xterm-256color\n"},
      {"dumb", "console_probe: terminal type \"dumb\" cannot move the cursor\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    RunOptions options = probe("wait");
    options.env = {{"TERM", c.term}};
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_EQ(program.status().code, 1);
    EXPECT_EQ(program.stderr_text(), c.message);
    EXPECT_EQ(program.bytes_written(), 0u);
  }
}

// Not started in a terminal at all: no controlling terminal, standard input a plain file.
TEST(TerminalConsole, SaysSoWhenThereIsNoTerminal) {
  int err[2];
  ASSERT_EQ(::pipe(err), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(err[1], 2);
    ::execl(kProbe.c_str(), kProbe.c_str(), "wait", static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(err[1]);
  std::string message;
  char buffer[256];
  for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  ::close(err[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(message, "console_probe: no terminal to run in\n");
}

}  // namespace
