// The terminal console on a slow link: frames made while the terminal has not shown the last one
// are dropped and the newest goes once it has; what the terminal says of itself at start
// (XTVERSION, synchronized output) changes what it is sent; and the start-up probe's requests go
// only to the terminal types that take them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty_harness.h"
#include "support/banker.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "support/zanplay.h"

namespace {

using zan::e2e::PtyProgram;
using zan::e2e::RunOptions;
using zan::test::kStakePrompt;
using zan::test::make_temp_dir;
using zan::test::trimmed;
using zan::test::zanplay_in;

const std::string kBin = ZAN_BIN_DIR;
const std::string kShuffles = "The Banker shuffles his cards...and deals.";
const std::string kCardPrompt = "'Another card, Yes or No?'";
const std::string kAgainPrompt = "'Do you want to play again, yes?'";
const std::string kStatusRequest = "\x1b[5n";

RunOptions coalescing_bacc(const std::string& dir, const std::vector<std::string>& args = {}) {
  std::vector<std::string> all = args;
  all.push_back("BACC");
  RunOptions options = zanplay_in(kBin, dir, all);
  options.every_frame = false;
  return options;
}

// The terminal stops showing (and answering) just after the dealer's first line, before the
// stake prompt's frame: the program makes that frame and waits for a key with it held. Once the
// terminal goes on and answers, the held frame comes during the key wait; the answer typed
// nothing, and the stake typed then is the one taken.
TEST(SlowLink, AFrameHeldWhileTheTerminalShowsNothingComesDuringTheKeyWait) {
  PtyProgram program(coalescing_bacc(make_temp_dir("held")));
  program.stop_showing_after(kShuffles);
  ASSERT_TRUE(program.wait_for([&] { return program.shows(kShuffles); })) << program.screen_text();
  ASSERT_TRUE(program.wait_until([&] { return program.waits_for_key(); }));
  program.drain();
  EXPECT_TRUE(program.unshown().ends_with(kStatusRequest)) << program.unshown();
  EXPECT_EQ(program.unshown().find("How much"), std::string::npos)
      << "the stake prompt was sent before the answer";
  EXPECT_FALSE(program.shows(kStakePrompt));

  program.resume();
  ASSERT_TRUE(program.wait_for_text(kStakePrompt)) << program.screen_text();
  EXPECT_EQ(trimmed(program.row_text(23)), kStakePrompt) << "no key was typed";
  EXPECT_EQ(program.cursor_row(), 23);
  EXPECT_EQ(program.cursor_col(), 32);
  program.type("100");
  program.press_enter();
  ASSERT_TRUE(program.wait_for_text(kCardPrompt)) << program.screen_text();
  EXPECT_EQ(trimmed(program.row_text(15)), "Your hand,  BET: 100");
}

// Frames made while the last one is not shown are dropped, not queued: the terminal stops
// showing just after "Another card", so that the result the table shows after "n" during a pause
// never reaches it, and the newest frame (the Banker's cards and the next question) is what it
// is sent once it goes on. The recording made meanwhile keeps every frame.
TEST(SlowLink, FramesMadeMeanwhileAreDroppedAndTheNewestIsSent) {
  const std::string dir = make_temp_dir("dropped");
  const std::string recording = dir + "/game.cast";
  PtyProgram program(coalescing_bacc(dir, {"--record", recording}));
  ASSERT_TRUE(program.wait_for_text(kStakePrompt)) << program.screen_text();
  program.type("100");
  program.press_enter();
  // The question's first quote stays from the stake prompt: its other bytes go in one piece.
  program.stop_showing_after("Another card, Yes or No?'");
  ASSERT_TRUE(program.wait_for_text(kCardPrompt)) << program.screen_text();
  ASSERT_TRUE(program.wait_until([&] { return program.waits_for_key(); }));
  const std::size_t stopped_at = program.output().size() - program.unshown().size();
  const long long read_before = program.bytes_read();
  program.type("n");
  // The n read, and the next key read reached: the frames between are made.
  ASSERT_TRUE(program.wait_until(
      [&] { return program.bytes_read() > read_before && program.waits_for_key(); }));
  program.drain();
  const std::string while_stopped = program.unshown();
  EXPECT_NE(while_stopped.find(kStatusRequest), std::string::npos);
  EXPECT_EQ(while_stopped.find("Banker:"), std::string::npos) << "sent before the answer";

  program.resume();
  ASSERT_TRUE(program.wait_for_text(kAgainPrompt)) << program.screen_text();
  program.drain();
  const std::string sent = program.output().substr(stopped_at);
  EXPECT_EQ(sent.find("YOU WIN"), std::string::npos)
      << "a frame made while the terminal showed nothing was sent: ";
  EXPECT_EQ(trimmed(program.row_text(23)), kAgainPrompt);
  EXPECT_EQ(trimmed(program.row_text(13)), "CREDIT: 1100");
  EXPECT_NE(program.row_text(15).find("Banker:"), std::string::npos);
  EXPECT_NE(program.row_text(17).find("│ 7     │  │ 9     │"), std::string::npos);

  program.type("n");
  ASSERT_TRUE(program.wait_for_exit()) << program.screen_text();
  EXPECT_EQ(program.status().code, 0);
  EXPECT_NE(zan::test::read_bytes(recording).find("You reveal your cards...YOU WIN!"),
            std::string::npos)
      << "the recording dropped a frame";
}

// The name and version (XTVERSION) and synchronized output (DECRQM 2026) are asked of the types
// that take them, in the start-up probe's one write with its status request, and never of the
// Linux console or a VT100.
TEST(SlowLink, TheStartUpProbeAsksOnlyTheTypesThatTakeItsRequests) {
  struct Case {
    const char* term;
    bool asked;
  };
  const Case cases[] = {
      {"xterm-256color", true}, {"tmux-256color", true}, {"screen", true},
      {"linux", false},         {"vt100", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    RunOptions options = zanplay_in(kBin, make_temp_dir("asked"), {"BACC"});
    options.env = {{"TERM", c.term}};
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("How much do you wish to bet?")) << program.screen_text();
    const std::string& out = program.output();
    const std::string requests = "\x1b[>0q\x1b[?2026$p" + kStatusRequest;
    EXPECT_EQ(out.find(requests) != std::string::npos, c.asked);
    EXPECT_EQ(out.find("\x1b[>0q") != std::string::npos, c.asked);
    EXPECT_EQ(out.find("$p") != std::string::npos, c.asked);
    EXPECT_NE(out.find(kStatusRequest), std::string::npos);
    EXPECT_LT(out.find(kStatusRequest), out.find("CREDIT")) << "asked before anything is drawn";
    program.type("0");
    program.press_enter();
    ASSERT_TRUE(program.wait_for_exit()) << program.screen_text();
    EXPECT_EQ(program.status().code, 0);
  }
}

// A terminal that names itself xterm gets a run of one glyph outside ASCII (the card tops' ═)
// as the glyph and rep; tmux, a terminal that says nothing, and xterm inside GNU screen (which
// ignores rep) get each glyph. The screen is the same in each.
TEST(SlowLink, RepAfterAGlyphOutsideAsciiOnlyWhereTheTerminalSaysItIsXterm) {
  struct Case {
    const char* name;
    const char* version;
    bool inside_screen;
    bool repeated;
  };
  const Case cases[] = {
      {"xterm", "XTerm(390)", false, true},
      {"tmux", "tmux 3.3a", false, false},
      {"no answer", "", false, false},
      {"xterm inside screen", "XTerm(390)", true, false},
  };
  const std::string seven_lines = "\u2550\x1b[6b";  // ═ and six more
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options = zanplay_in(kBin, make_temp_dir("rep"), {"BACC"});
    options.version_answer = c.version;
    if (c.inside_screen) options.env = {{"STY", "1234.pts-0.host"}};
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text(kStakePrompt)) << program.screen_text();
    EXPECT_EQ(program.output().find(seven_lines) != std::string::npos, c.repeated);
    EXPECT_EQ(trimmed(program.row_text(16)), "╒═══════╕  ╒═══════╕");
    EXPECT_EQ(trimmed(program.row_text(20)), "╘═══════╛  ╘═══════╛");
  }
}

// Where the terminal says it has synchronized output, each frame comes between its begin and
// its end; elsewhere neither is sent.
TEST(SlowLink, FramesAreSynchronizedWhereTheTerminalHasIt) {
  for (const bool has_it : {true, false}) {
    SCOPED_TRACE(has_it);
    RunOptions options = zanplay_in(kBin, make_temp_dir("sync"), {"BACC"});
    options.synchronized_output = has_it;
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text(kStakePrompt)) << program.screen_text();
    program.type("100");
    program.press_enter();
    ASSERT_TRUE(program.wait_for_text(kCardPrompt)) << program.screen_text();
    const std::string& out = program.output();
    const std::string begin = "\x1b[?2026h";
    const std::string end = "\x1b[?2026l";
    if (!has_it) {
      EXPECT_EQ(out.find(begin), std::string::npos);
      EXPECT_EQ(out.find(end), std::string::npos);
      continue;
    }
    // Begin and end take turns, and what lies outside them is no drawing: the start-up modes
    // and probe before the first frame, and nothing between frames.
    const std::size_t first = out.find(begin);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(out.find("CREDIT"), out.find("CREDIT", first));
    int frames = 0;
    for (std::size_t at = first; at != std::string::npos; at = out.find(begin, at)) {
      const std::size_t closed = out.find(end, at);
      ASSERT_NE(closed, std::string::npos);
      const std::size_t next = out.find(begin, at + begin.size());
      EXPECT_TRUE(next == std::string::npos || closed < next);
      if (next != std::string::npos) {
        EXPECT_EQ(out.substr(closed + end.size(), next - closed - end.size()), "") << frames;
      }
      at = closed;
      ++frames;
    }
    EXPECT_GE(frames, 3);
  }
}

}  // namespace
