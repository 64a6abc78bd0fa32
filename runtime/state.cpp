// The one run-time state of a running program: its screen, its console and its pause step.
// Everything is made at first use (zanlib.exe also runs as a program, without constructors).
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#include "zan/console.h"
#include "zan/runtime.h"

namespace zan {
namespace {

constexpr long long kDefaultPauseStepUs = 100;
constexpr long long kLongestPaceUs = 1'000'000;
// Far beyond any pause a program means; keeps the product of steps and step in range.
constexpr double kLongestWaitUs = 1e15;

// The pause step a program starts with. ZAN_PACE_US in the environment sets it, an aid for
// measuring and testing (the end-to-end tests run adieu in milliseconds with it); a program's
// own setting, such as zanplay's --pace, still wins. A value that is not a whole number of
// microseconds from 0 to a second leaves the default.
long long starting_pause_step_us() {
  const char* text = std::getenv("ZAN_PACE_US");
  if (text == nullptr || std::isdigit(static_cast<unsigned char>(*text)) == 0) {
    return kDefaultPauseStepUs;
  }
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || value > kLongestPaceUs) return kDefaultPauseStepUs;
  return value;
}

struct State {
  Screen screen;
  std::unique_ptr<Console> console = std::make_unique<HeadlessConsole>();
  long long pause_step_us = starting_pause_step_us();
  bool motion = true;
  bool save_on_hangup = false;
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

void set_motion(bool on) {
  state().motion = on;
}

bool motion() {
  return state().motion;
}

void set_save_on_hangup(bool on) {
  state().save_on_hangup = on;
}

bool save_on_hangup() {
  return state().save_on_hangup;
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

}  // namespace zan
