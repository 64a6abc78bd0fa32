// The harness itself, checked with the shell: what a program writes is what the tests read,
// keys arrive as a terminal sends them, and size, signals, modes and status are as they were.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "pty_harness.h"

namespace {

using zan::e2e::PtyProgram;
using zan::e2e::RunOptions;

// Runs small /bin/sh scripts under PtyProgram and compares what the harness reports with what each
// script is known to do. shell() wraps a script in RunOptions, and a test may add to these before
// the program starts. Where a test acts on a running script, the script first prints "ready" and
// the test waits for it, so that nothing is sent too early. Final status and screen are checked
// after wait_for_exit().
RunOptions shell(const std::string& script) {
  RunOptions options;
  options.argv = {"/bin/sh", "-c", script};
  return options;
}

TEST(PtyHarness, ReadsBackTextColoursCursorAndTheBytesWritten) {
  // The compiler turns \033 into real escape bytes, and with no % or backslash left, printf passes
  // the string through unchanged: 48 bytes.
  const std::string bytes = "plain\033[2;3H\033[31;42mred on green\033[0m\033[5;10H\033[?25l";
  PtyProgram program(shell("printf '" + bytes + "'"));
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_TRUE(program.status().exited);
  EXPECT_EQ(program.status().code, 0);
  EXPECT_EQ(program.bytes_written(), std::string("plain\x1b[2;3H\x1b[31;42mred on green\x1b[0m"
                                                 "\x1b[5;10H\x1b[?25l")
                                         .size());
  // Row 2 starts with two blanks because the text was placed at column 3; the 23 newlines after it
  // complete 25 rows.
  EXPECT_EQ(program.screen_text(), std::string("plain\n  red on green\n") + std::string(23, '\n'));
  const auto red = program.cell(2, 3);
  EXPECT_EQ(red.text, "r");
  EXPECT_EQ(red.fg, 1);
  EXPECT_EQ(red.bg, 2);
  // -1 stands for the default colour, as "plain" was written before any colour was set.
  EXPECT_EQ(program.cell(1, 1).fg, -1);
  EXPECT_EQ(program.cursor_row(), 5);
  EXPECT_EQ(program.cursor_col(), 10);
  EXPECT_FALSE(program.cursor_visible());
}

TEST(PtyHarness, StartsOnTheScreenAShellLeft) {
  RunOptions options = shell("printf new");
  // Leaves the cursor on row 2 just after "$ ", so "new" must continue that row instead of
  // starting at the top.
  options.screen_before = "old line\r\n$ ";
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.row_text(1).substr(0, 8), "old line");
  EXPECT_EQ(program.row_text(2).substr(0, 5), "$ new");
}

TEST(PtyHarness, SendsKeysAsTheTerminalDoes) {
  // Raw mode keeps Enter as 0d and delivers bytes without waiting for a line; -echo keeps the keys
  // themselves off the screen. The count must match the keys below: 3 + 5 + 5 + 1 + 1 + 1 + 2 =
  // 18. od breaks its output after 16 bytes, so tr joins it for the single search.
  PtyProgram program(shell(
      "stty raw -echo; echo ready; dd bs=1 count=18 2>/dev/null | od -An -tx1 | tr -d '\\n'"));
  ASSERT_TRUE(program.wait_for_text("ready"));
  program.press_function(1);
  program.press_function(5);
  program.press_function(10);
  program.press_escape();
  program.press_enter();
  program.press_backspace();
  program.type("\xc3\xa9");  // é
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_TRUE(program.shows("1b 4f 50 1b 5b 31 35 7e 1b 5b 32 31 7e 1b 0d 7f c3 a9"))
      << program.screen_text();
}

TEST(PtyHarness, ResizesTheTerminalForEmulatorAndKernel) {
  // read holds the script until Enter, so stty asks the kernel for the size only after the resize.
  PtyProgram program(shell("echo ready; read x; stty size"));
  ASSERT_TRUE(program.wait_for_text("ready"));
  program.resize(20, 70);
  program.press_enter();
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.rows(), 20);
  EXPECT_EQ(program.cols(), 70);
  EXPECT_TRUE(program.shows("20 70")) << program.screen_text();
}

TEST(PtyHarness, GivesTheStatusOfAProgramEndedBySignalOrByItself) {
  struct Case {
    const char* name;
    const char* script;
    int sig;         // sent after "ready", 0 for none
    bool by_ctrl_c;  // SIGINT as the terminal sends it, through the line discipline
    bool signalled;
    // A signal number when signalled is true, otherwise an exit code.
    int expected;
  };
  // exec puts sleep in the shell's place, so the signal ends the very process whose status is
  // read.
  const Case cases[] = {
      {"own status", "echo ready; exit 3", 0, false, false, 3},
      {"terminated", "echo ready; exec sleep 100", SIGTERM, false, true, SIGTERM},
      {"Ctrl-C", "echo ready; exec sleep 100", SIGINT, true, true, SIGINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyProgram program(shell(c.script));
    ASSERT_TRUE(program.wait_for_text("ready"));
    // Tested before sig, since the Ctrl-C row has a signal number too.
    if (c.by_ctrl_c) {
      program.send("\x03");
    } else if (c.sig != 0) {
      program.send_signal(c.sig);
    }
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_EQ(program.status().signalled, c.signalled);
    EXPECT_EQ(c.signalled ? program.status().signal : program.status().code, c.expected);
  }
}

TEST(PtyHarness, SeesTheModesAProgramLeftBehind) {
  PtyProgram program(shell("stty -echo -icanon; echo ready; read x"));
  ASSERT_TRUE(program.wait_for_text("ready"));
  EXPECT_EQ(program.terminal_modes().c_lflag & ECHO, 0u);
  EXPECT_NE(program.initial_modes().c_lflag & ECHO, 0u);
  // Only echo and line mode were turned off, so Enter still reaches read as a newline and ends it.
  program.press_enter();
  ASSERT_TRUE(program.wait_for_exit());
  // Modes belong to the terminal, not the process, so the change outlasts the shell.
  EXPECT_FALSE(zan::e2e::same_modes(program.terminal_modes(), program.initial_modes()));
}

TEST(PtyHarness, HangsUpTheTerminal) {
  {
    PtyProgram program(shell("echo ready; read x"));
    ASSERT_TRUE(program.wait_for_text("ready"));
    program.close_terminal();
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_TRUE(program.status().signalled);
    EXPECT_EQ(program.status().signal, SIGHUP);
  }
  {
    // With the hangup ignored, the shell lives on and its read fails with 1. The terminal is gone
    // by then, so the result goes to the captured stderr, and 7 proves the script reached its end.
    RunOptions options = shell("echo ready; read x; echo \"read gave $?\" >&2; exit 7");
    options.ignore_hangup = true;
    options.capture_stderr = true;
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("ready"));
    program.close_terminal();
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_TRUE(program.status().exited);
    EXPECT_EQ(program.status().code, 7);
    EXPECT_EQ(program.stderr_text(), "read gave 1\n");
  }
}

TEST(PtyHarness, RunsInTheChosenDirectoryAndEnvironment) {
  RunOptions options = shell("printf '%s|%s|%s|%s|' \"$PWD\" \"$TERM\" \"$LANG\" \"$ZAN_X\"");
  options.cwd = "/tmp";
  options.env = {{"ZAN_X", "yes"}};
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for_exit());
  // TERM and LANG are not set in this test, so these values come from the harness; the bars mark
  // where each value ends.
  EXPECT_TRUE(program.shows("/tmp|xterm-256color|C.UTF-8|yes|")) << program.screen_text();
}

}  // namespace
