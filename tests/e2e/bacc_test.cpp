// zanplay and zanlib.exe as a person runs them, in a pseudo-terminal: a replayable game at the
// Banker's table, the library started as a program, and the ways the binding refuses to run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "pty_harness.h"
#include "support/banker.h"
#include "support/files.h"
#include "support/message_lines.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "support/zanplay.h"

namespace {

namespace fs = std::filesystem;
using zan::e2e::PtyProgram;
using zan::e2e::RunOptions;
using zan::test::joined_lines;
using zan::test::kStakePrompt;
using zan::test::make_temp_dir;
using zan::test::trimmed;

const std::string kBin = ZAN_BIN_DIR;
const std::string kLib = ZAN_LIB_DIR;
const std::string kFakes = std::string(ZAN_TEST_BIN_DIR) + "/../fakes";

// zanplay and libzanrt copied to a tree of their own, laid out as installed (bin/ and lib/),
// with `library` (if any) beside zanplay as zanlib.exe. Returns the bin/ directory.
std::string lone_zanplay(const std::string& name, const std::string& library) {
  const std::string dir = zan::test::copy_installed(make_temp_dir(name), "zanplay");
  if (!library.empty()) fs::copy_file(library, dir + "/zanlib.exe");
  return dir;
}

RunOptions lone_run(const std::string& dir, std::vector<std::string> args) {
  RunOptions options;
  options.argv = {dir + "/zanplay"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.cwd = make_temp_dir("elsewhere");
  options.env = {{"PATH", "/usr/bin:/bin"}};
  options.capture_stderr = true;
  return options;
}

// Rows first, first + 1, ... of the terminal, trailing blanks cut.
void expect_rows(const PtyProgram& program, int first, const std::vector<std::string>& golden) {
  for (std::size_t i = 0; i < golden.size(); ++i) {
    const int r = first + static_cast<int>(i);
    SCOPED_TRACE(r);
    EXPECT_EQ(trimmed(program.row_text(r)), golden[i]);
  }
}

// The terminal as a shell left it: 24 lines of its own, the cursor on row 25.
std::string shell_screen() {
  std::string text;
  for (int i = 1; i <= 24; ++i) text += "shell line " + std::to_string(i) + "\r\n";
  return text;
}

// Seed 1 deals a first game that the player wins with two cards, and a second that he loses
// with three against a Banker who draws.
TEST(ZanplayBacc, AReplayedGameWonLostRefusedAndLeft) {
  RunOptions options;
  options.argv = {kBin + "/zanplay", "--seed", "1", "--pace", "0", "BACC"};
  options.screen_before = shell_screen();
  PtyProgram program(options);
  std::size_t seen = 0;  // output bytes before the last stop
  // A stop: the message row shows `message` and the program waits for a key.
  const auto stop = [&](const std::string& message) {
    const bool reached = program.wait_for([&] { return trimmed(program.row_text(23)) == message; });
    program.drain();
    return reached;
  };
  // What the terminal was sent since the last stop: messages shown only during a pause.
  const auto sent_since = [&] {
    const std::string sent = program.output().substr(seen);
    seen = program.output().size();
    return sent;
  };

  ASSERT_TRUE(stop(kStakePrompt)) << program.screen_text();
  sent_since();
  for (int r = 1; r <= 12; ++r) {
    EXPECT_EQ(trimmed(program.row_text(r)), "shell line " + std::to_string(r + 12)) << r;
  }
  const std::vector<std::string> first_deal = {
      "CREDIT: 1000",
      "",
      "Your hand,  BET:",
      "╒═══════╕  ╒═══════╕",
      "│ 9     │  │ 8     │",
      "│   ♣   │  │   ♦   │",
      "│     9 │  │     8 │",
      "╘═══════╛  ╘═══════╛",
      "",
      "",
      kStakePrompt,
      "",
      "",
  };
  expect_rows(program, 13, first_deal);
  EXPECT_EQ(program.cursor_row(), 23);
  EXPECT_EQ(program.cursor_col(), 32);

  // Above the maximum: refused, and the question comes again with nothing changed.
  program.type("300");
  ASSERT_TRUE(stop(kStakePrompt + " 300"));
  program.press_enter();
  ASSERT_TRUE(stop(kStakePrompt));
  EXPECT_NE(sent_since().find("Maximum stake, 250.'"), std::string::npos);
  expect_rows(program, 13, first_deal);

  program.type("100");
  program.press_enter();
  ASSERT_TRUE(stop("'Another card, Yes or No?'"));
  expect_rows(program, 13, {"CREDIT: 1000", "", "Your hand,  BET: 100"});
  EXPECT_EQ(program.cursor_col(), 27);
  sent_since();

  // 9 and 8 make 7 against the Banker's 7 and 9, who stands on 6 against 100.
  program.type("n");
  ASSERT_TRUE(stop("'Do you want to play again, yes?'"));
  EXPECT_NE(sent_since().find("You reveal your cards...YOU WIN!"), std::string::npos);
  expect_rows(program, 13,
              {
                  "CREDIT: 1100",
                  "",
                  "Your hand,  BET: 100                          Banker:",
                  "╒═══════╕  ╒═══════╕                          ╒═══════╕  ╒═══════╕",
                  "│ 9     │  │ 8     │                          │ 7     │  │ 9     │",
                  "│   ♣   │  │   ♦   │                          │   ♣   │  │   ♥   │",
                  "│     9 │  │     8 │                          │     7 │  │     9 │",
                  "╘═══════╛  ╘═══════╛                          ╘═══════╛  ╘═══════╛",
                  "",
                  "",
                  "'Do you want to play again, yes?'",
                  "",
              });
  EXPECT_EQ(program.cursor_row(), 24);
  EXPECT_EQ(program.cursor_col(), 1);

  program.type("y");
  ASSERT_TRUE(stop(kStakePrompt));
  EXPECT_NE(sent_since().find("The Banker grins...and deals."), std::string::npos);
  expect_rows(program, 13,
              {
                  "CREDIT: 1100",
                  "",
                  "Your hand,  BET:                              Banker:",
                  "╒═══════╕  ╒═══════╕",
                  "│ Q     │  │ 3     │",
                  "│   ♦   │  │   ♦   │",
                  "│     Q │  │     3 │",
                  "╘═══════╛  ╘═══════╛",
                  "",
                  "",
                  kStakePrompt,
                  "",
              });

  // A queen more leaves 3; the Banker's 4 and 8 make 2, he draws a 3 and has 5.
  program.type("200");
  program.press_enter();
  ASSERT_TRUE(stop("'Another card, Yes or No?'"));
  EXPECT_EQ(trimmed(program.row_text(15)).substr(0, 20), "Your hand,  BET: 200");
  sent_since();
  program.type("y");
  ASSERT_TRUE(stop("'Do you want to play again, yes?'"));
  const std::string sent = sent_since();
  EXPECT_NE(sent.find("The Banker draws another card..."), std::string::npos);
  EXPECT_NE(sent.find("You reveal your cards...YOU LOSE"), std::string::npos);
  const std::vector<std::string> last_table = {
      "CREDIT: 900",
      "",
      "Your hand,  BET: 200                          Banker:",
      "╒═══════╕  ╒═══════╕  ╒═══════╕               ╒═══════╕  ╒═══════╕  ╒═══════╕",
      "│ Q     │  │ 3     │  │ Q     │               │ 4     │  │ 8     │  │ 3     │",
      "│   ♦   │  │   ♦   │  │   ♥   │               │   ♥   │  │   ♣   │  │   ♠   │",
      "│     Q │  │     3 │  │     Q │               │     4 │  │     8 │  │     3 │",
      "╘═══════╛  ╘═══════╛  ╘═══════╛               ╘═══════╛  ╘═══════╛  ╘═══════╛",
  };
  expect_rows(program, 13, last_table);

  // The farewell scrolls the table up by two; "Credit: 900" below it scrolls one more.
  program.type("n");
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_TRUE(program.status().exited);
  EXPECT_EQ(program.status().code, 0);
  for (int r = 1; r <= 9; ++r) {
    EXPECT_EQ(trimmed(program.row_text(r)), "shell line " + std::to_string(r + 15)) << r;
  }
  expect_rows(program, 10, last_table);
  expect_rows(program, 18,
              {"", "", "'Thank you for playing,' says the Banker.",
               "The Banker takes his cards and waddles out.", "", "", "Credit: 900", ""});
}

// Without routine names: the menu, as many games as the player likes with one credit.
TEST(ZanplayMenu, PlaysAnyNumberOfGamesWithOneCredit) {
  RunOptions options;
  options.argv = {kBin + "/zanplay", "--seed", "1", "--pace", "0", "--credit", "500"};
  options.cwd = make_temp_dir("menu");  // the title writes a KEYS.ZAN there
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for_text("June 1991")) << program.screen_text();
  program.type(" ");  // away from the title
  const std::string prompt = "Credit 500. Your choice?";
  ASSERT_TRUE(program.wait_for_text(prompt)) << program.screen_text();
  expect_rows(program, 18,
              {"zanplay: the side programs of ZAN", "  B  Sit down at the Banker's table",
               "  K  Edit the keys", "  T  Show the title", "  G  Graduate: take leave with adieu",
               "  Q  Quit", prompt});
  program.type("x");  // no entry: nothing happens
  program.type("b");
  ASSERT_TRUE(program.wait_for_text(kStakePrompt));
  EXPECT_TRUE(program.shows("CREDIT: 500"));
  program.type("100");
  program.press_enter();
  ASSERT_TRUE(program.wait_for_text("'Another card, Yes or No?'"));
  program.type("n");
  ASSERT_TRUE(program.wait_for_text("'Do you want to play again, yes?'"));
  program.type("n");
  ASSERT_TRUE(program.wait_for_text("Credit 600. Your choice?")) << program.screen_text();
  EXPECT_EQ(trimmed(program.row_text(24)), "Credit 600. Your choice?");
  program.type("B");
  ASSERT_TRUE(program.wait_for_text("CREDIT: 600"));
  ASSERT_TRUE(program.wait_for_text(kStakePrompt));
  program.press_enter();  // no stake: the Banker thanks the player
  ASSERT_TRUE(program.wait_for_text("Credit 600. Your choice?"));
  program.press_escape();
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.status().code, 0);
  EXPECT_EQ(trimmed(program.row_text(24)), "Credit: 600");
  // Stderr is the terminal: the starter file's notice comes once the terminal is given back.
  EXPECT_EQ(trimmed(program.row_text(23)),
            "zanplay: no KEYS.ZAN here; wrote one with ten starter keys (F1 LOOK, ...)");
  EXPECT_EQ(trimmed(program.row_text(22)), "Credit 600. Your choice? Q");
}

// zanplay reads no key past the last one the game takes: the command typed after the stake
// that ends the game, in the same write, is the shell's and runs once zanplay has ended.
// The credit said at the end is the program's answer: one that cannot be written (a full disk,
// standard output not open) is said on standard error and is status 1, not a silent success.
TEST(ZanplayBacc, ACreditThatCannotBeSaidIsStatusOne) {
  struct Case {
    const char* redirect;  // of standard output, by the shell that starts zanplay
    const char* reason;
  };
  const Case cases[] = {
      {">/dev/full", "No space left on device"},
      {">&-", "Bad file descriptor"},
  };
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.redirect);
    RunOptions options;
    options.argv = {"/bin/sh", "-c", std::string("exec \"$0\" BACC ") + c.redirect,
                    kBin + "/zanplay"};
    options.capture_stderr = true;
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text(kStakePrompt)) << program.screen_text();
    program.press_enter();  // no stake: the Banker thanks the player, and the game ends
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_EQ(program.status().code, 1);
    EXPECT_EQ(program.stderr_text(), std::string("zanplay: write error: ") + c.reason + "\n");
  }
}

TEST(ZanplayBacc, KeysTypedAheadOfTheEndAreLeftForTheShell) {
  RunOptions options;
  options.argv = {"/bin/bash", "--norc", "--noprofile", "-i"};
  options.cwd = make_temp_dir("typeahead");
  options.env = {{"PS1", "$ "}};
  PtyProgram shell(options);
  ASSERT_TRUE(shell.wait_for_text("$ ")) << shell.screen_text();
  shell.send(kBin + "/zanplay --pace 0 BACC\r");
  ASSERT_TRUE(shell.wait_for_text(kStakePrompt)) << shell.screen_text();
  shell.send("0\recho TYPEAHEAD-OK\r");
  ASSERT_TRUE(shell.wait_for([&] {
    for (int row = 1; row <= shell.rows(); ++row) {
      if (trimmed(shell.row_text(row)) == "TYPEAHEAD-OK") return true;
    }
    return false;
  })) << shell.screen_text();
  shell.send("exit\r");
  ASSERT_TRUE(shell.wait_for_exit());
}

// Over a slow link (ESCDELAY=300) Alt+y at "Another card" is one press: no yes, so the player
// stands, and no y is left over to answer the next question and deal a new game.
TEST(ZanplayBacc, AltAndAKeyAtAQuestionIsOnePressThatIsNoYes) {
  RunOptions options = zan::test::zanplay_in(kBin, make_temp_dir("alt-key"), {"BACC"});
  options.env = {{"ESCDELAY", "300"}};
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for_text(kStakePrompt)) << program.screen_text();
  program.type("100");
  program.press_enter();
  ASSERT_TRUE(program.wait_for_text("'Another card, Yes or No?'")) << program.screen_text();
  program.send("\x1by");
  ASSERT_TRUE(program.wait_for_text("'Do you want to play again, yes?'")) << program.screen_text();
  EXPECT_NE(program.output().find("You reveal your cards...YOU WIN!"), std::string::npos);
  program.type("n");
  ASSERT_TRUE(program.wait_for_exit()) << program.screen_text();
  EXPECT_EQ(program.status().code, 0);
  EXPECT_EQ(program.output().find("The Banker grins...and deals."), std::string::npos);
}

TEST(ZanlibProgram, RunAsAProgramItSaysItIsALibrary) {
  RunOptions options;
  options.argv = {kBin + "/zanlib.exe"};
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_TRUE(program.status().exited);
  EXPECT_EQ(program.status().code, 1);
  EXPECT_EQ(program.output(),
            "\r\nzanlib.exe is the routine library of the ZAN game and cannot be run as a "
            "program.\r\n");
}

TEST(ZanplayBinding, AsksForTheDirectoryOfAMissingLibrary) {
  const std::string dir = lone_zanplay("missing", "");
  PtyProgram program(lone_run(dir, {"--pace", "0", "bacc"}));  // any case
  const auto asked = [&](int times) {
    return program.wait_for([&] {
      const std::string err = program.stderr_text();
      int n = 0;
      for (auto at = err.find("Which directory holds zanlib.exe? "); at != std::string::npos;
           at = err.find("Which directory holds zanlib.exe? ", at + 1)) {
        ++n;
      }
      return n == times;
    });
  };
  ASSERT_TRUE(asked(1)) << program.stderr_text();
  EXPECT_NE(program.stderr_text().find("no zanlib.exe beside the program"), std::string::npos);
  program.type(dir);
  program.press_enter();
  ASSERT_TRUE(asked(2)) << program.stderr_text();
  EXPECT_NE(program.stderr_text().find(dir + "/zanlib.exe: no such file"), std::string::npos);
  program.type(kBin);
  program.press_enter();
  ASSERT_TRUE(program.wait_for_text(kStakePrompt)) << program.screen_text();
  program.press_enter();
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.status().code, 0);
  EXPECT_TRUE(program.shows("Credit: 1000")) << program.screen_text();
}

// The first zanlib.exe found is the one bound: beside the program, then in the current
// directory, then along PATH in its order, a relative entry taken from the current directory.
// A library of another build shows which place was looked at first.
TEST(ZanplayBinding, LooksBesideThenHereThenAlongPath) {
  enum Place { kBeside, kHere, kFirstOnPath, kSecondOnPath, kRelativeOnPath, kNowhere };
  const std::string right = kBin + "/zanlib.exe";
  const std::string other = kFakes + "/fake_other_build.so";
  struct Case {
    const char* what;
    std::vector<std::pair<Place, std::string>> libraries;
    Place bound;  // whose library is bound: it plays, or it is refused as another build
  };
  const Case cases[] = {
      {"beside the program before the current directory",
       {{kBeside, right}, {kHere, other}},
       kBeside},
      {"beside the program, even of another build", {{kBeside, other}, {kHere, right}}, kBeside},
      {"the current directory", {{kHere, right}}, kHere},
      {"the current directory before PATH", {{kHere, other}, {kFirstOnPath, right}}, kHere},
      {"along PATH", {{kSecondOnPath, right}}, kSecondOnPath},
      {"along PATH in its order", {{kFirstOnPath, other}, {kSecondOnPath, right}}, kFirstOnPath},
      {"a relative entry of PATH", {{kRelativeOnPath, right}}, kRelativeOnPath},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dirs[kNowhere];
    dirs[kBeside] = lone_zanplay("order", "");
    dirs[kHere] = make_temp_dir("here");
    dirs[kFirstOnPath] = make_temp_dir("first");
    dirs[kSecondOnPath] = make_temp_dir("second");
    dirs[kRelativeOnPath] = dirs[kHere] + "/tools";
    fs::create_directory(dirs[kRelativeOnPath]);
    for (const auto& [place, library] : c.libraries) {
      fs::copy_file(library, dirs[place] + "/zanlib.exe");
    }
    RunOptions options = lone_run(dirs[kBeside], {"--pace", "0", "BACC"});
    options.cwd = dirs[kHere];
    options.env = {
        {"PATH", "/usr/bin:/bin:" + dirs[kFirstOnPath] + "::tools:" + dirs[kSecondOnPath]}};
    PtyProgram program(options);
    const std::string bound = dirs[c.bound] + "/zanlib.exe";
    const std::pair<Place, std::string> right_one_bound{c.bound, right};
    if (std::count(c.libraries.begin(), c.libraries.end(), right_one_bound) == 1) {
      ASSERT_TRUE(program.wait_for_text(kStakePrompt))
          << program.screen_text() << program.stderr_text();
      program.press_enter();
      ASSERT_TRUE(program.wait_for_exit());
      EXPECT_EQ(program.status().code, 0);
      EXPECT_TRUE(program.shows("Credit: 1000")) << program.screen_text();
    } else {
      ASSERT_TRUE(program.wait_for_exit());
      EXPECT_EQ(program.status().code, 1);
      const std::string err = joined_lines(program.stderr_text());  // laid out in 80 columns
      EXPECT_EQ(err.rfind("zanplay: " + bound + ": another build of the routine library", 0), 0u)
          << err;
    }
  }
}

// A libzanrt with a zan/ directory beside it is an installed one: zanlib.exe is looked for
// there and nowhere else, so a library beside the program, in the current directory or along
// PATH is never bound, even when the installed one is missing or refused.
TEST(ZanplayBinding, AnInstalledRunTimeLooksOnlyInItsZanDirectory) {
  const std::string right = kBin + "/zanlib.exe";
  const std::string other = kFakes + "/fake_other_build.so";
  enum class Outcome { Plays, Asks, Refused };
  struct Case {
    const char* what;
    std::string installed;  // what lib/zan/1/ holds as zanlib.exe; empty: nothing
    std::string elsewhere;  // what lies beside the program, here and along PATH
    Outcome outcome;
  };
  const Case cases[] = {
      {"the installed one, not the others", right, other, Outcome::Plays},
      {"none installed: it asks, takes none of the others", "", right, Outcome::Asks},
      {"the installed one refused, none of the others taken", other, right, Outcome::Refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string prefix = fs::canonical(make_temp_dir("installed")).string();
    const std::string here = make_temp_dir("here");
    const std::string on_path = make_temp_dir("path");
    fs::create_directories(prefix + "/games");
    fs::create_directories(prefix + "/lib/zan/1");
    fs::copy_file(kBin + "/zanplay", prefix + "/games/zanplay");
    fs::copy_file(kLib + "/libzanrt.so.1", prefix + "/lib/libzanrt.so.1");
    if (!c.installed.empty()) fs::copy_file(c.installed, prefix + "/lib/zan/1/zanlib.exe");
    for (const auto& dir : {prefix + "/games", here, on_path}) {
      fs::copy_file(c.elsewhere, dir + "/zanlib.exe");
    }
    RunOptions options;
    options.argv = {prefix + "/games/zanplay", "--pace", "0", "BACC"};
    options.cwd = here;
    options.env = {{"PATH", "/usr/bin:/bin:" + on_path}, {"LD_LIBRARY_PATH", prefix + "/lib"}};
    options.capture_stderr = true;
    PtyProgram program(options);
    switch (c.outcome) {
      case Outcome::Plays:
        ASSERT_TRUE(program.wait_for_text(kStakePrompt))
            << program.screen_text() << program.stderr_text();
        program.press_enter();
        ASSERT_TRUE(program.wait_for_exit());
        EXPECT_EQ(program.status().code, 0);
        EXPECT_TRUE(program.shows("Credit: 1000")) << program.screen_text();
        break;
      case Outcome::Asks:
        ASSERT_TRUE(program.wait_for([&] {
          return program.stderr_text().find("Which directory holds zanlib.exe? ") !=
                 std::string::npos;
        })) << program.stderr_text();
        EXPECT_EQ(
            program.stderr_text().rfind(
                "zanplay: cannot find zanlib.exe in its directory:\n  " + prefix + "/lib/zan/1\n",
                0),
            0u)
            << program.stderr_text();
        program.send("\x04");
        ASSERT_TRUE(program.wait_for_exit());
        EXPECT_EQ(program.status().code, 1);
        break;
      case Outcome::Refused:
        ASSERT_TRUE(program.wait_for_exit());
        EXPECT_EQ(program.status().code, 1);
        EXPECT_EQ(joined_lines(program.stderr_text())
                      .rfind("zanplay: " + prefix + "/lib/zan/1/zanlib.exe: another build", 0),
                  0u)
            << program.stderr_text();
        break;
    }
  }
}

TEST(ZanplayBinding, EndOfInputAtTheQuestionEndsTheProgram) {
  const std::string dir = lone_zanplay("missing", "");
  PtyProgram program(lone_run(dir, {"BACC"}));
  ASSERT_TRUE(program.wait_for(
      [&] { return program.stderr_text().find("Which directory") != std::string::npos; }));
  program.send("\x04");  // Ctrl-D: end of input on a terminal in its normal mode
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_TRUE(program.status().exited);
  EXPECT_EQ(program.status().code, 1);
  EXPECT_NE(program.stderr_text().find("cannot run without zanlib.exe"), std::string::npos)
      << program.stderr_text();
}

TEST(ZanplayBinding, RefusesAnotherBuildOrADamagedLibrary) {
  const std::string truncated = make_temp_dir("truncated") + "/zanlib.exe";
  {
    std::ifstream in(kBin + "/zanlib.exe", std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::ofstream(truncated, std::ios::binary) << head;
  }
  struct Case {
    const char* what;
    std::string library;
    const char* reason;
  };
  const Case cases[] = {
      {"another build", kFakes + "/fake_other_build.so", "another build of the routine library"},
      {"a damaged table", kFakes + "/fake_bad_magic.so", "damaged routine library"},
      {"a damaged file", truncated, "damaged routine library (the file is cut short)"},
      {"not a routine library", kLib + "/libzanrt.so",
       "not a ZAN routine library (it carries no checksum)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = lone_zanplay("refused", c.library);
    PtyProgram program(lone_run(dir, {"BACC"}));
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_TRUE(program.status().exited);
    EXPECT_EQ(program.status().code, 1);
    const std::string err = joined_lines(program.stderr_text());  // laid out in 80 columns
    EXPECT_EQ(err.rfind("zanplay: " + dir + "/zanlib.exe: ", 0), 0u) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_EQ(program.output(), "") << "nothing is drawn";
  }
}

// A file far larger than a routine library can be (3 GB, sparse) is refused by its size, at once
// and without being read, as any other file that is not one.
TEST(ZanplayBinding, RefusesAFileTooLargeToBeALibrary) {
  const std::string dir = lone_zanplay("too_large", "");
  const std::string path = dir + "/zanlib.exe";
  ASSERT_TRUE(zan::test::write_bytes(path, ""));
  ASSERT_EQ(::truncate(path.c_str(), 3ll << 30), 0);
  PtyProgram program(lone_run(dir, {"BACC"}));
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_TRUE(program.status().exited);
  EXPECT_EQ(program.status().code, 1);
  const std::string err = joined_lines(program.stderr_text());  // laid out in 80 columns
  EXPECT_EQ(err.rfind("zanplay: " + path + ": ", 0), 0u) << err;
  EXPECT_NE(err.find("not a ZAN routine library (too large)"), std::string::npos) << err;
  EXPECT_EQ(program.output(), "") << "nothing is drawn";
}

// zanlib.exe written over in place (as cp and many installers write) while the menu waits: the
// game goes on with the library that was bound.
TEST(ZanplayBinding, AGameGoesOnWhenItsLibraryIsWrittenOverInPlace) {
  const std::string dir = lone_zanplay("written_over", kBin + "/zanlib.exe");
  PtyProgram program(lone_run(dir, {"--seed", "1", "--pace", "0"}));
  ASSERT_TRUE(program.wait_for_text("June 1991")) << program.screen_text();
  program.type(" ");
  ASSERT_TRUE(program.wait_for_text("Your choice?")) << program.screen_text();
  {
    std::ofstream over(dir + "/zanlib.exe", std::ios::binary | std::ios::trunc);
    over << zan::test::read_bytes(kFakes + "/fake_other_build.so");
  }
  program.type("b");
  ASSERT_TRUE(program.wait_for_text(kStakePrompt)) << program.screen_text();
  program.press_enter();  // no stake: the Banker thanks the player
  ASSERT_TRUE(program.wait_for_text("Your choice?")) << program.screen_text();
  program.press_escape();
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_TRUE(program.status().exited);
  EXPECT_EQ(program.status().code, 0);
}

TEST(ZanplayCommandLine, BadOptionsAndUnknownRoutinesGiveStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
    bool usage;
  };
  const Case cases[] = {
      {{"--colour", "red"}, "zanplay: unknown option --colour", true},
      {{"--credit"}, "zanplay: --credit needs a value", true},
      {{"--credit", "lots"}, "zanplay: --credit: not a number: lots", true},
      {{"--credit", "1e99"}, "zanplay: --credit: out of range: 1e99", true},
      {{"--seed", "-1"}, "zanplay: --seed: not a whole number of 0 or more: -1", true},
      {{"--pace", "fast"}, "zanplay: --pace: not a whole number of 0 or more: fast", true},
      {{"--pace", "99999999999999999999"}, "zanplay: --pace: too large", true},
      {{"BACC", "POKER"}, "zanplay: " + kBin + "/zanlib.exe has no routine POKER", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    RunOptions options;
    options.argv = {kBin + "/zanplay"};
    options.argv.insert(options.argv.end(), c.args.begin(), c.args.end());
    options.capture_stderr = true;
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_EQ(program.status().code, 2);
    const std::string err = program.stderr_text();
    EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
    EXPECT_EQ(
        err.find("usage: zanplay [--credit N] [--seed N] [--pace MICROSECONDS] [ROUTINE ...]") !=
            std::string::npos,
        c.usage)
        << err;
    EXPECT_EQ(program.output(), "") << "nothing is drawn";
  }
}

}  // namespace
