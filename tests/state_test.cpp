// The run-time state: pauses, program end, the console in use and a fresh state for tests.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "test_hooks.h"
#include "zan/console.h"
#include "zan/runtime.h"

namespace {

// Checks the state that the run-time calls share: the pause step, the console in use, the screen
// and the random source. SetUp resets it and keeps a pointer to the headless console the reset
// returns, whose counts of presents, waits and reads then show what a call did. A test that resets
// again takes the pointer anew, as the pause cases do.
class StateTest : public ::testing::Test {
 protected:
  void SetUp() override { console = &zan::reset_for_test(); }
  zan::HeadlessConsole* console = nullptr;
};

struct PauseCase {
  float steps;
  long long step_us;
  long long waited_us;
};

TEST_F(StateTest, PausePresentsThenWaitsStepsTimesTheStep) {
  // 12000 steps of 100 us make 1.2 seconds. A negative or NaN count must be caught and wait 0,
  // since converting NaN to an integer is undefined in C++.
  const PauseCase cases[] = {
      {12000.0f, 100, 1'200'000},
      {2200.0f, 100, 220'000},
      {2.5f, 1, 3},  // to the nearest microsecond
      {0.0f, 100, 0},
      {25000.0f, 0, 0},
      {-5.0f, 100, 0},
      {std::numeric_limits<float>::quiet_NaN(), 100, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    console = &zan::reset_for_test();
    zan::set_pause_step_us(c.step_us);
    zan::PAUSE(c.steps);
    EXPECT_EQ(console->waited_us(), c.waited_us);
    EXPECT_EQ(console->waits(), 1);
    EXPECT_EQ(console->presents(), 1);  // even a pause of nothing shows the screen
  }
}

TEST_F(StateTest, ResetMakesThePauseStep0AndItIsNeverNegative) {
  EXPECT_EQ(zan::pause_step_us(), 0);
  zan::set_pause_step_us(-3);
  EXPECT_EQ(zan::pause_step_us(), 0);
  zan::set_pause_step_us(250);
  EXPECT_EQ(zan::pause_step_us(), 250);
}

TEST_F(StateTest, PauseLeavesTypedKeysQueued) {
  console->type("k");
  zan::PAUSE(10);
  EXPECT_EQ(console->keys_left(), 1u);
  EXPECT_EQ(console->reads(), 0);
}

TEST_F(StateTest, EndProgramPresentsAndEndsWithStatus0) {
  // Text on the screen that only the present made by END_PROGRAM itself can show before the
  // exception leaves.
  zan::PRINT_TEXT("bye", zan::LineEnd::Stay);
  try {
    zan::END_PROGRAM();
  } catch (const zan::ProgramEnd& end) {
    EXPECT_EQ(end.status(), 0);
  }
  EXPECT_EQ(console->presents(), 1);
}

TEST_F(StateTest, UseConsoleHandsBackThePreviousOne) {
  auto other = std::make_unique<zan::HeadlessConsole>();
  // Taken before the move, which leaves other empty.
  zan::HeadlessConsole* const installed = other.get();
  std::unique_ptr<zan::Console> previous = zan::use_console(std::move(other));
  // previous now owns the console that the fixture's pointer names, so it has to live until the
  // last check below.
  EXPECT_EQ(previous.get(), console);
  EXPECT_EQ(&zan::console(), installed);
  zan::present();
  EXPECT_EQ(installed->presents(), 1);
  EXPECT_EQ(console->presents(), 0);
}

TEST_F(StateTest, PresentTakesTheRecordedMoves) {
  zan::MOVE_CURSOR(24, 1);
  // A line end on the viewport's bottom row scrolls, which records the move that present has to
  // take.
  zan::PRINT_TEXT("", zan::LineEnd::End);
  zan::present();
  EXPECT_TRUE(zan::screen().take_moves().empty());
}

TEST_F(StateTest, ResetForTestGivesAFreshState) {
  // Each setting is moved away from its default, so that one the reset missed would show below.
  zan::SET_VIEWPORT(16, 23);
  zan::SET_COLOUR(1, 4);
  zan::SHOW_CURSOR(false);
  zan::PRINT_TEXT("x", zan::LineEnd::Stay);
  zan::set_pause_step_us(100);
  zan::seed_random(1);
  zan::set_random_bits([] { return 0u; });
  // The first number after a reset, which must drop both the fixed bits and seed 1. A fixed source
  // left in place would give 0 both times, and so pass the comparison below; the last check rules
  // that out.
  const float after_reset_seed = [] {
    zan::reset_for_test();
    return zan::RANDOM();
  }();

  zan::HeadlessConsole& fresh = zan::reset_for_test();
  EXPECT_EQ(&zan::console(), &fresh);
  EXPECT_EQ(zan::pause_step_us(), 0);
  const zan::Screen& s = zan::screen();
  EXPECT_EQ(s.view_top(), 1);
  EXPECT_EQ(s.view_bottom(), 24);
  EXPECT_EQ(s.fg(), 7);
  EXPECT_EQ(s.bg(), 0);
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_FALSE(s.at(1, 1).known);
  EXPECT_EQ(zan::RANDOM(), after_reset_seed);  // the same fixed seed, the generator back
  EXPECT_NE(after_reset_seed, 0.0f);
}

TEST_F(StateTest, HeadlessConsoleScriptsKeysAndKeepsSnapshots) {
  console->keep_snapshots(true);
  console->type("a\r\b\x1b");
  console->press_function(2);
  ASSERT_EQ(console->keys_left(), 5u);
  zan::Screen& s = zan::screen();
  const zan::Key expected[] = {{zan::KeyKind::Char, 'a'},
                               {zan::KeyKind::Enter, 13},
                               {zan::KeyKind::Backspace, 8},
                               {zan::KeyKind::Escape, 27},
                               {zan::KeyKind::Function, 2}};
  for (const auto& key : expected) {
    // One more star before each read, so that each snapshot can be told apart from the others.
    zan::PRINT_TEXT("*", zan::LineEnd::Stay);
    EXPECT_EQ(console->read_key(s), key);
  }
  ASSERT_EQ(console->snapshots().size(), 5u);
  // Each read keeps a copy of the screen as it was then: the first has one star, although five are
  // on the screen by now.
  EXPECT_EQ(console->snapshots()[0].row_text(1).substr(0, 2), "* ");
  EXPECT_EQ(console->snapshots()[4].row_text(1).substr(0, 6), "***** ");
  EXPECT_EQ(console->reads(), 5);
  // Reading past the end of the script throws instead of waiting, so a test that asks for too many
  // keys ends.
  EXPECT_THROW(console->read_key(s), zan::InputClosed);
  console->finish(s);
  // A second finish must do no harm.
  console->finish(s);
  EXPECT_TRUE(console->finished());
}

}  // namespace
