// The consoles a program picks as ConsoleFactory values of zan/console.h, and a console that
// wraps another: a recorder passes every call on to the console it wraps and keeps a copy of
// what passed. (Over the terminal console: TerminalConsole.ARecorderWrapsItAsItWrapsAnyOther in
// the end-to-end tests.)
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/call_recorder.h"
#include "test_hooks.h"
#include "zan/console.h"
#include "zan/errors.h"
#include "zan/runtime.h"

namespace {

using zan::test::PassedCalls;

// Each console the factory makes types the keys from the start; past them, input is closed.
TEST(Consoles, TheHeadlessFactoryTypesItsKeysInEachConsoleItMakes) {
  zan::reset_for_test();
  const zan::ConsoleFactory headless = zan::headless_console("ab\r");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    std::string line;
    EXPECT_EQ(zan::run_program("game", headless,
                               [&] {
                                 line = zan::READ_LINE();
                                 return 0;
                               }),
              0);
    EXPECT_EQ(line, "ab");
  }
  EXPECT_EQ(
      zan::run_program("game", headless, [] { return static_cast<int>(zan::READ_KEYS(4).size()); }),
      1);  // input closed after three keys
  EXPECT_EQ(zan::run_program("game", zan::headless_console(),
                             [] { return static_cast<int>(zan::READ_KEYS(1).size()); }),
            1);
}

// Every call reaches the wrapped console (its keys come back, its screen is the one shown) and
// the record holds each as it passed, in order, with the screen at each read.
TEST(Consoles, ARecorderOverTheHeadlessConsolePassesEveryCallOn) {
  zan::reset_for_test();
  zan::set_pause_step_us(100);
  auto record = std::make_shared<PassedCalls>();
  std::string keys;
  const int status =
      zan::run_program("game", zan::test::recorded(zan::headless_console("y\x1b"), record), [&] {
        zan::PRINT_TEXT("Another card?", zan::LineEnd::Stay);
        zan::PAUSE(3);
        keys = zan::READ_KEYS(2);
        zan::present();
        return static_cast<int>(zan::READ_KEYS(1).size());
      });
  EXPECT_EQ(status, 1);  // the third key: input closed, through the recorder
  EXPECT_EQ(keys, "y\x1b");
  const std::vector<std::string> expected = {"wait 300", "key 121",      "escape",
                                             "present",  "input closed", "finish"};
  EXPECT_EQ(record->calls, expected);
  ASSERT_EQ(record->screens_at_reads.size(), 3u);
  EXPECT_EQ(record->screens_at_reads[0].row_text(1).substr(0, 13), "Another card?");
}

// A recorder wraps a recorder as it wraps any console: both see every call, the outer first.
TEST(Consoles, AWrapperWrapsAnotherWrapper) {
  zan::reset_for_test();
  auto outer = std::make_shared<PassedCalls>();
  auto inner = std::make_shared<PassedCalls>();
  const zan::ConsoleFactory both =
      zan::test::recorded(zan::test::recorded(zan::headless_console("q"), inner), outer);
  EXPECT_EQ(zan::run_program("game", both, [] { return zan::READ_KEYS(1) == "q" ? 0 : 9; }), 0);
  const std::vector<std::string> expected = {"key 113", "finish"};
  EXPECT_EQ(outer->calls, expected);
  EXPECT_EQ(inner->calls, expected);
}

TEST(Consoles, AForwardingConsoleNeedsAConsoleToWrap) {
  try {
    zan::test::CallRecorder recorder(nullptr, std::make_shared<PassedCalls>());
    FAIL() << "a recorder of nothing was made";
  } catch (const zan::CannotRun& e) {
    EXPECT_STREQ(e.what(), "no console to wrap");
  }
}

// Without a terminal, the terminal console's factory refuses, as run_program(name, body) does.
TEST(Consoles, TheTerminalFactoryRefusesWhereThereIsNoTerminal) {
  if (zan::terminal_available()) GTEST_SKIP() << "this test runs with a terminal to run in";
  try {
    zan::terminal_console();
    FAIL() << "a terminal console was made without a terminal";
  } catch (const zan::CannotRun& e) {
    EXPECT_NE(std::string(e.what()), "");  // no terminal, or one of a type it cannot show
  }
}

}  // namespace
