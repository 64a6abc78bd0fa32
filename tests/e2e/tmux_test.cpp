// zanplay in tmux, as players run it there: a window of tmux's own, a shell in it, keys and
// pastes sent through tmux itself. tmux is one of the tools the tests need (./zan test installs
// it); without it these tests fail.
#include "support/tmux.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/banker.h"
#include "support/temp_dir.h"

namespace {

using zan::test::run;
using zan::test::Tmux;

const std::string kBin = ZAN_BIN_DIR;

// A paste that holds a Ctrl-C at the stake: the Ctrl-C ends the game by SIGINT in the middle of
// the paste, and the rest of the paste, up to its end (\e[201~), is read and dropped, so none of
// it reaches the shell: the command typed next runs as typed, with no `~` before it.
TEST(Tmux, APasteHoldingACtrlCLeavesNothingOfItForTheShell) {
  ASSERT_EQ(run({"tmux", "-V"}).status, 0) << "tmux is not installed: ./zan test installs it";
  const std::string dir = zan::test::make_temp_dir("tmux-paste");
  const Tmux tmux(dir);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows("$"); })) << tmux.screen();
  tmux.type_line(kBin + "/zanplay --seed 1 --pace 0 BACC");
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows(zan::test::kStakePrompt); })) << tmux.screen();

  std::ofstream(dir + "/paste") << "12\0033";
  ASSERT_EQ(tmux.tmux({"load-buffer", dir + "/paste"}).status, 0);
  ASSERT_EQ(tmux.tmux({"paste-buffer", "-p"}).status, 0);  // bracketed, as the game asked
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.command() == "bash"; })) << tmux.screen();

  tmux.type_line("echo TA");
  ASSERT_TRUE(tmux.wait_for([&] {
    const std::vector<std::string> rows = tmux.rows();
    for (std::size_t i = 1; i < rows.size(); ++i) {
      if (rows[i] == "TA" && rows[i - 1].ends_with("echo TA")) return true;
    }
    return false;
  })) << tmux.screen();
  for (const std::string& row : tmux.rows()) {
    EXPECT_EQ(row.find('~'), std::string::npos) << row;
    if (row.ends_with("echo TA")) {
      EXPECT_EQ(row, "$ echo TA");
    }
  }
}

// TERM=xterm-256color inside tmux (what `default-terminal xterm-256color` gives): tmux answers the
// start-up probe's XTVERSION as itself ("tmux 3.3a"), so that a run of one glyph outside ASCII
// goes glyph by glyph (tmux repeats only ASCII) and the card tops come out whole. A game played
// to its end with frames coalesced on tmux's status answers leaves none of them to the shell.
TEST(Tmux, AsXtermInsideTmuxTheCardTopsComeOutWholeAndNoAnswerReachesTheShell) {
  ASSERT_EQ(run({"tmux", "-V"}).status, 0) << "tmux is not installed: ./zan test installs it";
  const std::string dir = zan::test::make_temp_dir("tmux-xterm");
  const Tmux tmux(dir);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows("$"); })) << tmux.screen();
  tmux.type_line("TERM=xterm-256color " + kBin + "/zanplay --seed 1 --pace 0 BACC");
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows(zan::test::kStakePrompt); })) << tmux.screen();
  EXPECT_TRUE(tmux.shows("╒═══════╕  ╒═══════╕")) << tmux.screen();
  EXPECT_TRUE(tmux.shows("╘═══════╛  ╘═══════╛")) << tmux.screen();

  tmux.type_line("100");
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows("'Another card, Yes or No?'"); }))
      << tmux.screen();
  tmux.tmux({"send-keys", "-l", "n"});
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows("'Do you want to play again, yes?'"); }))
      << tmux.screen();
  EXPECT_TRUE(tmux.shows("╒═══════╕  ╒═══════╕                          ╒═══════╕  ╒═══════╕"))
      << tmux.screen();
  tmux.tmux({"send-keys", "-l", "n"});
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.command() == "bash"; })) << tmux.screen();

  tmux.type_line("echo TA");
  ASSERT_TRUE(tmux.wait_for([&] {
    const std::vector<std::string> rows = tmux.rows();
    for (std::size_t i = 1; i < rows.size(); ++i) {
      if (rows[i] == "TA" && rows[i - 1].ends_with("echo TA")) return true;
    }
    return false;
  })) << tmux.screen();
  for (const std::string& row : tmux.rows()) {
    if (row.ends_with("echo TA")) {
      EXPECT_EQ(row, "$ echo TA");
    }
  }
}

// --reader in tmux: what tmux's window holds of a seeded game, from the command to the shell's
// next prompt, is the golden transcript the pseudo-terminal's test and the page's live region
// are held to, with the stake typed echoed after its question (blanks at a line's end aside).
TEST(Tmux, TheReaderTellsASeededGameLineForLineAsItsTranscript) {
  ASSERT_EQ(run({"tmux", "-V"}).status, 0) << "tmux is not installed: ./zan test installs it";
  std::ifstream in(std::string(ZAN_FIXTURES) + "/narration/bacc_win.txt", std::ios::binary);
  const std::string transcript{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
  ASSERT_FALSE(transcript.empty());
  const auto trimmed_lines = [](const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream rows(text);
    for (std::string line; std::getline(rows, line);) {
      line.erase(line.find_last_not_of(' ') + 1);
      lines.push_back(line);
    }
    return lines;
  };
  std::vector<std::string> expected = trimmed_lines(transcript);
  for (std::string& line : expected) {
    if (line == "'How much do you wish to bet?'") line += " 100";
  }
  expected.push_back("Credit: 1100");

  const std::string dir = zan::test::make_temp_dir("tmux-reader");
  const Tmux tmux(dir);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.shows("$"); })) << tmux.screen();
  const std::string command = kBin + "/zanplay --reader --seed 1 --pace 0 BACC";
  tmux.type_line(command);
  const auto last_line_is = [&](const std::string& question) {
    std::vector<std::string> lines = trimmed_lines(tmux.history());
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return !lines.empty() && lines.back() == question;
  };
  ASSERT_TRUE(tmux.wait_for([&] { return last_line_is("'How much do you wish to bet?'"); }))
      << tmux.history();
  tmux.type_line("100");
  ASSERT_TRUE(tmux.wait_for([&] { return last_line_is("'Another card, Yes or No?'"); }))
      << tmux.history();
  tmux.type("n");
  ASSERT_TRUE(tmux.wait_for([&] { return last_line_is("'Do you want to play again, yes?'"); }))
      << tmux.history();
  tmux.type("n");
  ASSERT_TRUE(tmux.wait_for([&] { return last_line_is("$"); })) << tmux.history();

  std::vector<std::string> told;
  bool after_command = false;
  for (const std::string& line : trimmed_lines(tmux.history())) {
    if (!after_command) {
      after_command = line == "$ " + command;
      continue;
    }
    told.push_back(line);
  }
  ASSERT_TRUE(after_command) << tmux.history();
  while (!told.empty() && (told.back().empty() || told.back() == "$")) told.pop_back();
  EXPECT_EQ(told, expected) << tmux.history();
}

}  // namespace
