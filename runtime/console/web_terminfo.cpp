// The terminfo doorway for a console without a terminfo database: every terminal is the
// xterm-256color that xterm.js emulates, described by the table fixed at build time.
#include <string>
#include <vector>

#include "capability.h"
#include "terminfo.h"
#include "xterm_caps.h"

namespace zan::detail::terminfo {

void load(const char* /*type*/, int /*fd*/) {}

// xterm.js is the terminal this description is of: nothing is guessed.
const std::string& guessed_type() {
  static const std::string none;
  return none;
}

std::string string(const char* name) {
  const char* value = xterm::string(name);
  return value != nullptr ? value : "";
}

bool flag(const char* name) {
  return xterm::flag(name);
}

int number(const char* name) {
  return xterm::number(name);
}

TerminalDescription describe() {
  return xterm::description();
}

// kf0 to kf63 as the table has them, empty where it has none.
std::vector<std::string> function_keys() {
  std::vector<std::string> keys;
  keys.reserve(64);
  for (int n = 0; n < 64; ++n) keys.push_back(string(("kf" + std::to_string(n)).c_str()));
  return keys;
}

void put(std::string& out, const std::string& capability) {
  put_capability(out, capability);
}

void put(std::string& out, const std::string& capability, int p1) {
  put_capability(out, capability, p1);
}

void put(std::string& out, const std::string& capability, int p1, int p2) {
  put_capability(out, capability, p1, p2);
}

}  // namespace zan::detail::terminfo
