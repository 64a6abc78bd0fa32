// The C game program of the examples (examples/mygame.c, on libzanrt's C interface) as a person
// runs it, in a pseudo-terminal: it binds zanlib.exe, plays at the Banker's table inside the
// terminal the C interface makes, and leaves with the credit; a hang-up ends it as the C++
// programs end.
#include <gtest/gtest.h>

#include <string>

#include "pty_harness.h"
#include "support/banker.h"
#include "support/text.h"

namespace {

using zan::e2e::PtyProgram;
using zan::e2e::RunOptions;
using zan::test::trimmed;

// Run where zanlib.exe lies: a build tree's libzanrt looks in the current directory.
RunOptions mygame() {
  RunOptions options;
  options.argv = {std::string(ZAN_EXAMPLES_BIN_DIR) + "/mygame"};
  options.cwd = ZAN_BIN_DIR;
  options.env = {{"ZAN_PACE_US", "0"}};
  options.capture_stderr = true;
  return options;
}

bool at(PtyProgram& program, const std::string& message) {
  return program.wait_for([&] { return trimmed(program.row_text(23)) == message; });
}

TEST(CExample, PlaysAStakeAndLeavesWithTheCredit) {
  PtyProgram program(mygame());
  ASSERT_TRUE(at(program, zan::test::kStakePrompt)) << program.screen_text();
  program.type("50");
  program.press_enter();
  // A third card is offered unless a hand is already settled; either way, no.
  ASSERT_TRUE(program.wait_for([&] {
    const std::string row = trimmed(program.row_text(23));
    return row == zan::test::kCardPrompt || row == zan::test::kAgainPrompt;
  })) << program.screen_text();
  if (trimmed(program.row_text(23)) == zan::test::kCardPrompt) {
    program.type("n");
    ASSERT_TRUE(at(program, zan::test::kAgainPrompt)) << program.screen_text();
  }
  program.type("n");
  ASSERT_TRUE(program.wait_for_exit()) << program.screen_text();
  EXPECT_TRUE(program.status().exited);
  EXPECT_EQ(program.status().code, 0);
  EXPECT_EQ(program.stderr_text(), "");
  EXPECT_TRUE(program.shows("You leave the Banker with 450.") ||
              program.shows("You leave the Banker with 550."))
      << program.screen_text();
  EXPECT_TRUE(program.cursor_visible());
}

TEST(CExample, AHangUpAtTheStakeEndsWithTheMessageAfterTheTerminal) {
  RunOptions options = mygame();
  options.ignore_hangup = true;  // so the hang-up shows as the end of input
  PtyProgram program(options);
  ASSERT_TRUE(at(program, zan::test::kStakePrompt)) << program.screen_text();
  program.close_terminal();
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_TRUE(program.status().exited);
  EXPECT_EQ(program.status().code, 1);
  EXPECT_EQ(program.stderr_text().rfind("mygame: input closed", 0), 0u) << program.stderr_text();
}

// A Ctrl-C at the stake ends the program's body, not its host: the terminal is given back,
// zan_run_program returns ZAN_INTERRUPTED (exit status 130) with the host's own SIGINT handler
// in place again, the body's later reads get nothing from the terminal, and the host goes on
// (its handler sees only the signal it raises itself afterwards).
TEST(CExample, ACtrlCInTheProgramReturnsToTheHostWithItsHandler) {
  RunOptions options;
  options.argv = {std::string(ZAN_TEST_BIN_DIR) + "/c_interrupt_host"};
  options.cwd = ZAN_BIN_DIR;
  options.env = {{"ZAN_PACE_US", "0"}};
  options.capture_stderr = true;
  PtyProgram program(options);
  ASSERT_TRUE(at(program, zan::test::kStakePrompt)) << program.screen_text();
  program.send("\x03");
  ASSERT_TRUE(program.wait_for_exit()) << program.screen_text();
  EXPECT_TRUE(program.status().exited) << "ended by signal " << program.status().signal;
  EXPECT_EQ(program.status().code, 0);
  EXPECT_EQ(program.stderr_text(), "");
  EXPECT_TRUE(program.shows("returned ZAN_INTERRUPTED, exit status 130, then ZAN_INTERRUPTED"))
      << program.screen_text();
  EXPECT_TRUE(program.shows("handler: the host's")) << program.screen_text();
  EXPECT_TRUE(program.shows("caught 1, credit 500")) << program.screen_text();
  EXPECT_TRUE(program.cursor_visible());
}

}  // namespace
