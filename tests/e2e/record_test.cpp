// --record, as a person records a game in a pseudo-terminal: the file is read back line by line
// as JSON while the game goes on and after it ends, its "o" events played into a second emulated
// terminal of 80x25, its "i" events compared with the keys sent.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "support/banker.h"
#include "support/cast_file.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;
using zan::e2e::PtyProgram;
using zan::e2e::RunOptions;
using zan::test::Cast;
using zan::test::CastEvent;
using zan::test::kStakePrompt;
using zan::test::make_temp_dir;
using zan::test::parse_cast;
using zan::test::played_rows;
using zan::test::texts_of;
using zan::test::trimmed;

const std::string kBin = ZAN_BIN_DIR;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A message as one line: fit_message's indented continuation lines joined again.
std::string one_line(std::string text) {
  for (std::size_t at; (at = text.find("\n  ")) != std::string::npos;) text.replace(at, 3, " ");
  return text;
}

class RecordE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir("record_e2e_"); }

  RunOptions zanplay(std::vector<std::string> args) {
    RunOptions options;
    options.argv = {kBin + "/zanplay"};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.cwd = dir_.string();
    options.capture_stderr = true;
    return options;
  }

  fs::path dir_;
};

// A seeded game at the Banker's table, recorded: the file is there and whole at each key wait,
// its "o" events give the screen the player's terminal shows, its "i" events are the keys sent,
// each after a marker of the question, and the header says how to play it again.
TEST_F(RecordE2eTest, ASeededGameRecordedAsItGoes) {
  const fs::path file = dir_ / "game.cast";
  PtyProgram program(zanplay({"--seed", "1", "--pace", "0", "--record", file.string(), "BACC"}));
  const auto stop = [&](const std::string& message) {
    const bool reached = program.wait_for([&] { return trimmed(program.row_text(23)) == message; });
    program.drain();
    return reached;
  };
  ASSERT_TRUE(stop(kStakePrompt)) << program.screen_text() << program.stderr_text();
  program.type("100");
  program.press_enter();
  ASSERT_TRUE(stop("'Another card, Yes or No?'"));
  program.type("n");
  ASSERT_TRUE(stop("'Do you want to play again, yes?'"));

  // While the game waits for its key, the file holds every event up to it.
  const Cast during = parse_cast(read_all(file));
  EXPECT_EQ(texts_of(during, 'i'), (std::vector<std::string>{"1", "0", "0", "\r", "n"}));
  ASSERT_FALSE(during.events.empty());
  EXPECT_EQ(during.events.back().code, 'm');
  const std::vector<std::string> played = played_rows(during);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(played[r - 1], program.row_text(r)) << "row " << r;

  program.type("n");
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();
  const Cast cast = parse_cast(read_all(file));
  EXPECT_EQ(texts_of(cast, 'i'), (std::vector<std::string>{"1", "0", "0", "\r", "n", "n"}));
  // A marker before each key: one key for each of the stake's line and one for each question,
  // each naming the question as it is printed.
  std::vector<std::string> marks = texts_of(cast, 'm');
  const std::string stake = "line: 'How much do you wish to bet?' ";
  EXPECT_EQ(marks,
            (std::vector<std::string>{stake, stake, stake, stake, "key: 'Another card, Yes or No?'",
                                      "key: 'Do you want to play again, yes?'"}));
  for (std::size_t i = 0; i + 1 < cast.events.size(); ++i) {
    if (cast.events[i + 1].code == 'i') {
      EXPECT_EQ(cast.events[i].code, 'm') << i;
    }
  }
  EXPECT_EQ(cast.events.back().code, 'o');
  for (const char* field : {"\"env\": {\"TERM\": \"xterm-256color\"}", "\"program\": \"zanplay\"",
                            "\"seed\": 1,", "\"credit\": 1000,", "\"pace\": 0,",
                            "\"routines\": [\"BACC\"]", "\"keys_zan\": null", "\"build\": \""}) {
    EXPECT_NE(cast.header.find(field), std::string::npos) << field << " in " << cast.header;
  }
  EXPECT_EQ(cast.header.find("mark_zan"), std::string::npos) << cast.header;
}

// A bracketed paste is one "i" event holding its line, after a marker `paste`, however the
// program reads it (a key at a time here); an Alt and a key is one event, Esc and the key's
// UTF-8, whether the terminal sent both bytes together or the key just after the Esc; an arrow
// is what the terminal sent for it.
TEST_F(RecordE2eTest, APasteIsOneEventAndAnAltKeyIsEscAndTheKey) {
  const fs::path file = dir_ / "paste.cast";
  RunOptions options = zanplay({"--seed", "1", "--pace", "0", "--record", file.string(), "BACC"});
  options.env = {{"ESCDELAY", "5000"}};  // the key after an Esc is in time however slow the test
  PtyProgram program(options);
  const auto stop = [&](const std::string& message) {
    const bool reached = program.wait_for([&] { return trimmed(program.row_text(23)) == message; });
    program.drain();
    return reached;
  };
  ASSERT_TRUE(stop(kStakePrompt)) << program.screen_text() << program.stderr_text();
  program.send("1");
  ASSERT_TRUE(program.wait_for_text(kStakePrompt + " 1"));
  // Keys that type nothing, which the stake's line takes no notice of.
  program.send("\x1bx");
  program.drain();
  program.send("\x1b");
  ::poll(nullptr, 0, 20);  // a write of its own, within the wait for the rest of the key
  program.send("\xc3\xa9");
  program.drain();
  program.send("\x1b[B");
  program.drain();
  program.send("\x1b[200~00\x1b[201~");
  ASSERT_TRUE(program.wait_for_text(kStakePrompt + " 100")) << program.screen_text();
  program.press_enter();
  ASSERT_TRUE(stop("'Another card, Yes or No?'"));
  program.type("n");
  ASSERT_TRUE(stop("'Do you want to play again, yes?'"));
  program.type("n");
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();

  const Cast cast = parse_cast(read_all(file));
  std::vector<std::string> keys_and_marks;
  for (const CastEvent& event : cast.events) {
    if (event.code != 'o') keys_and_marks.push_back(std::string(1, event.code) + " " + event.text);
  }
  // The markers name the questions (the narration's), as zanplay prints them.
  const std::string stake = "m line: 'How much do you wish to bet?' ";
  EXPECT_EQ(keys_and_marks,
            (std::vector<std::string>{stake, "i 1", stake, "i \x1bx", stake, "i \x1b\xc3\xa9",
                                      stake, "i \x1b[B", stake, "m paste", "i 00", stake, "i \r",
                                      "m key: 'Another card, Yes or No?'", "i n",
                                      "m key: 'Do you want to play again, yes?'", "i n"}));
}

// Without --seed, one is chosen and written; a game recorded over an existing file only when
// asked, and a file that cannot be made said before the game starts.
TEST_F(RecordE2eTest, AFileThereIsRefusedUnlessForcedAndOneThatCannotBeMadeIsSaid) {
  const fs::path file = dir_ / "kept.cast";
  std::ofstream(file) << "keep me\n";
  {
    PtyProgram program(zanplay({"--record", file.string(), "BACC"}));
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_EQ(program.status().code, 1);
    EXPECT_NE(one_line(program.stderr_text())
                  .find("zanplay: cannot record to " + file.string() +
                        ": a file is there already (--record-force"),
              std::string::npos)
        << program.stderr_text();
    EXPECT_EQ(read_all(file), "keep me\n");
  }
  {
    const std::string missing = (dir_ / "no" / "such.cast").string();
    PtyProgram program(zanplay({"--record", missing, "BACC"}));
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_EQ(program.status().code, 1);
    EXPECT_NE(
        one_line(program.stderr_text()).find("cannot record to " + missing + ": No such file"),
        std::string::npos)
        << program.stderr_text();
  }
  {
    PtyProgram program(
        zanplay({"--pace", "0", "--record", file.string(), "--record-force", "BACC"}));
    ASSERT_TRUE(program.wait_for_text(kStakePrompt)) << program.stderr_text();
    program.send_signal(SIGTERM);
    ASSERT_TRUE(program.wait_for_exit());
    const Cast cast = parse_cast(read_all(file));
    EXPECT_NE(cast.header.find("\"seed\": "), std::string::npos) << cast.header;
  }
}

// A SIGTERM or a hang-up in the middle of a game ends it as it always did, and leaves a file
// that parses, with every key read before it.
TEST_F(RecordE2eTest, ASignalOrAHangUpMidGameLeavesAFileThatParses) {
  for (const bool hang_up : {false, true}) {
    SCOPED_TRACE(hang_up ? "hang-up" : "SIGTERM");
    const fs::path file = dir_ / (hang_up ? "hung-up.cast" : "cut.cast");
    PtyProgram program(zanplay({"--seed", "1", "--pace", "0", "--record", file.string(), "BACC"}));
    ASSERT_TRUE(program.wait_for_text(kStakePrompt)) << program.stderr_text();
    program.type("10");
    ASSERT_TRUE(program.wait_for_text(kStakePrompt + " 10"));
    if (hang_up) {
      program.close_terminal();
    } else {
      program.send_signal(SIGTERM);
    }
    ASSERT_TRUE(program.wait_for_exit());
    if (hang_up) {
      EXPECT_TRUE(program.status().exited);
      EXPECT_EQ(program.status().code, 1);
    } else {
      EXPECT_TRUE(program.status().signalled);
      EXPECT_EQ(program.status().signal, SIGTERM);
    }
    const Cast cast = parse_cast(read_all(file));
    EXPECT_EQ(texts_of(cast, 'i'), (std::vector<std::string>{"1", "0"}));
  }
}

// A graduation from zanplay's menu is one recording: zanplay's events, the marker `adieu`, then
// adieu's on the same time line, with the passport in the header; its "o" events give the screen
// adieu shows.
TEST_F(RecordE2eTest, TheGraduationHandsTheRecordingToAdieu) {
  std::ofstream(dir_ / "MARK.ZAN") << "654321";
  const fs::path file = dir_ / "graduation.cast";
  RunOptions options = zanplay({"--pace", "0", "--record", file.string()});
  options.env = {{"ZAN_PACE_US", "0"}};  // for adieu
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for_text("June 1991")) << program.screen_text() << program.stderr_text();
  program.type(" ");
  ASSERT_TRUE(program.wait_for_text("  G  Graduate: take leave with adieu"));
  program.type("g");
  ASSERT_TRUE(program.wait_for_text("Hit a key to continue...")) << program.screen_text();
  program.drain();
  const Cast during = parse_cast(read_all(file));
  const std::vector<std::string> played = played_rows(during);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(played[r - 1], program.row_text(r)) << "row " << r;
  ASSERT_TRUE(program.wait_for_text("654321")) << program.screen_text();
  program.type("abc");
  ASSERT_TRUE(program.wait_for_text("The Academy of Quillmere")) << program.screen_text();
  program.drain();
  const Cast in_adieu = parse_cast(read_all(file));
  const std::vector<std::string> adieu_played = played_rows(in_adieu);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(adieu_played[r - 1], program.row_text(r)) << "row " << r;
  program.press_escape();
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();

  const Cast cast = parse_cast(read_all(file));
  EXPECT_NE(cast.header.find("\"program\": \"zanplay\""), std::string::npos) << cast.header;
  EXPECT_NE(cast.header.find("\"mark_zan\": \"NjU0MzIx\""), std::string::npos) << cast.header;
  const std::vector<std::string> marks = texts_of(cast, 'm');
  ASSERT_EQ(std::count(marks.begin(), marks.end(), "adieu"), 1) << cast.header;
  std::size_t adieu = 0;
  while (!(cast.events[adieu].code == 'm' && cast.events[adieu].text == "adieu")) ++adieu;
  std::vector<std::string> keys_before;
  std::vector<std::string> keys_after;
  for (std::size_t i = 0; i < cast.events.size(); ++i) {
    if (cast.events[i].code == 'i')
      (i < adieu ? keys_before : keys_after).push_back(cast.events[i].text);
  }
  EXPECT_EQ(keys_before, (std::vector<std::string>{" ", "g"}));
  ASSERT_GE(keys_after.size(), 2u);
  EXPECT_EQ(keys_after.front(), "a");
  EXPECT_EQ(keys_after.back(), "\x1b");
  EXPECT_EQ(cast.events.back().code, 'o');
}

// adieu records a graduation of its own, with MARK.ZAN in the header from the start, and
// without --record writes nothing.
TEST_F(RecordE2eTest, AdieuRecordsOnlyWhenAsked) {
  std::ofstream(dir_ / "MARK.ZAN") << "123456";
  const fs::path file = dir_ / "adieu.cast";
  for (const bool record : {false, true}) {
    SCOPED_TRACE(record ? "--record" : "no option");
    RunOptions options;
    options.argv = {kBin + "/adieu"};
    if (record) options.argv.insert(options.argv.end(), {"--record", file.string()});
    options.env = {{"ZAN_PACE_US", "0"}};
    options.cwd = dir_.string();
    options.capture_stderr = true;
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("123456")) << program.screen_text() << program.stderr_text();
    program.type("abc");
    ASSERT_TRUE(program.wait_for_text("The Academy of Quillmere")) << program.screen_text();
    program.press_escape();
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_EQ(program.status().code, 0) << program.stderr_text();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    const std::vector<std::string> want = record
                                              ? std::vector<std::string>{"MARK.ZAN", "adieu.cast"}
                                              : std::vector<std::string>{"MARK.ZAN"};
    EXPECT_EQ(names, want);
  }
  const Cast cast = parse_cast(read_all(file));
  EXPECT_NE(cast.header.find("\"program\": \"adieu\""), std::string::npos) << cast.header;
  EXPECT_NE(cast.header.find("\"mark_zan\": \"MTIzNDU2\""), std::string::npos) << cast.header;
  EXPECT_EQ(texts_of(cast, 'i').back(), "\x1b");
  const std::vector<std::string> played = played_rows(cast);
  EXPECT_NE(played[0].find("The Academy of Quillmere"), std::string::npos) << played[0];
}

}  // namespace
