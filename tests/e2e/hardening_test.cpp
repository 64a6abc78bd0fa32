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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pty_harness.h"

namespace {

namespace fs = std::filesystem;
using zan::e2e::PtyProgram;
using zan::e2e::RunOptions;

const std::string kBin = ZAN_BIN_DIR;
const std::string kStakePrompt = "'How much do you wish to bet?'";
const std::string kCardPrompt = "'Another card, Yes or No?'";
const std::string kAgainPrompt = "'Do you want to play again, yes?'";

std::string temp_dir(const std::string& name) {
  std::string base = ::testing::TempDir();
  if (base.empty() || base.back() != '/') base += '/';
  std::string pattern = base + name + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp " << pattern;
  return pattern;
}

void write_bytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out) << path;
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string trimmed(const std::string& text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

RunOptions zanplay(const std::string& cwd, std::vector<std::string> args) {
  RunOptions options;
  options.argv = {kBin + "/zanplay", "--seed", "1", "--pace", "0"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.cwd = cwd;
  options.capture_stderr = true;
  return options;
}

// ---- What reached the terminal ------------------------------------------------------------------

// Every escape sequence in `output` that the console does not send itself (cursor moves, scroll
// regions and scrolls, erasing in a line, colours, cursor visibility, keypad mode, the character
// set), and every control byte other than ESC, CR and LF. Empty when only glyphs came from texts.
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
        while (j < output.size() && (std::isdigit(static_cast<unsigned char>(output[j])) ||
                                     output[j] == ';' || output[j] == '?')) {
          ++j;
        }
        if (j >= output.size()) {
          foreign.push_back("CSI cut short");
          break;
        }
        const char final_byte = output[j];
        const std::string params = output.substr(i + 2, j - i - 2);
        // Modes: keypad transmit (?1), cursor blinking (?12) and visibility (?25) only.
        const bool known_mode = params == "?1" || params == "?12" || params == "?25";
        const bool known = std::string_view("HrKXmST").find(final_byte) != std::string::npos ||
                           ((final_byte == 'h' || final_byte == 'l') && known_mode);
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

// The highest resident size the program has had so far, in kB, from /proc.
long peak_resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

// ---- Hostile files
// --------------------------------------------------------------------------------

// Ten lines of KEYS.ZAN that a terminal would take for commands if they reached it as bytes:
// every byte but the line ends, a reset, a window title, a screen clear, NULs, the alternate
// screen, a device control string, and a line of a megabyte of them all.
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
  while (megabyte.size() < 1024 * 1024) megabyte += piece;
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
  long peak_kb = -1;
  std::string saved;  // KEYS.ZAN afterwards
};

// zanplay KEYS on `key_file`: the editor lists the keys; key 7 gets the text that F7 types (cut
// to 15 characters, however long F7's text is); Return leaves and the file is saved.
EditorRun run_editor(const std::string& key_file) {
  EditorRun run;
  const std::string dir = temp_dir("hostile_keys");
  write_bytes(dir + "/KEYS.ZAN", key_file);
  run.program = std::make_unique<PtyProgram>(zanplay(dir, {"KEYS"}));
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
  run.peak_kb = peak_resident_kb(program.pid());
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

  // A megabyte of key text, typed once, costs a few megabytes, not a copy per byte.
  ASSERT_GT(plain.peak_kb, 0);
  ASSERT_GT(hostile.peak_kb, 0);
  EXPECT_LT(hostile.peak_kb - plain.peak_kb, 48 * 1024)
      << "peak " << hostile.peak_kb << " kB against " << plain.peak_kb << " kB";
}

// The same texts typed by their keys into the card table: at the stake prompt they echo as
// glyphs and, beginning with no number, end the call; at a one-key question the first character
// answers and the next one answers the question after it.
TEST(HostileFiles, HostileKeyTextsTypedAtTheCardTable) {
  const std::string dir = temp_dir("hostile_table");
  write_bytes(dir + "/KEYS.ZAN", hostile_key_file());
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
    PtyProgram program(zanplay(dir, {"MIN", "BACC"}));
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

}  // namespace
