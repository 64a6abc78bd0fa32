// The title and the key editor through zanplay in a pseudo-terminal: keys from KEYS.ZAN typing
// at the Banker's stake prompt, a key changed and saved, the starter file, and a bad key file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/locales.h"
#include "pty_harness.h"
#include "support/banker.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "support/zanplay.h"

namespace {

namespace fs = std::filesystem;
using zan::e2e::PtyProgram;
using zan::e2e::RunOptions;
using zan::test::inode_of;
using zan::test::kStakePrompt;
using zan::test::make_temp_dir;
using zan::test::read_bytes;
using zan::test::trimmed;
using zan::test::write_bytes;
using zan::test::zanplay_in;

const std::string kBin = ZAN_BIN_DIR;

// Seed 1 deals a first game that the player wins with his two cards: a stake of S ends the run
// with 1000 + S.
void win_the_first_game(PtyProgram& program) {
  program.press_enter();
  ASSERT_TRUE(program.wait_for_text("'Another card, Yes or No?'")) << program.screen_text();
  program.type("n");
  ASSERT_TRUE(program.wait_for_text("'Do you want to play again, yes?'")) << program.screen_text();
  program.type("n");
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();
}

const std::string kKeyFile =
    "100\r\nLOOK\r\nTAKE LAMP, OIL\r\n   NORTH\r\n\r\nF6\r\nF7\r\nF8\r\nF9\r\nF10\r\n";

TEST(ZanplayKeys, TheTitlePutsTheFileKeysInForceForTheNextRoutine) {
  const std::string dir = make_temp_dir("keys-min");
  EXPECT_TRUE(write_bytes(dir + "/KEYS.ZAN", kKeyFile));
  const ino_t inode = inode_of(dir + "/KEYS.ZAN");
  PtyProgram program(zanplay_in(kBin, dir, {"MIN", "BACC"}));
  ASSERT_TRUE(program.wait_for_text(kStakePrompt)) << program.screen_text();
  // The title, scrolled up 12 rows by the card table: its notice is now on row 9.
  EXPECT_EQ(trimmed(program.row_text(9)),
            "                        (C) 1991 Ostrel Loom. Share freely");

  program.press_function(1);
  ASSERT_TRUE(program.wait_for_text(kStakePrompt + " 100")) << program.screen_text();
  win_the_first_game(program);
  EXPECT_TRUE(program.shows("Credit: 1100")) << program.screen_text();
  EXPECT_EQ(program.stderr_text(), "");
  EXPECT_EQ(read_bytes(dir + "/KEYS.ZAN"), kKeyFile);
  EXPECT_EQ(inode_of(dir + "/KEYS.ZAN"), inode);
}

TEST(ZanplayKeys, AKeyChangedInTheEditorIsSavedAndTypesAtTheNextPrompt) {
  const std::string dir = make_temp_dir("keys-edit");
  EXPECT_TRUE(write_bytes(dir + "/KEYS.ZAN", kKeyFile));
  PtyProgram program(zanplay_in(kBin, dir, {"KEYS", "BACC"}));
  ASSERT_TRUE(program.wait_for_text("exit, then press Return.")) << program.screen_text();
  EXPECT_EQ(trimmed(program.row_text(7)), "F3  TAKE LAMP, OIL");
  EXPECT_EQ(trimmed(program.row_text(9)), "F4     NORTH");
  EXPECT_EQ(program.cursor_row(), 13);
  EXPECT_EQ(program.cursor_col(), 40);

  program.type("2");
  program.press_enter();
  ASSERT_TRUE(program.wait_for_text("KEY 2 - ")) << program.screen_text();
  program.type("150");
  program.press_enter();
  ASSERT_TRUE(program.wait_for([&] { return trimmed(program.row_text(5)) == "F2  150"; }))
      << program.screen_text();
  ASSERT_TRUE(program.wait_for_text("Please enter 1-10, or 0 to")) << program.screen_text();
  program.type("0");
  program.press_enter();

  ASSERT_TRUE(program.wait_for_text(kStakePrompt)) << program.screen_text();
  EXPECT_EQ(read_bytes(dir + "/KEYS.ZAN"),
            "100\r\n150\r\nTAKE LAMP, OIL\r\n   NORTH\r\n\r\nF6\r\nF7\r\nF8\r\nF9\r\nF10\r\n");
  program.press_function(2);
  ASSERT_TRUE(program.wait_for_text(kStakePrompt + " 150")) << program.screen_text();
  win_the_first_game(program);
  EXPECT_TRUE(program.shows("Credit: 1150")) << program.screen_text();
}

// Sets key `key` to `text` in the key editor that `program` shows, and leaves it (which saves).
void set_key_and_leave(PtyProgram& program, int key, const std::string& text) {
  program.type(std::to_string(key));
  program.press_enter();
  ASSERT_TRUE(program.wait_for_text("KEY " + std::to_string(key) + " - ")) << program.screen_text();
  program.type(text);
  program.press_enter();
  ASSERT_TRUE(program.wait_for_text("Please enter 1-10, or 0 to")) << program.screen_text();
  program.type("0");
  program.press_enter();
  ASSERT_TRUE(program.wait_for_exit()) << program.screen_text();
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();
}

// The key editor's terminal hangs up after F1 is done, with F2's text half typed. With
// --save-on-hangup the editor goes straight to Leaving: KEYS.ZAN holds the new F1 and the old F2
// (the half-typed text is dropped), written once, whole. Without it nothing is written: the file
// is the one the editor read, the same inode. Either way the program ends as at any hang-up.
// The hang-up comes as SIGHUP alone, or as the terminal going away (its end of input and the
// signal race), or with SIGHUP ignored, as under nohup, where only the end of input tells.
TEST(ZanplayKeys, AHangUpInTheEditorSavesTheKeysDoneOnlyWithSaveOnHangup) {
  const std::string with_new_f1 =
      "NEW ONE\r\nLOOK\r\nTAKE LAMP, OIL\r\n   NORTH\r\n\r\nF6\r\nF7\r\nF8\r\nF9\r\nF10\r\n";
  enum class HangUp { Signal, TerminalGone, TerminalGoneUnderNohup };
  struct Case {
    const char* what;
    bool save_on_hangup;
    HangUp hang_up;
  };
  const Case cases[] = {
      {"--save-on-hangup, SIGHUP", true, HangUp::Signal},
      {"--save-on-hangup, the terminal gone", true, HangUp::TerminalGone},
      {"--save-on-hangup, the terminal gone under nohup", true, HangUp::TerminalGoneUnderNohup},
      {"no option, SIGHUP", false, HangUp::Signal},
      {"no option, the terminal gone", false, HangUp::TerminalGone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = make_temp_dir("keys-hangup");
    EXPECT_TRUE(write_bytes(dir + "/KEYS.ZAN", kKeyFile));
    const ino_t inode = inode_of(dir + "/KEYS.ZAN");
    std::vector<std::string> args;
    if (c.save_on_hangup) args.push_back("--save-on-hangup");
    args.push_back("KEYS");
    RunOptions options = zanplay_in(kBin, dir, args);
    options.ignore_hangup = c.hang_up == HangUp::TerminalGoneUnderNohup;
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("exit, then press Return.")) << program.screen_text();
    program.type("1");
    program.press_enter();
    ASSERT_TRUE(program.wait_for_text("KEY 1 - ")) << program.screen_text();
    program.type("NEW ONE");
    program.press_enter();
    ASSERT_TRUE(program.wait_for([&] { return trimmed(program.row_text(3)) == "F1  NEW ONE"; }))
        << program.screen_text();
    ASSERT_TRUE(program.wait_for_text("Please enter 1-10, or 0 to")) << program.screen_text();
    program.type("2");
    program.press_enter();
    ASSERT_TRUE(program.wait_for_text("KEY 2 - ")) << program.screen_text();
    program.type("HALF");
    ASSERT_TRUE(program.wait_for_text("KEY 2 - HALF")) << program.screen_text();
    EXPECT_EQ(read_bytes(dir + "/KEYS.ZAN"), kKeyFile) << "nothing is written before leaving";

    if (c.hang_up == HangUp::Signal) {
      program.send_signal(SIGHUP);
    } else {
      program.close_terminal();
    }
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_TRUE(program.status().exited);
    EXPECT_EQ(program.status().code, 1);
    if (c.hang_up == HangUp::Signal) {
      EXPECT_EQ(program.stderr_text(), "zanplay: input closed: the terminal hung up\n");
    } else {
      EXPECT_EQ(program.stderr_text().rfind("zanplay: input closed", 0), 0u)
          << program.stderr_text();
    }
    if (c.save_on_hangup) {
      EXPECT_EQ(read_bytes(dir + "/KEYS.ZAN"), with_new_f1);
    } else {
      EXPECT_EQ(read_bytes(dir + "/KEYS.ZAN"), kKeyFile);
      EXPECT_EQ(inode_of(dir + "/KEYS.ZAN"), inode) << "the file was replaced";
    }
    // Only the file itself: no temporary of the save is left.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1u);
  }
}

// A hang-up outside the key editor ends the program as before, with the option or without: at
// the stake prompt the game ends with status 1 and KEYS.ZAN, which the title read, is untouched.
TEST(ZanplayKeys, SaveOnHangupChangesNothingOutsideTheEditor) {
  const std::string dir = make_temp_dir("keys-hangup-game");
  EXPECT_TRUE(write_bytes(dir + "/KEYS.ZAN", kKeyFile));
  const ino_t inode = inode_of(dir + "/KEYS.ZAN");
  PtyProgram program(zanplay_in(kBin, dir, {"--save-on-hangup", "MIN", "BACC"}));
  ASSERT_TRUE(program.wait_for_text(kStakePrompt)) << program.screen_text();
  program.send_signal(SIGHUP);
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_TRUE(program.status().exited);
  EXPECT_EQ(program.status().code, 1);
  EXPECT_EQ(program.stderr_text(), "zanplay: input closed: the terminal hung up\n");
  EXPECT_EQ(read_bytes(dir + "/KEYS.ZAN"), kKeyFile);
  EXPECT_EQ(inode_of(dir + "/KEYS.ZAN"), inode);
}

// Two key editors in one directory: each save writes its whole table, so the later one replaces
// the earlier, and the later says so once it has ended; an editor alone says nothing.
TEST(ZanplayKeys, AKeyFileChangedByAnotherEditorIsReplacedAndSaidSo) {
  const std::string dir = make_temp_dir("keys-two");
  EXPECT_TRUE(write_bytes(dir + "/KEYS.ZAN", kKeyFile));
  PtyProgram a(zanplay_in(kBin, dir, {"KEYS"}));
  PtyProgram b(zanplay_in(kBin, dir, {"KEYS"}));
  ASSERT_TRUE(a.wait_for_text("exit, then press Return.")) << a.screen_text();
  ASSERT_TRUE(b.wait_for_text("exit, then press Return.")) << b.screen_text();
  set_key_and_leave(a, 1, "FROM A");
  EXPECT_EQ(a.stderr_text(), "");
  EXPECT_EQ(read_bytes(dir + "/KEYS.ZAN"),
            "FROM A\r\nLOOK\r\nTAKE LAMP, OIL\r\n   NORTH\r\n\r\nF6\r\nF7\r\nF8\r\nF9\r\nF10\r\n");
  set_key_and_leave(b, 2, "FROM B");
  EXPECT_EQ(read_bytes(dir + "/KEYS.ZAN"),
            "100\r\nFROM B\r\nTAKE LAMP, OIL\r\n   NORTH\r\n\r\nF6\r\nF7\r\nF8\r\nF9\r\nF10\r\n");
  EXPECT_EQ(b.stderr_text(),
            "zanplay: KEYS.ZAN had been changed by another program while you edited;\n"
            "  your ten keys replaced it\n");

  // Alone, and again after its own save: nothing to say.
  PtyProgram alone(zanplay_in(kBin, dir, {"KEYS", "KEYS"}));
  ASSERT_TRUE(alone.wait_for_text("exit, then press Return.")) << alone.screen_text();
  alone.type("3");
  alone.press_enter();
  ASSERT_TRUE(alone.wait_for_text("KEY 3 - ")) << alone.screen_text();
  alone.type("ALONE");
  alone.press_enter();
  ASSERT_TRUE(alone.wait_for_text("Please enter 1-10, or 0 to")) << alone.screen_text();
  alone.type("0");
  alone.press_enter();
  ASSERT_TRUE(alone.wait_for([&] { return trimmed(alone.row_text(7)) == "F3  ALONE"; }))
      << alone.screen_text();
  set_key_and_leave(alone, 4, "AGAIN");
  EXPECT_EQ(alone.stderr_text(), "");
  EXPECT_EQ(read_bytes(dir + "/KEYS.ZAN"),
            "100\r\nFROM B\r\nALONE\r\nAGAIN\r\n\r\nF6\r\nF7\r\nF8\r\nF9\r\nF10\r\n");
}

// The title hides the cursor; the player still sees it while typing a line, and a one-key
// question after the line finds it hidden again, as the title left it.
TEST(ZanplayKeys, TheCursorShowsWhileALineIsTypedAfterTheTitle) {
  const std::string dir = make_temp_dir("keys-cursor");
  EXPECT_TRUE(write_bytes(dir + "/KEYS.ZAN", kKeyFile));
  {
    PtyProgram program(zanplay_in(kBin, dir, {"MIN", "BACC"}));
    ASSERT_TRUE(program.wait_for([&] {
      return program.shows(kStakePrompt) && program.cursor_visible();
    })) << "the cursor is hidden at the stake prompt";
    program.type("50");
    program.press_enter();
    ASSERT_TRUE(program.wait_for([&] {
      return program.shows("'Another card, Yes or No?'") && !program.cursor_visible();
    })) << "the cursor shows at the card question";
    program.type("n");
    ASSERT_TRUE(program.wait_for_text("'Do you want to play again, yes?'"));
    program.type("n");
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_TRUE(program.cursor_visible());
  }
  {
    PtyProgram program(zanplay_in(kBin, dir, {"MIN", "KEYS"}));
    ASSERT_TRUE(program.wait_for([&] {
      return program.shows("exit, then press Return.") && program.cursor_visible();
    })) << "the cursor is hidden at the key editor's prompt";
    EXPECT_EQ(program.cursor_row(), 13);
    EXPECT_EQ(program.cursor_col(), 40);
    program.type("0");
    program.press_enter();
    ASSERT_TRUE(program.wait_for_exit());
  }
}

// In a Latin-1 locale the terminal sends é as one byte; it is typed as code page 437's é (130),
// saved so in KEYS.ZAN, and shown as é, which the terminal's character set has.
TEST(ZanplayKeys, TextTypedInANonUtf8LocaleIsReadAndShownInItsCharacterSet) {
  const auto& locales = zan::test::locale_dir();
  const std::string locale = locales.make("en_US", "ISO-8859-1");
  if (locale.empty()) GTEST_SKIP() << "localedef cannot make en_US.ISO-8859-1 here";
  const std::string dir = make_temp_dir("keys-latin1");
  EXPECT_TRUE(write_bytes(dir + "/KEYS.ZAN", kKeyFile));
  RunOptions options = zanplay_in(kBin, dir, {"KEYS"});
  options.env = {
      {"LANG", locale}, {"LOCPATH", locales.path()}, {"LSAN_OPTIONS", locales.leak_suppressions()}};
  options.latin1 = true;
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for_text("exit, then press Return.")) << program.screen_text();
  program.type("1");
  program.press_enter();
  ASSERT_TRUE(program.wait_for_text("KEY 1 - ")) << program.screen_text();
  program.send("caf\xe9 \xfe\xa3!");  // þ is not in code page 437: it types nothing
  ASSERT_TRUE(program.wait_for_text("KEY 1 - café £!")) << program.screen_text();
  program.press_enter();
  ASSERT_TRUE(program.wait_for([&] { return trimmed(program.row_text(3)) == "F1  café £!"; }))
      << program.screen_text();
  program.type("0");
  program.press_enter();
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();
  EXPECT_EQ(
      read_bytes(dir + "/KEYS.ZAN"),
      "caf\x82 \x9c!\r\nLOOK\r\nTAKE LAMP, OIL\r\n   NORTH\r\n\r\nF6\r\nF7\r\nF8\r\nF9\r\nF10\r\n");
  // Latin-1 and the line-drawing set only: no byte of UTF-8, no C1 control.
  for (const char c : program.output()) {
    const auto byte = static_cast<unsigned char>(c);
    ASSERT_FALSE(byte >= 0x80 && byte < 0xA0) << "byte " << int{byte};
  }
}

// With no routine named: the title first, then the menu, whose entries reach the editor and
// the title again. The directory had no KEYS.ZAN: zanplay writes the starter one.
TEST(ZanplayKeys, TheMenuStartsWithTheTitleOverAStarterKeyFile) {
  const std::string dir = make_temp_dir("keys-menu");
  PtyProgram program(zanplay_in(kBin, dir, {}));
  ASSERT_TRUE(program.wait_for_text("June 1991")) << program.screen_text();
  const std::string margin(25, ' ');
  EXPECT_EQ(trimmed(program.row_text(7)), margin + "▀▀▀▀▀▀███    ▄█▀█▄    ███▄   ██");
  EXPECT_EQ(trimmed(program.row_text(8)), margin + "  ▄▄█▀▀     ██▄▄▄██   ██ ▀█▄ ██");
  EXPECT_EQ(trimmed(program.row_text(9)), margin + "███▄▄▄▄▄▄   ██   ██   ██   ▀███");
  const auto panel = program.cell(6, 18);
  EXPECT_EQ(panel.bg, 7);
  EXPECT_EQ(program.cell(8, 30).text, "█");
  EXPECT_EQ(program.cell(8, 30).fg, 0);
  EXPECT_FALSE(program.cursor_visible());
  EXPECT_NE(program.stderr_text().find("zanplay: no KEYS.ZAN here; wrote one with ten starter"),
            std::string::npos)
      << program.stderr_text();
  const std::string starter = read_bytes(dir + "/KEYS.ZAN");
  EXPECT_EQ(starter.rfind("LOOK\r\nINVENTORY\r\n", 0), 0u) << starter;

  program.press_function(1);  // any key leaves the title, and types nothing into the menu
  ASSERT_TRUE(program.wait_for_text("Credit 1000. Your choice?")) << program.screen_text();
  EXPECT_TRUE(program.cursor_visible());
  program.type("k");
  ASSERT_TRUE(program.wait_for_text("Which key to change?")) << program.screen_text();
  EXPECT_EQ(trimmed(program.row_text(3)), "F1  LOOK");
  EXPECT_EQ(trimmed(program.row_text(5)), "F2  INVENTORY");
  program.press_enter();
  ASSERT_TRUE(program.wait_for([&] {
    return trimmed(program.row_text(24)) == "Credit 1000. Your choice?";
  })) << program.screen_text();
  program.type("t");
  ASSERT_TRUE(program.wait_for_text("Ostrel Loom")) << program.screen_text();
  EXPECT_FALSE(program.cursor_visible());
  program.type("x");
  ASSERT_TRUE(program.wait_for([&] {
    return trimmed(program.row_text(24)) == "Credit 1000. Your choice?";
  })) << program.screen_text();
  program.type("q");
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.status().code, 0);
  EXPECT_EQ(read_bytes(dir + "/KEYS.ZAN"), starter);
}

// With stderr on the terminal, the notice of the starter file comes after the terminal is given
// back: said before the title, the title would clear it before it could be read.
TEST(ZanplayKeys, TheStarterFileNoticeOnTheTerminalComesAfterThePlay) {
  const std::string dir = make_temp_dir("keys-notice");
  RunOptions options = zanplay_in(kBin, dir, {});
  options.capture_stderr = false;
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for_text("June 1991")) << program.screen_text();
  program.type("x");
  ASSERT_TRUE(program.wait_for_text("Credit 1000. Your choice?")) << program.screen_text();
  program.type("q");
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.status().code, 0);
  // Under the menu's last line, in one row of the 80, and the credit below it.
  EXPECT_EQ(trimmed(program.row_text(22)), "Credit 1000. Your choice? Q") << program.screen_text();
  EXPECT_EQ(trimmed(program.row_text(23)),
            "zanplay: no KEYS.ZAN here; wrote one with ten starter keys (F1 LOOK, ...)");
  EXPECT_EQ(trimmed(program.row_text(24)), "Credit: 1000");
  EXPECT_EQ(read_bytes(dir + "/KEYS.ZAN").rfind("LOOK\r\nINVENTORY\r\n", 0), 0u);
}

// A key file that cannot give ten keys ends zanplay with the run-time's message, after the
// terminal is given back; zanplay leaves the file as it was.
TEST(ZanplayKeys, AShortOrUnreadableKeyFileEndsTheRunWithItsError) {
  struct Case {
    const char* name;
    std::vector<std::string> routines;
  };
  const Case cases[] = {
      {"short", {"MIN"}}, {"short", {"KEYS"}}, {"directory", {"MIN"}}, {"directory", {}}};
  for (const Case& c : cases) {
    const std::string routine = c.routines.empty() ? "the menu" : c.routines.front();
    SCOPED_TRACE(std::string(c.name) + " KEYS.ZAN, " + routine);
    const std::string dir = make_temp_dir("keys-bad");
    const std::string path = dir + "/KEYS.ZAN";
    if (std::string(c.name) == "short") {
      EXPECT_TRUE(write_bytes(path, "LOOK\r\nINVENTORY\r\n"));
    } else {
      fs::create_directory(path);
    }
    const ino_t inode = inode_of(path);
    PtyProgram program(zanplay_in(kBin, dir, c.routines));
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_EQ(program.status().code, 2);
    const std::string err = program.stderr_text();
    EXPECT_EQ(err.rfind("zanplay: KEYS.ZAN", 0), 0u) << err;
    EXPECT_EQ(err.find("starter"), std::string::npos) << err;
    EXPECT_TRUE(zan::e2e::same_modes(program.terminal_modes(), program.initial_modes()));
    EXPECT_TRUE(program.cursor_visible());
    EXPECT_EQ(inode_of(path), inode);
    if (std::string(c.name) == "short") {
      EXPECT_EQ(read_bytes(path), "LOOK\r\nINVENTORY\r\n");
    }
  }
}

// Seed 3 and the starter keys (F1 LOOK): a stake of 100 and no more cards, then F1 at "Do you
// want to play again, yes?", where its 'L' answers no and "OOK" is left of its text.
RunOptions seed_3_in(const std::string& dir, const std::vector<std::string>& routines) {
  RunOptions options = zanplay_in(kBin, dir, routines);
  options.argv[2] = "3";
  return options;
}

void end_a_hand_with_f1(PtyProgram& program) {
  ASSERT_TRUE(program.wait_for_text(kStakePrompt)) << program.screen_text();
  program.type("100");
  program.press_enter();
  ASSERT_TRUE(program.wait_for_text("'Another card, Yes or No?'")) << program.screen_text();
  program.type("n");
  ASSERT_TRUE(program.wait_for_text("'Do you want to play again, yes?'")) << program.screen_text();
  program.press_function(1);
}

// The menu takes its keys as pressed and drops what is left of a key's text when it takes one:
// nothing of F1, pressed at the Banker's last question, types at the stake or into the editor
// chosen after it.
TEST(ZanplayKeys, TheMenuDropsTheRestOfAKeysTextBegunAtAnEarlierQuestion) {
  struct Case {
    const char* entry;
    const char* shown;  // once the entry has started
  };
  const Case cases[] = {{"b", "'How much do you wish to bet?'"}, {"k", "exit, then press Return."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const std::string dir = make_temp_dir("keys-rest");
    PtyProgram program(seed_3_in(dir, {}));
    ASSERT_TRUE(program.wait_for_text("June 1991")) << program.screen_text();
    program.type("x");
    ASSERT_TRUE(program.wait_for_text("Your choice?")) << program.screen_text();
    program.type("b");
    end_a_hand_with_f1(program);
    ASSERT_TRUE(program.wait_for([&] {
      return trimmed(program.row_text(24)) == "Credit 1100. Your choice?";
    })) << program.screen_text();

    program.type(c.entry);
    ASSERT_TRUE(program.wait_for_text(c.shown)) << program.screen_text();
    if (std::string(c.entry) == "b") {
      // The stake is the 100 typed, not "OOK100", worth nothing, which would end the game.
      program.type("100");
      ASSERT_TRUE(program.wait_for_text(kStakePrompt + " 100")) << program.screen_text();
      program.press_enter();
      ASSERT_TRUE(program.wait_for_text("'Another card, Yes or No?'")) << program.screen_text();
      program.type("n");
      ASSERT_TRUE(program.wait_for_text("'Do you want to play again, yes?'"))
          << program.screen_text();
      program.type("n");
    } else {
      // The first choice is the 2 typed, not "OOK2", worth nothing, which would close the editor.
      program.type("2");
      ASSERT_TRUE(program.wait_for([&] { return trimmed(program.row_text(13)).ends_with(" 2"); }))
          << program.screen_text();
      EXPECT_EQ(trimmed(program.row_text(13)), "F6  OPEN" + std::string(31, ' ') + "2");
      program.press_enter();
      ASSERT_TRUE(program.wait_for_text("KEY 2 - ")) << program.screen_text();
      program.type("INVENTORY");
      program.press_enter();
      ASSERT_TRUE(program.wait_for_text("Please enter 1-10, or 0 to")) << program.screen_text();
      program.type("0");
      program.press_enter();
    }
    ASSERT_TRUE(program.wait_for([&] {
      return trimmed(program.row_text(24)).ends_with("choice?");
    })) << program.screen_text();
    program.type("q");
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_EQ(program.status().code, 0) << program.stderr_text();
  }
}

// Between routines called one after another the rest of a key's text stays in the input: the
// second game's stake line starts with what F1 left at the first game's last question.
TEST(ZanplayKeys, TheRestOfAKeysTextTypesIntoTheNextRoutineCalled) {
  const std::string dir = make_temp_dir("keys-rest-routines");
  PtyProgram program(seed_3_in(dir, {"MIN", "BACC", "BACC"}));
  end_a_hand_with_f1(program);
  ASSERT_TRUE(program.wait_for_text(kStakePrompt + " OOK")) << program.screen_text();
  program.type("100");
  program.press_enter();
  // "OOK100" is worth nothing: the Banker leaves without a game.
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();
  EXPECT_TRUE(program.shows("Credit: 1100")) << program.screen_text();
}

// A paste is no key pressed: at the title, as at every one-key question, it is dropped whole and
// the title stays until a key is pressed. Here that key is K, which only leaves the title, so
// the Q after it quits from the menu.
TEST(ZanplayKeys, APasteAtTheTitleIsDropped) {
  const std::string dir = make_temp_dir("keys-title-paste");
  PtyProgram program(zanplay_in(kBin, dir, {}));
  ASSERT_TRUE(program.wait_for_text("June 1991")) << program.screen_text();
  program.send("\x1b[200~b100\rn\x1b[201~");
  program.type("k");
  ASSERT_TRUE(program.wait_for([&] {
    return trimmed(program.row_text(24)) == "Credit 1000. Your choice?";
  })) << program.screen_text();
  program.type("q");
  ASSERT_TRUE(program.wait_for_exit()) << program.screen_text();
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();
  EXPECT_FALSE(program.shows("Which key to change?")) << program.screen_text();
  EXPECT_TRUE(program.shows("Credit: 1000")) << program.screen_text();
}

}  // namespace
