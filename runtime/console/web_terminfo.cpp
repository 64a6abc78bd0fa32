// The terminfo doorway for a console without a terminfo database: every terminal is the
// xterm-256color that xterm.js emulates, described by the table fixed at build time.
#include <string>

#include "terminfo.h"
#include "xterm_caps.h"

namespace zan::detail::terminfo {

void load(const char* /*type*/, int /*fd*/) {}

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

// xterm-256color has no padding, so a capability goes out as it expands.
void put(std::string& out, const std::string& capability) {
  if (!capability.empty()) out += xterm::expand(capability);
}

void put(std::string& out, const std::string& capability, int p1) {
  if (!capability.empty()) out += xterm::expand(capability, p1);
}

void put(std::string& out, const std::string& capability, int p1, int p2) {
  if (!capability.empty()) out += xterm::expand(capability, p1, p2);
}

}  // namespace zan::detail::terminfo
