// The narration: the lines the routines say as they draw, kept until the console asks for them
// at the next wait for a key, and the question being asked.
#include "zan/narration.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal.h"

namespace zan {
namespace {

struct NarrationState {
  bool on = false;
  std::vector<std::string> lines;  // said since the last take
  std::string question;            // being asked now; kept when the narration is off too
  bool question_said = true;       // given to the console already
  bool line = false;
  std::string typed;
};

NarrationState& narration_state() {
  static NarrationState the_state;
  return the_state;
}

}  // namespace

void set_narration(bool on) {
  NarrationState& n = narration_state();
  n.on = on;
  if (!on) {
    n.lines.clear();
    n.line = false;
    n.typed.clear();
  }
}

bool narration() {
  return narration_state().on;
}

void narrate(std::string_view line) {
  NarrationState& n = narration_state();
  n.question.clear();
  n.question_said = true;
  if (n.on && !line.empty()) n.lines.emplace_back(line);
}

void narrate_question(std::string_view question) {
  NarrationState& n = narration_state();
  n.question = std::string(question);
  n.question_said = false;
}

Narration take_narration() {
  NarrationState& n = narration_state();
  Narration said;
  if (!n.on) return said;
  said.lines = std::exchange(n.lines, {});
  if (!n.question_said) said.question = n.question;
  n.question_said = true;
  said.line = n.line;
  said.typed = n.typed;
  return said;
}

std::string current_question() {
  return narration_state().question;
}

namespace detail {

void narrate_typing(bool reading, std::string_view line) {
  NarrationState& n = narration_state();
  if (!n.on) return;
  n.line = reading;
  n.typed = std::string(line);
}

void reset_narration() {
  narration_state() = NarrationState{};
}

}  // namespace detail
}  // namespace zan
