// The real programs against hostile files, every way of ending, and no terminal at all: nothing
// of a file reaches the terminal but glyphs, the terminal is always given back as it was, and a
// program without a terminal says so and ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "support/banker.h"
#include "support/control_sequences.h"
#include "support/files.h"
#include "support/given_back.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "support/zanplay.h"

namespace {

namespace fs = std::filesystem;
using zan::e2e::PtyProgram;
using zan::e2e::RunOptions;
using zan::test::expect_given_back;
using zan::test::kAgainPrompt;
using zan::test::kCardPrompt;
using zan::test::kStakePrompt;
using zan::test::make_temp_dir;
using zan::test::read_bytes;
using zan::test::scroll_regions;
using zan::test::trimmed;
using zan::test::write_bytes;
using zan::test::zanplay_in;

const std::string kBin = ZAN_BIN_DIR;

// ---- What reached the terminal ------------------------------------------------------------------

// Every escape sequence in `output` that the console does not send itself (cursor moves, scroll
// regions and scrolls, erasing in a line or below it, repeating a glyph, colours, cursor
// visibility, keypad mode, the character set), and every control byte other than ESC, CR and LF.
// Empty when only glyphs came from texts.
std::vector<std::string> foreign_sequences(const std::string& output) {
  std::vector<std::string> foreign;
  const auto printable = [](const std::string& bytes) {
    std::string shown;
    for (unsigned char c : bytes) {
      shown += c < 0x20 || c == 0x7F ? "^" + std::to_string(c) + " " : std::string(1, c);
    }
    return shown;
  };
  for (std::size_t i = 0; i < output.size(); ++i) {
    const auto c = static_cast<unsigned char>(output[i]);
    if (c == 0x1B) {
      const std::size_t start = i;
      if (i + 1 >= output.size()) {
        foreign.push_back("ESC at the end");
        break;
      }
      const char kind = output[i + 1];
      if (kind == '[') {
        std::size_t j = i + 2;
        while (j < output.size() &&
               (std::isdigit(static_cast<unsigned char>(output[j])) || output[j] == ';' ||
                output[j] == '?' || output[j] == '>' || output[j] == '$')) {
          ++j;
        }
        if (j >= output.size()) {
          foreign.push_back("CSI cut short");
          break;
        }
        const char final_byte = output[j];
        const std::string params = output.substr(i + 2, j - i - 2);
        // Modes: keypad transmit (?1), cursor blinking (?12) and visibility (?25), bracketed
        // paste (?2004), synchronized output (?2026) only; and the start-up probe's requests
        // (XTVERSION, DECRQM of synchronized output, the device status).
        const bool known_mode = params == "?1" || params == "?12" || params == "?25" ||
                                params == "?2004" || params == "?2026";
        const bool probe = (final_byte == 'q' && params == ">0") ||
                           (final_byte == 'p' && params == "?2026$") ||
                           (final_byte == 'n' && params == "5");
        const bool known = std::string_view("HrKJXmSTb").find(final_byte) != std::string::npos ||
                           ((final_byte == 'h' || final_byte == 'l') && known_mode) || probe;
        if (!known) foreign.push_back(printable(output.substr(start, j + 1 - start)));
        i = j;
      } else if (kind == '(' && i + 2 < output.size() &&
                 (output[i + 2] == 'B' || output[i + 2] == '0')) {
        i += 2;
      } else if (kind == 'M' || kind == '=' || kind == '>') {
        i += 1;
      } else {
        foreign.push_back(printable(output.substr(start, 2)));
        i += 1;
      }
    } else if ((c < 0x20 && c != '\r' && c != '\n') || c == 0x7F) {
      foreign.push_back("control byte " + std::to_string(c));
    }
  }
  return foreign;
}

// True when `output` is well-formed UTF-8 throughout: a raw byte of a file (a lone 0x9B, which
// a terminal may take for CSI) would break it.
bool valid_utf8(const std::string& output) {
  for (std::size_t i = 0; i < output.size();) {
    const auto c = static_cast<unsigned char>(output[i]);
    const int more = c < 0x80           ? 0
                     : (c >> 5) == 0x6  ? 1
                     : (c >> 4) == 0xE  ? 2
                     : (c >> 3) == 0x1E ? 3
                                        : -1;
    if (more < 0 || i + more >= output.size() + (more == 0 ? 1 : 0)) return false;
    for (int k = 1; k <= more; ++k) {
      if ((static_cast<unsigned char>(output[i + k]) & 0xC0) != 0x80) return false;
    }
    i += static_cast<std::size_t>(more) + 1;
  }
  return true;
}

// What a terminal that is fed `output` would set as its window title and whether it would
// switch screens: an emulator of its own, since the harness's keeps no title.
struct TerminalProperties {
  std::string title;
  bool title_set = false;
  bool alternate_screen = false;
};

TerminalProperties properties_after(const std::string& output) {
  TerminalProperties seen;
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      auto* props = static_cast<TerminalProperties*>(user);
      if (prop == VTERM_PROP_TITLE || prop == VTERM_PROP_ICONNAME) {
        props->title_set = true;
        props->title = value->string != nullptr ? value->string : "";
      }
      if (prop == VTERM_PROP_ALTSCREEN) props->alternate_screen = value->boolean;
      return 1;
    };
    return c;
  }();
  vterm_screen_set_callbacks(screen, &callbacks, &seen);
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, output.data(), output.size());
  vterm_free(vt);
  return seen;
}

void expect_only_glyphs(const PtyProgram& program) {
  const std::vector<std::string> foreign = foreign_sequences(program.output());
  EXPECT_TRUE(foreign.empty()) << foreign.size() << " foreign, the first: " << foreign.front();
  EXPECT_TRUE(valid_utf8(program.output()));
  const TerminalProperties props = properties_after(program.output());
  EXPECT_FALSE(props.title_set) << "title set to \"" << props.title << "\"";
  EXPECT_FALSE(props.alternate_screen);
}

// ---- Hostile files
// --------------------------------------------------------------------------------

// Ten lines of KEYS.ZAN that a terminal would take for commands if they reached it as bytes:
// every byte but the line ends, a reset, a window title, a screen clear, NULs, the alternate
// screen, a device control string, and a line of them all as long as the megabyte KEYS.ZAN may
// hold leaves room for.
std::string hostile_key_file() {
  std::string low;
  std::string high;
  for (int c = 0; c < 128; ++c) {
    if (c != '\r' && c != '\n') low.push_back(static_cast<char>(c));
  }
  for (int c = 128; c < 256; ++c) high.push_back(static_cast<char>(c));
  std::string megabyte;
  const std::string piece = std::string(
      "\x1b]0;pwned\x07\x1b[2J\x1b"
      "c\x9b"
      "31m\0",
      21);
  while (megabyte.size() + piece.size() < 1024 * 1024 - 4096) megabyte += piece;
  const std::vector<std::string> lines = {
      low,
      high,
      "\x1b"
      "c",
      "\x1b]0;pwned\x07",
      "\x1b[2J",
      std::string("A\0B\0", 4),
      megabyte,
      "\x1b[?1049h",
      "\x1bP+q544e\x1b\\",
      "\x9b"
      "2J",
  };
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

const std::string kPlainKeyFile =
    "LOOK\r\nINVENTORY\r\nTAKE\r\nDROP\r\nNORTH\r\nSOUTH\r\nEAST\r\nWEST\r\nUP\r\nDOWN\r\n";

// The lines of a key file, without their line ends.
std::vector<std::string> lines_of(const std::string& key_file) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < key_file.size();) {
    const std::size_t end = key_file.find("\r\n", at);
    lines.push_back(key_file.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

struct EditorRun {
  std::unique_ptr<PtyProgram> program;
  std::vector<std::string> listing;  // rows 3-21 while the editor waited for the first choice
  std::string saved;                 // KEYS.ZAN afterwards
};

// zanplay KEYS on `key_file`: the editor lists the keys; key 7 gets the text that
// F7 types (cut to 15 characters, however long F7's text is); Return leaves and the file is saved.
EditorRun run_editor(const std::string& key_file) {
  EditorRun run;
  const std::string dir = make_temp_dir("hostile_keys");
  const std::string path = dir + "/KEYS.ZAN";
  EXPECT_TRUE(write_bytes(path, key_file));
  run.program = std::make_unique<PtyProgram>(zanplay_in(kBin, dir, {"KEYS"}));
  PtyProgram& program = *run.program;
  const auto choice_asked = [&] {
    return program.shows("exit, then press Return.") &&
           trimmed(program.row_text(13).substr(39, 40)).empty();
  };
  if (!program.wait_for(choice_asked)) {
    ADD_FAILURE() << program.screen_text() << program.stderr_text();
    return run;
  }
  for (int row = 3; row <= 21; ++row) run.listing.push_back(trimmed(program.row_text(row)));
  program.type("7");
  program.press_enter();
  if (!program.wait_for_text("KEY 7 -")) ADD_FAILURE() << program.screen_text();
  program.press_function(7);
  program.press_enter();
  if (!program.wait_for(choice_asked)) ADD_FAILURE() << program.screen_text();
  program.press_enter();
  if (!program.wait_for_exit()) ADD_FAILURE() << "still running: " << program.screen_text();
  run.saved = read_bytes(dir + "/KEYS.ZAN");
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return run;
}

TEST(HostileFiles, KeyTextsReachTheTerminalOnlyAsGlyphs) {
  const EditorRun plain = run_editor(kPlainKeyFile);
  const std::string key_file = hostile_key_file();
  ASSERT_LE(key_file.size(), 1048576u);
  // A copy of the long line kept for each of its bytes would run out of memory (or time) and
  // fail the checks below.
  const EditorRun hostile = run_editor(key_file);
  ASSERT_TRUE(hostile.program);
  const PtyProgram& program = *hostile.program;
  ASSERT_FALSE(program.running());
  EXPECT_TRUE(program.status().exited);
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();
  EXPECT_EQ(program.stderr_text(), "");
  expect_only_glyphs(program);

  // The listing shows each text's first 20 cells as glyphs: control codes as the PC drew them.
  ASSERT_EQ(hostile.listing.size(), 19u);
  EXPECT_EQ(hostile.listing[0], "F1   ☺☻♥♦♣♠•◘○♂♀♫☼►◄↕‼¶§");
  EXPECT_EQ(hostile.listing[2], "F2  ÇüéâäàåçêëèïîìÄÅÉæÆô");
  EXPECT_EQ(hostile.listing[4], "F3  ←c");
  EXPECT_EQ(hostile.listing[6], "F4  ←]0;pwned•");
  EXPECT_EQ(hostile.listing[8], "F5  ←[2J                               exit, then press Return.");
  EXPECT_EQ(hostile.listing[10], "F6  A B");
  EXPECT_EQ(hostile.listing[12], "F7  ←]0;pwned•←[2J←c¢31m");
  EXPECT_EQ(hostile.listing[14], "F8  ←[?1049h");
  EXPECT_EQ(hostile.listing[16], "F9  ←P+q544e←\\");
  EXPECT_EQ(hostile.listing[18], "F10 ¢2J");

  // Every other line comes back byte for byte; line 7 holds the first 15 bytes F7 typed.
  std::vector<std::string> expected = lines_of(key_file);
  ASSERT_EQ(expected.size(), 10u);
  expected[6] = expected[6].substr(0, 15);
  EXPECT_EQ(lines_of(hostile.saved), expected);
  EXPECT_EQ(plain.saved, kPlainKeyFile);
}

// A KEYS.ZAN of more than a megabyte is refused before a byte of it is read: a sparse file of a
// terabyte (read whole, it took twice its size in memory) and a megabyte and a byte of key texts.
TEST(HostileFiles, AKeyFileOfMoreThanAMegabyteIsRefusedUnread) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    off_t size;
  };
  const Case cases[] = {
      {"a terabyte, the key editor", {"KEYS"}, off_t{1} << 40},
      {"a megabyte and a byte, the menu", {}, 1048577},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = make_temp_dir("zan-e2e-large-");
    const std::string path = dir + "/KEYS.ZAN";
    ASSERT_TRUE(write_bytes(path, kPlainKeyFile));
    ASSERT_EQ(::truncate(path.c_str(), c.size), 0) << std::strerror(errno);
    PtyProgram program(zanplay_in(kBin, dir, c.args));
    ASSERT_TRUE(program.wait_for_exit()) << program.screen_text();
    EXPECT_TRUE(program.status().exited);
    EXPECT_EQ(program.status().code, 2);
    EXPECT_EQ(program.stderr_text(), "zanplay: KEYS.ZAN: too large (" + std::to_string(c.size) +
                                         " bytes; at most 1048576)\n");
    EXPECT_EQ(fs::file_size(path), static_cast<std::uintmax_t>(c.size));
    expect_given_back(program);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
}

// The same texts typed by their keys into the card table: at the stake prompt they echo as
// glyphs and, beginning with no number, end the call; at a one-key question the first character
// answers and the next one answers the question after it.
TEST(HostileFiles, HostileKeyTextsTypedAtTheCardTable) {
  const std::string dir = make_temp_dir("hostile_table");
  EXPECT_TRUE(write_bytes(dir + "/KEYS.ZAN", hostile_key_file()));
  struct Case {
    const char* what;
    std::vector<int> at_stake;  // function keys pressed at the stake prompt
    bool stake_first;           // stake 100 first, then F7 at the card question
    std::string echoed;         // row 23 before Enter
    std::string credit;
  };
  const Case cases[] = {
      {"title, reset and a megabyte at the stake prompt",
       {4, 3, 7},
       false,
       kStakePrompt + " ←]0;pwned•←c←]0;pwned•←[2J←c¢31m ←]0;pwned•←[2J←c",
       "Credit: 1000"},
      {"a megabyte at the card question", {}, true, "", "Credit: 1100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyProgram program(zanplay_in(kBin, dir, {"MIN", "BACC"}));
    ASSERT_TRUE(program.wait_for([&] { return trimmed(program.row_text(23)) == kStakePrompt; }))
        << program.screen_text() << program.stderr_text();
    if (c.stake_first) {
      program.type("100");
      program.press_enter();
      ASSERT_TRUE(program.wait_for_text(kCardPrompt));
      program.press_function(7);  // ESC answers no; "]" then declines another game
    } else {
      for (int key : c.at_stake) program.press_function(key);
      ASSERT_TRUE(program.wait_for([&] { return trimmed(program.row_text(23)) == c.echoed; }))
          << program.row_text(23);
      program.press_enter();
    }
    ASSERT_TRUE(program.wait_for_exit()) << program.screen_text();
    EXPECT_TRUE(program.status().exited);
    EXPECT_EQ(program.status().code, 0) << program.stderr_text();
    EXPECT_TRUE(program.shows(c.credit)) << program.screen_text();
    EXPECT_TRUE(program.shows("'Thank you for playing,' says the Banker."));
    expect_only_glyphs(program);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

// ---- The terminal given back
// ---------------------------------------------------------------------

std::string shell_screen() {
  std::string text;
  for (int i = 1; i <= 24; ++i) text += "shell line " + std::to_string(i) + "\r\n";
  return text;
}

TEST(TerminalGivenBack, OnEveryEndOfTheCardTable) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void(PtyProgram&)> end;
    bool ignore_hangup;
    int exit_code;  // -1: killed by `signal`
    int signal;
    std::string message;
  };
  const auto at_stake = [](PtyProgram& p) {
    return p.wait_for([&] { return trimmed(p.row_text(23)) == kStakePrompt; });
  };
  const auto at_card = [&](PtyProgram& p) {
    if (!at_stake(p)) return false;
    p.type("100");
    p.press_enter();
    return p.wait_for([&] { return trimmed(p.row_text(23)) == kCardPrompt; });
  };
  const Case cases[] = {
      {"leaving the table",
       {"BACC"},
       [&](PtyProgram& p) {
         ASSERT_TRUE(at_stake(p));
         p.type("0");
         p.press_enter();
       },
       false,
       0,
       0,
       ""},
      {"a run-time error",
       {"KEYS"},
       [](PtyProgram&) {},
       false,
       2,
       0,
       "zanplay: KEYS.ZAN: input past end of file\n"},
      {"Ctrl-C at the stake prompt",
       {"BACC"},
       [&](PtyProgram& p) {
         ASSERT_TRUE(at_stake(p));
         p.send("\x03");
       },
       false,
       -1,
       SIGINT,
       ""},
      {"SIGTERM at the card question",
       {"BACC"},
       [&](PtyProgram& p) {
         ASSERT_TRUE(at_card(p));
         p.send_signal(SIGTERM);
       },
       false,
       -1,
       SIGTERM,
       ""},
      {"SIGHUP at the stake prompt: the end of input",
       {"BACC"},
       [&](PtyProgram& p) {
         ASSERT_TRUE(at_stake(p));
         p.send_signal(SIGHUP);
       },
       false,
       1,
       0,
       "zanplay: input closed: the terminal hung up\n"},
      {"input ends while a key is awaited",
       {"BACC"},
       [&](PtyProgram& p) {
         ASSERT_TRUE(at_card(p));
         p.close_terminal();
       },
       true,
       1,
       0,
       "zanplay: input closed\n"},
      {"input ends while a line is read",
       {"BACC"},
       [&](PtyProgram& p) {
         ASSERT_TRUE(at_stake(p));
         p.type("12");
         p.close_terminal();
       },
       true,
       1,
       0,
       "zanplay: input closed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string cwd = make_temp_dir("give_back_case");
    EXPECT_TRUE(write_bytes(cwd + "/KEYS.ZAN", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n"));
    RunOptions options = zanplay_in(kBin, cwd, c.args);
    options.screen_before = shell_screen();
    options.ignore_hangup = c.ignore_hangup;
    PtyProgram program(options);
    c.end(program);
    ASSERT_TRUE(program.wait_for_exit()) << program.screen_text();
    if (c.exit_code >= 0) {
      EXPECT_TRUE(program.status().exited);
      EXPECT_EQ(program.status().code, c.exit_code);
    } else {
      EXPECT_TRUE(program.status().signalled);
      EXPECT_EQ(program.status().signal, c.signal);
    }
    EXPECT_EQ(program.stderr_text(), c.message);
    // After a hang-up the terminal is gone: nothing is left to give back, nothing reaches it.
    if (!c.ignore_hangup) {
      expect_given_back(program);
      EXPECT_EQ(program.cursor_col(), 1) << "the cursor ends below what the program drew";
    }
    std::error_code ignored;
    fs::remove_all(cwd, ignored);
  }
}

// The window shrinks below 80x25 in the middle of a game and grows back: a notice meanwhile,
// then the table as it was, the game goes on, and the terminal is given back at its end.
TEST(TerminalGivenBack, AfterAResizeBelowTheScreenInTheMiddleOfAGame) {
  RunOptions options = zanplay_in(kBin, make_temp_dir("resize"), {"BACC"});
  options.screen_before = shell_screen();
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for([&] { return trimmed(program.row_text(23)) == kStakePrompt; }));
  program.type("100");
  program.press_enter();
  ASSERT_TRUE(program.wait_for([&] { return trimmed(program.row_text(23)) == kCardPrompt; }));
  std::vector<std::string> before;
  for (int row = 1; row <= 25; ++row) before.push_back(program.row_text(row));

  program.resize(20, 70);
  ASSERT_TRUE(program.wait_for_text("70x20. Make the window larger to go on"))
      << program.screen_text();
  program.resize(25, 80);
  ASSERT_TRUE(program.wait_for([&] { return trimmed(program.row_text(23)) == kCardPrompt; }))
      << program.screen_text();
  for (int row = 13; row <= 24; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(program.row_text(row), before[static_cast<std::size_t>(row - 1)]);
  }
  program.type("n");
  ASSERT_TRUE(program.wait_for([&] { return trimmed(program.row_text(23)) == kAgainPrompt; }));
  program.type("n");
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_TRUE(program.status().exited);
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();
  EXPECT_TRUE(program.shows("Credit: 1100"));
  expect_given_back(program);
}

// Keys typed while the notice shows act on nothing: a stake and its answer typed blind at the
// stake prompt are dropped, and once the window is large again the prompt still waits.
TEST(TerminalGivenBack, KeysTypedWhileTheTerminalIsTooSmallAreDropped) {
  RunOptions options = zanplay_in(kBin, make_temp_dir("blind"), {"BACC"});
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for([&] { return trimmed(program.row_text(23)) == kStakePrompt; }));
  program.resize(20, 70);
  ASSERT_TRUE(program.wait_for_text("Ctrl-C to leave.")) << program.screen_text();
  program.type("250");
  program.press_enter();
  program.type("y");
  program.drain();
  program.resize(25, 80);
  ASSERT_TRUE(program.wait_for([&] { return trimmed(program.row_text(23)) == kStakePrompt; }))
      << program.screen_text();
  // A stake of 60 now is the first the Banker sees.
  program.type("60");
  program.press_enter();
  ASSERT_TRUE(program.wait_for([&] { return trimmed(program.row_text(23)) == kCardPrompt; }))
      << program.screen_text();
  EXPECT_TRUE(program.shows("BET: 60 ")) << program.screen_text();
  program.send("\x03");
  ASSERT_TRUE(program.wait_for_exit());
  expect_given_back(program);
}

// ---- adieu -------------------------------------------------------------------------------------

// adieu without pauses (ZAN_PACE_US=0), or at its own pace when the test needs its slides.
enum class Pace { None, Own };
RunOptions adieu(const std::string& cwd, Pace pace = Pace::None) {
  RunOptions options;
  options.argv = {kBin + "/adieu"};
  if (pace == Pace::None) {
    options.env.push_back({"ZAN_PACE_US", "0"});
  } else {
    options.unset_env.push_back("ZAN_PACE_US");
  }
  options.cwd = cwd;
  options.screen_before = shell_screen();
  options.capture_stderr = true;
  return options;
}

// A passport of bytes a terminal would obey, at the head of a megabyte of more of them: adieu
// reads the first six, shows them as glyphs, and Esc at its last prompt gives the terminal back.
TEST(HostileFiles, APassportOfControlBytesAndEscAtTheEnd) {
  const std::string dir = make_temp_dir("hostile_mark");
  std::string mark = std::string(
      "\x1b"
      "c\x07\0\x9b\x7f",
      6);
  while (mark.size() < 1024 * 1024) mark += hostile_key_file();
  EXPECT_TRUE(write_bytes(dir + "/MARK.ZAN", mark));
  PtyProgram program(adieu(dir));
  ASSERT_TRUE(program.wait_for_text("Your passport number is ←c• ¢⌂"))
      << program.screen_text() << program.stderr_text();
  // One key a page, each after its page shows: an Esc with a letter straight after it is one
  // key (Alt and the letter) to a terminal.
  program.type("a");
  ASSERT_TRUE(program.wait_for_text("ZAN, you are now a MAGUS.")) << program.screen_text();
  program.press_escape();  // on a page Esc only turns it
  ASSERT_TRUE(program.wait_for_text("in a moment, but first...")) << program.screen_text();
  program.type("c");
  ASSERT_TRUE(program.wait_for_text("or ESC to exit...")) << program.screen_text();
  program.press_escape();
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_TRUE(program.status().exited);
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();
  EXPECT_EQ(program.stderr_text(), "");
  expect_only_glyphs(program);
  expect_given_back(program);
  EXPECT_EQ(read_bytes(dir + "/MARK.ZAN"), mark) << "adieu only reads";
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

// Ended in the middle of the slide, while a narrowed scroll region moves half the screen, and
// by a run-time error before it starts: the terminal is given back either way.
// A KEYS.ZAN or MARK.ZAN that is not a regular file is refused before anything waits on it (a
// FIFO's open waited for a writer for ever, deaf to every signal): KEYS.ZAN before the title or
// the key editor, MARK.ZAN at G, before adieu starts.
TEST(HostileFiles, AKeyOrPassportFileThatIsNotARegularFileIsRefusedBeforeItBlocks) {
  struct Case {
    const char* what;
    const char* name;
    bool fifo;  // else a link to /dev/null
    std::vector<std::string> args;
    bool graduate;  // G at the menu
  };
  const Case cases[] = {
      {"KEYS.ZAN a FIFO, the menu", "KEYS.ZAN", true, {}, false},
      {"KEYS.ZAN a FIFO, the key editor", "KEYS.ZAN", true, {"KEYS"}, false},
      {"KEYS.ZAN a device, the title", "KEYS.ZAN", false, {"MIN"}, false},
      {"MARK.ZAN a FIFO, at G", "MARK.ZAN", true, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = make_temp_dir("zan-e2e-fifo-");
    const std::string path = dir + "/" + c.name;
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else {
      fs::create_symlink("/dev/null", path);
    }
    if (c.graduate) {
      ASSERT_TRUE(
          write_bytes(dir + "/KEYS.ZAN", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n0\r\n"));
    }
    RunOptions options = zanplay_in(kBin, dir, c.args);
    options.env = {{"ZAN_PACE_US", "0"}};
    PtyProgram program(options);
    if (c.graduate) {
      ASSERT_TRUE(program.wait_for_text("June 1991")) << program.screen_text();
      program.type(" ");
      ASSERT_TRUE(program.wait_for_text("  G  Graduate: take leave with adieu"));
      program.type("g");
    }
    ASSERT_TRUE(program.wait_for_exit()) << program.screen_text();
    EXPECT_TRUE(program.status().exited);
    EXPECT_EQ(program.status().code, 2);
    EXPECT_EQ(program.stderr_text(), "zanplay: " + std::string(c.name) + ": not a regular file\n");
    if (!c.graduate) {
      EXPECT_FALSE(program.shows("June 1991")) << program.screen_text();
    }
    EXPECT_FALSE(program.shows("Hit a key to continue")) << program.screen_text();
    EXPECT_TRUE(zan::e2e::same_modes(program.terminal_modes(), program.initial_modes()));
    EXPECT_EQ(fs::symlink_status(path).type(),
              c.fifo ? fs::file_type::fifo : fs::file_type::symlink);
  }
}

// Ctrl-C, SIGTERM and a hang-up end an open that waits (held by the platform's fault hook in a
// FIFO's open, as on a hung file system) as they end a key read: the terminal given back, then
// the signal (a hang-up: input closed, status 1). The signal goes again until the program ends,
// in case the first came just before the open began to wait.
TEST(TerminalGivenBack, WhenASignalEndsAnOpenThatWaits) {
  struct Case {
    const char* what;
    int sig;
    const char* typed;  // the key that sends it; nullptr: sent with kill
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, nullptr},
      {"Ctrl-C", SIGINT, "\x03"},
      {"a hang-up", SIGHUP, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions options;
    options.argv = {std::string(ZAN_TEST_BIN_DIR) + "/file_probe"};
    options.cwd = make_temp_dir("zan-e2e-hung-");
    options.capture_stderr = true;
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("opening")) << program.screen_text();
    bool ended = false;
    for (int attempt = 0; attempt < 50 && !ended; ++attempt) {
      if (c.typed != nullptr) {
        program.send(c.typed);
      } else {
        program.send_signal(c.sig);
      }
      ended = program.wait_for_exit(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(ended) << "the open went on waiting";
    if (c.sig == SIGHUP) {
      EXPECT_TRUE(program.status().exited);
      EXPECT_EQ(program.status().code, 1);
      EXPECT_EQ(program.stderr_text(), "file_probe: input closed: the terminal hung up\n");
    } else {
      EXPECT_TRUE(program.status().signalled) << program.stderr_text();
      EXPECT_EQ(program.status().signal, c.sig);
    }
    EXPECT_FALSE(program.shows("opened"));
    expect_given_back(program);
  }
}

TEST(TerminalGivenBack, WhenAdieuEndsMidSlideOrByAnError) {
  const std::string dir = make_temp_dir("adieu_ends");
  EXPECT_TRUE(write_bytes(dir + "/MARK.ZAN", "123456"));
  {
    SCOPED_TRACE("SIGTERM during the slide");
    PtyProgram program(adieu(dir, Pace::Own));
    // The first region narrower than the screen: the slide has begun.
    ASSERT_TRUE(program.wait_for([&] {
      for (const std::string& region : scroll_regions(program.output())) {
        if (region != "\x1b[1;25r") return true;
      }
      return false;
    })) << "no narrowed scroll region in the slide";
    program.send_signal(SIGTERM);
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_TRUE(program.status().signalled);
    EXPECT_EQ(program.status().signal, SIGTERM);
    expect_given_back(program);
  }
  {
    SCOPED_TRACE("MARK.ZAN is a directory");
    fs::remove(dir + "/MARK.ZAN");
    fs::create_directory(dir + "/MARK.ZAN");
    PtyProgram program(adieu(dir));
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_TRUE(program.status().exited);
    EXPECT_EQ(program.status().code, 2);
    EXPECT_EQ(program.stderr_text(), "adieu: MARK.ZAN: cannot open: Is a directory\n");
    expect_given_back(program);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

// A program that ends by an error before it has written anything leaves the terminal exactly as
// it found it: the shell's lines stay, and the message starts where the cursor was.
TEST(TerminalGivenBack, AnErrorBeforeAnythingIsDrawnLeavesTheScreenAsFound) {
  struct Case {
    const char* what;
    std::function<RunOptions(const std::string& dir)> run;
    std::string message;
  };
  const Case cases[] = {
      {"zanplay KEYS with a short KEYS.ZAN",
       [](const std::string& dir) {
         EXPECT_TRUE(write_bytes(dir + "/KEYS.ZAN", "1\r\n2\r\n3\r\n"));
         return zanplay_in(kBin, dir, {"KEYS"});
       },
       "zanplay: KEYS.ZAN: input past end of file"},
      {"adieu with MARK.ZAN a directory",
       [](const std::string& dir) {
         fs::create_directory(dir + "/MARK.ZAN");
         return adieu(dir);
       },
       "adieu: MARK.ZAN: cannot open: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = make_temp_dir("error_first");
    RunOptions options = c.run(dir);
    options.capture_stderr = false;  // the message comes on the terminal, as in a shell
    options.screen_before.clear();
    for (int n = 1; n <= 5; ++n)
      options.screen_before += "shell line " + std::to_string(n) + "\r\n";
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_EQ(program.status().code, 2);
    for (int n = 1; n <= 5; ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(trimmed(program.row_text(n)), "shell line " + std::to_string(n));
    }
    EXPECT_EQ(trimmed(program.row_text(6)), c.message) << program.screen_text();
    EXPECT_EQ(program.cursor_row(), 7);
    EXPECT_EQ(program.cursor_col(), 1);
    EXPECT_TRUE(zan::e2e::same_modes(program.terminal_modes(), program.initial_modes()));
    EXPECT_TRUE(program.cursor_visible());
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
}

// ---- No terminal at all ------------------------------------------------------------------------

struct Detached {
  bool ended = false;  // false: still running at the deadline, then killed
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `argv` in a session of its own (no controlling terminal), standard input /dev/null,
// standard output and error read back; a program that has not ended after a generous deadline
// is killed and reported as hanging.
Detached run_detached(const std::vector<std::string>& argv, const std::string& cwd) {
  Detached run;
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  const auto deadline = std::chrono::steady_clock::now() + zan::e2e::kDeadline;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&run.out, &run.err};
  int open_pipes = 2;
  while (open_pipes > 0 && std::chrono::steady_clock::now() < deadline) {
    if (::poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  if (open_pipes > 0) ::kill(pid, SIGKILL);
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.ended = open_pipes == 0;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// A terminal whose type cannot show a screen is no terminal to run in either: zanplay says so,
// ends with status 1 and writes no starter KEYS.ZAN, for the menu or the key editor.
TEST(NoTerminal, ATerminalTypeThatCannotShowAScreenWritesNothing) {
  struct Case {
    const char* what;
    const char* term;  // nullptr: TERM not set
    std::string err;
  };
  const Case cases[] = {
      {"TERM=dumb", "dumb", "zanplay: terminal type \"dumb\" cannot move the cursor\n"},
      {"an unknown TERM", "no-such-terminal",
       "zanplay: terminal type \"no-such-terminal\" is not known; try TERM=xterm-256color\n"},
      {"TERM not set", nullptr, "zanplay: no terminal type (TERM is not set)\n"},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::string>& routines : {std::vector<std::string>{}, {"KEYS"}}) {
      SCOPED_TRACE(std::string(c.what) + (routines.empty() ? ", the menu" : ", KEYS"));
      const std::string dir = make_temp_dir("unusable_term");
      RunOptions options = zanplay_in(kBin, dir, routines);
      if (c.term != nullptr) {
        options.env.push_back({"TERM", c.term});
      } else {
        options.unset_env.push_back("TERM");
      }
      PtyProgram program(options);
      ASSERT_TRUE(program.wait_for_exit());
      EXPECT_TRUE(program.status().exited);
      EXPECT_EQ(program.status().code, 1);
      EXPECT_EQ(program.stderr_text(), c.err);
      EXPECT_FALSE(fs::exists(dir + "/KEYS.ZAN"));
    }
  }
}

TEST(NoTerminal, EachProgramSaysSoAndEndsWithStatusOne) {
  const std::string cwd = make_temp_dir("no_terminal");
  const std::string lone = zan::test::copy_installed(make_temp_dir("no_terminal_lone"), "zanplay");
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::string err;
    std::string out;
  };
  // Where there is no KEYS.ZAN, zanplay would write its starter file for the menu and the key
  // editor; with no terminal nothing runs, so nothing is written.
  const Case cases[] = {
      {"zanplay at the table", {kBin + "/zanplay", "BACC"}, "zanplay: no terminal to run in\n", ""},
      {"zanplay's menu", {kBin + "/zanplay"}, "zanplay: no terminal to run in\n", ""},
      {"zanplay at the key editor",
       {kBin + "/zanplay", "KEYS"},
       "zanplay: no terminal to run in\n",
       ""},
      {"zanlib.exe",
       {kBin + "/zanlib.exe"},
       "",
       "\nzanlib.exe is the routine library of the ZAN game and cannot be run as a program.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(cwd + "/KEYS.ZAN");
    const Detached run = run_detached(c.argv, cwd);
    ASSERT_TRUE(run.ended) << "hangs without a terminal";
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
    EXPECT_FALSE(fs::exists(cwd + "/KEYS.ZAN"));
  }

  // Without its library either: the question for its directory meets the end of input.
  const Detached run = run_detached({lone + "/zanplay", "BACC"}, cwd);
  ASSERT_TRUE(run.ended) << "hangs at the library question";
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("zanlib.exe"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  std::error_code ignored;
  fs::remove_all(cwd, ignored);
  fs::remove_all(lone, ignored);
}

}  // namespace
