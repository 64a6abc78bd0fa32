// The one run-time state of a running program: its screen, its console and its pause step.
// Everything is made at first use (zanlib.exe also runs as a program, without constructors).
#include <cmath>
#include <memory>
#include <utility>

#include "file_io.h"
#include "internal.h"
#include "test_hooks.h"
#include "zan/console.h"
#include "zan/runtime.h"

namespace zan {
namespace {

constexpr long long kDefaultPauseStepUs = 100;
// Far beyond any pause a program means; keeps the product of steps and step in range.
constexpr double kLongestWaitUs = 1e15;
constexpr std::uint64_t kTestSeed = 0x5A414E;

struct State {
  Screen screen;
  std::unique_ptr<Console> console = std::make_unique<HeadlessConsole>();
  long long pause_step_us = kDefaultPauseStepUs;
};

State& state() {
  static State the_state;
  return the_state;
}

}  // namespace

Screen& screen() {
  return state().screen;
}

Console& console() {
  return *state().console;
}

std::unique_ptr<Console> use_console(std::unique_ptr<Console> next) {
  if (!next) next = std::make_unique<HeadlessConsole>();
  return std::exchange(state().console, std::move(next));
}

void present() {
  console().present(screen());
}

void set_pause_step_us(long long step_us) {
  state().pause_step_us = step_us > 0 ? step_us : 0;
}

long long pause_step_us() {
  return state().pause_step_us;
}

// A pause of no length still shows the screen: wait_us presents before it waits.
void PAUSE(float steps) {
  double us = static_cast<double>(steps) * static_cast<double>(pause_step_us());
  if (!(us > 0)) us = 0;  // also NaN
  if (us > kLongestWaitUs) us = kLongestWaitUs;
  console().wait_us(screen(), std::llround(us));
}

void END_PROGRAM() {
  present();
  throw ProgramEnd(0);
}

HeadlessConsole& reset_for_test() {
  screen().reset();
  detail::reset_keyboard();
  detail::forget_all_files();
  detail::reset_file_io();
  set_pause_step_us(0);
  seed_random(kTestSeed);
  set_random_bits({});
  auto fresh = std::make_unique<HeadlessConsole>();
  HeadlessConsole& headless = *fresh;
  use_console(std::move(fresh));
  return headless;
}

}  // namespace zan
