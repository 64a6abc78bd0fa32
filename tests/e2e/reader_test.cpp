// --reader as a player with a screen reader meets it, in a pseudo-terminal: every byte the
// program sends is plain text in lines (no cursor addressing, no colour, nothing but the
// keypad's and the paste's modes), and the lines are the golden transcripts of
// tests/fixtures/narration/, with what was typed into a line echoed after its question.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pty_harness.h"
#include "support/locales.h"
#include "support/temp_dir.h"

namespace {

using zan::e2e::PtyProgram;
using zan::e2e::RunOptions;
using zan::test::make_temp_dir;

const std::string kBin = ZAN_BIN_DIR;
const std::string kFixtures = std::string(ZAN_FIXTURES) + "/narration/";

// The only sequences the reader sends: xterm-256color's keypad mode and bracketed paste, on at
// the start and off at the end.
constexpr std::string_view kModes[] = {"\x1b[?1h\x1b=", "\x1b[?1l\x1b>", "\x1b[?2004h",
                                       "\x1b[?2004l"};

const std::string kStake = "'How much do you wish to bet?' ";
const std::string kCard = "'Another card, Yes or No?'";
const std::string kAgain = "'Do you want to play again, yes?'";
const std::string kWhichKey =
    "Which key to change? Please enter 1-10, or 0 to exit, then press Return.";
const std::string kPage = "Hit a key to continue...";
const std::string kReview = "Please type R to review this Introduction, or ESC to exit...";
const std::string kKeys = "LOOK\r\nINVENTORY\r\nTAKE ALL\r\n\r\n\r\n\r\n\r\n\r\n\r\nWAIT\r\n";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The terminal's bytes as the lines it shows: the modes taken out, carriage returns dropped and
// each "\b \b" taking back the character before it. `stray` gets the first escape or control
// byte of anything else.
std::string shown_text(const std::string& bytes, std::string& stray) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size();) {
    bool mode = false;
    for (std::string_view m : kModes) {
      if (bytes.compare(i, m.size(), m) == 0) {
        i += m.size();
        mode = true;
        break;
      }
    }
    if (mode) continue;
    const char c = bytes[i];
    if (bytes.compare(i, 3, "\b \b") == 0 && !text.empty() && text.back() != '\n') {
      text.pop_back();
      i += 3;
      continue;
    }
    if (c != '\r' && c != '\n' && static_cast<unsigned char>(c) < 0x20 && stray.empty()) {
      stray = bytes.substr(i, 12);
    }
    if (c != '\r') text += c;
    ++i;
  }
  return text;
}

struct Step {
  std::string after;  // typed once the terminal's text ends with this
  std::string keys;
};

struct Game {
  const char* what;
  const char* fixture;
  std::vector<std::string> args;
  std::vector<Step> steps;
  // What each question that reads a line was answered with, in turn: echoed after it.
  std::vector<std::pair<std::string, std::string>> lines_typed;
  std::string after;  // what the program says once the terminal is given back
  std::vector<std::pair<std::string, std::string>> files = {};  // put in its directory first
};

void PrintTo(const Game& game, std::ostream* out) {
  *out << game.what;
}

// The fixture as the terminal shows it: each answered question followed by its echo.
std::string with_echoes(const std::string& transcript, const Game& game) {
  std::string out;
  std::size_t next = 0;
  std::size_t start = 0;
  while (start < transcript.size()) {
    const std::size_t end = transcript.find('\n', start);
    std::string line = transcript.substr(start, end - start);
    const bool last_of_block = end + 1 >= transcript.size() || transcript[end + 1] == '\n';
    if (last_of_block && next < game.lines_typed.size() && line == game.lines_typed[next].first) {
      line += game.lines_typed[next++].second;
    }
    out += line + "\n";
    start = end + 1;
  }
  return out;
}

RunOptions run_in_temp_dir(const std::vector<std::string>& args,
                           const std::vector<std::pair<std::string, std::string>>& files = {}) {
  RunOptions options;
  options.argv = {kBin + "/" + args.front()};
  options.argv.insert(options.argv.end(), args.begin() + 1, args.end());
  options.cwd = make_temp_dir("reader_e2e_");
  for (const auto& [name, bytes] : files) {
    std::ofstream(options.cwd + "/" + name, std::ios::binary) << bytes;
  }
  options.env = {{"PATH", "/usr/bin:/bin"}, {"ZAN_PACE_US", "0"}};
  return options;
}

// Plays the steps: each waits for the text to end with its question, the cursor just after it.
void play(PtyProgram& program, const std::vector<Step>& steps) {
  std::string stray;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.after);
    ASSERT_TRUE(program.wait_for([&] {
      const std::string text = shown_text(program.output(), stray);
      return text.size() >= step.after.size() &&
             text.compare(text.size() - step.after.size(), step.after.size(), step.after) == 0;
    })) << shown_text(program.output(), stray);
    const std::string question = step.after.substr(step.after.rfind('\n') + 1);
    const std::string before_cursor =
        program.row_text(program.cursor_row()).substr(0, program.cursor_col() - 1);
    EXPECT_EQ(before_cursor.substr(before_cursor.size() -
                                   std::min(before_cursor.size(), question.size())),
              question);
    program.type(step.keys);
  }
}

class Reader : public ::testing::TestWithParam<Game> {};

TEST_P(Reader, TellsTheGameInPlainLines) {
  const Game& game = GetParam();
  const std::string transcript = read_file(kFixtures + game.fixture);
  ASSERT_FALSE(transcript.empty()) << kFixtures + game.fixture;

  PtyProgram program(run_in_temp_dir(game.args, game.files));
  play(program, game.steps);
  std::string stray;
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_TRUE(program.status().exited);
  EXPECT_EQ(program.status().code, 0);

  const std::string shown = shown_text(program.output(), stray);
  EXPECT_EQ(stray, "") << "a byte that is not plain text";
  EXPECT_EQ(shown, with_echoes(transcript, game) + game.after);
  // Cards as words: nothing but ASCII on this terminal.
  for (const char c : shown) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

INSTANTIATE_TEST_SUITE_P(
    SeededGames, Reader,
    ::testing::Values(
        // No third card for either hand: none is said.
        Game{"a win",
             "bacc_win.txt",
             {"zanplay", "--reader", "--seed", "1", "BACC"},
             {{kStake, "100\r"}, {kCard, "n"}, {kAgain, "n"}},
             {{kStake, "100"}},
             "Credit: 1100\n"},
        Game{"a loss",
             "bacc_loss.txt",
             {"zanplay", "--reader", "--seed", "7", "BACC"},
             {{kStake, "100\r"}, {kCard, "n"}, {kAgain, "n"}},
             {{kStake, "100"}},
             "Credit: 900\n"},
        Game{"equal totals",
             "bacc_tie.txt",
             {"zanplay", "--reader", "--seed", "36", "BACC"},
             {{kStake, "100\r"}, {kCard, "n"}, {kAgain, "n"}},
             {{kStake, "100"}},
             "Credit: 900\n"},
        // A stake typed with a slip and mended, a third card, the whole credit
        // lost, and broke at the next game.
        Game{"broke",
             "bacc_broke.txt",
             {"zanplay", "--reader", "--seed", "7", "--credit", "100", "BACC"},
             {{kStake, "19\b00\r"}, {kCard, "y"}, {kAgain, "y"}},
             {{kStake, "100"}},
             "Credit: 0\n"},
        // Key 3 given a new text, then the editor left.
        Game{"a key edit",
             "keys_edit.txt",
             {"zanplay", "--reader", "KEYS"},
             {{kWhichKey, "3\r"}, {"KEY 3 - ", "LOOK AROUND\r"}, {kWhichKey, "\r"}},
             {{kWhichKey, "3"}, {"KEY 3 - ", "LOOK AROUND"}},
             "Credit: 1000\n",
             {{"KEYS.ZAN", kKeys}}},
        // The menu starts with the title, then Q.
        Game{"the title",
             "title.txt",
             {"zanplay", "--reader"},
             {{"Share freely", " "}, {"Credit 1000. Your choice? ", "q"}},
             {},
             "Credit: 1000\n",
             {{"KEYS.ZAN", kKeys}}},
        // The three pages, a key the final prompt ignores, a review on R, then Esc.
        Game{"adieu with a review",
             "adieu_review.txt",
             {"adieu", "--reader"},
             {{kPage, " "},
              {kPage, "x"},
              {kPage, "\r"},
              {kReview, "x"},
              {kReview, "R"},
              {kPage, " "},
              {kPage, " "},
              {kPage, " "},
              {kReview, "\x1b"}},
             {},
             "",
             {{"MARK.ZAN", "123456"}}}),
    [](const ::testing::TestParamInfo<Game>& param) {
      std::string name = param.param.fixture;
      return name.substr(0, name.find('.'));
    });

// A key's text typed into a line by a function key is echoed after the question as typed keys
// are: the echo comes from what the line holds, not from the keys the terminal sent.
TEST(ReaderKeys, AFunctionKeysTextIsEchoedIntoTheLine) {
  RunOptions options =
      run_in_temp_dir({"zanplay", "--reader", "--seed", "1"},
                      {{"KEYS.ZAN", "100\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"}});
  PtyProgram program(options);
  play(program, {{"Share freely", " "}, {"Credit 1000. Your choice? ", "b"}});
  play(program, {{kStake, ""}});
  program.press_function(1);
  play(program, {{kStake + "100", "\r"}, {kCard, "n"}, {kAgain, "n"}, {"Your choice? ", "q"}});
  ASSERT_TRUE(program.wait_for_exit());
  std::string stray;
  const std::string shown = shown_text(program.output(), stray);
  EXPECT_EQ(stray, "");
  EXPECT_NE(shown.find(kStake + "100\n\nYour bet: 100.\n"), std::string::npos) << shown;
}

// zanplay passes --reader on to adieu at G: the graduation is told in lines too, and nothing
// of the whole run moves the cursor or sets a colour.
TEST(ReaderKeys, GraduatingFromTheMenuKeepsTheReader) {
  RunOptions options =
      run_in_temp_dir({"zanplay", "--reader"}, {{"KEYS.ZAN", kKeys}, {"MARK.ZAN", "654321"}});
  PtyProgram program(options);
  play(program, {{"Share freely", " "},
                 {"Credit 1000. Your choice? ", "g"},
                 {kPage, " "},
                 {kPage, " "},
                 {kPage, " "},
                 {kReview, "\x1b"}});
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.status().code, 0);
  std::string stray;
  const std::string shown = shown_text(program.output(), stray);
  EXPECT_EQ(stray, "");
  EXPECT_NE(shown.find("Q: Quit\nCredit 1000. Your choice? \n"
                       "GOODBYE, MASTER!\nThe Vale Beyond the Mirrors\n"
                       "Your passport number is 654321\n"),
            std::string::npos)
      << shown;
}

// In a Latin-1 locale a key's text is sent in the locale's own bytes: é as one byte, and a glyph
// the set lacks (the heart) as its ASCII stand-in, never as UTF-8.
TEST(ReaderKeys, TextsComeInTheLocalesCharacterSet) {
  const auto& locales = zan::test::locale_dir();
  const std::string locale = locales.make("en_US", "ISO-8859-1");
  if (locale.empty()) GTEST_SKIP() << "localedef cannot make en_US.ISO-8859-1 here";
  RunOptions options =
      run_in_temp_dir({"zanplay", "--reader", "KEYS"},
                      {{"KEYS.ZAN", "caf\x82\r\n\x03 hearts\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"}});
  options.env.push_back({"LANG", locale});
  options.env.push_back({"LOCPATH", locales.path()});
  options.env.push_back({"LSAN_OPTIONS", locales.leak_suppressions()});
  options.latin1 = true;
  PtyProgram program(options);
  play(program, {{kWhichKey, "\r"}});
  ASSERT_TRUE(program.wait_for_exit());
  std::string stray;
  const std::string shown = shown_text(program.output(), stray);
  EXPECT_EQ(stray, "");
  EXPECT_NE(shown.find("\nF1: caf\xe9\nF2: H hearts\n"), std::string::npos) << shown;
  for (const char c : shown) {
    if (c != '\xe9') {
      EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    }
  }
}

// A Ctrl-C at a question ends the program by the signal as ever, the question's line ended and
// the modes given back, so that the shell's prompt comes on a line of its own.
TEST(ReaderKeys, CtrlCEndsTheQuestionsLineAndTheProgram) {
  PtyProgram program(run_in_temp_dir({"zanplay", "--reader", "--seed", "1", "BACC"}));
  play(program, {{kStake, "1"}, {kStake + "1", "\x03"}});
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_TRUE(program.status().signalled);
  EXPECT_EQ(program.status().signal, SIGINT);
  std::string stray;
  const std::string shown = shown_text(program.output(), stray);
  EXPECT_EQ(stray, "");
  const std::string end = kStake + "1\n";
  ASSERT_GE(shown.size(), end.size());
  EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << shown;
  EXPECT_TRUE(zan::e2e::same_modes(program.terminal_modes(), program.initial_modes()));
}

// ZAN_READER=1 asks for the reader as --reader does; any other value leaves the screen drawn.
TEST(ReaderSetting, OneAsksForTheReader) {
  const std::vector<std::string> game = {"zanplay", "--seed", "1", "BACC"};
  const std::vector<Step> steps = {{kStake, "0\r"}};
  for (const char* value : {"1", "0", "yes"}) {
    SCOPED_TRACE(value);
    RunOptions options = run_in_temp_dir(game);
    options.env.push_back({"ZAN_READER", value});
    PtyProgram program(options);
    const bool reader = std::string_view(value) == "1";
    if (reader) {
      play(program, steps);
    } else {
      ASSERT_TRUE(program.wait_for_text("'How much do you wish to bet?'"));
      program.type("0\r");
    }
    ASSERT_TRUE(program.wait_for_exit());
    std::string stray;
    const std::string shown = shown_text(program.output(), stray);
    EXPECT_EQ(stray.empty(), reader);
    EXPECT_EQ(shown.find("Your cards: 9 of clubs, 8 of diamonds, total 7.\n") != std::string::npos,
              reader);
  }
}

}  // namespace
