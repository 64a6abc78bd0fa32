// terminfo through libtinfo: setupterm, tigetstr and friends, tparm and tputs into a buffer.
#include "terminfo.h"

#include <cstdlib>

// clang-format off
// internal.h brings the screen model, whose member names term.h's macros would rewrite.
#include "internal.h"
#include <term.h>
// clang-format on

namespace zan::detail::terminfo {
namespace {

std::string* g_out = nullptr;  // where tputs puts its bytes; set around each call

int put_byte(int byte) {
  g_out->push_back(static_cast<char>(byte));
  return byte;
}

void put_raw(std::string& out, const char* text) {
  if (text == nullptr) return;
  g_out = &out;
  ::tputs(text, 1, put_byte);
  g_out = nullptr;
}

}  // namespace

void load(const char* type, int fd) {
  const char* env = std::getenv("TERM");
  const std::string shown = type != nullptr ? type : (env != nullptr ? env : "");
  if (shown.empty()) throw NoTerminal("no terminal type (TERM is not set)");
  if (cur_term != nullptr) ::del_curterm(::set_curterm(nullptr));
  int error = 0;
  if (::setupterm(shown.c_str(), fd, &error) != 0) {
    if (error == 1) throw NoTerminal("terminal type \"" + shown + "\" cannot show a screen");
    if (error == -1) throw NoTerminal("no terminfo database for terminal type \"" + shown + "\"");
    throw NoTerminal("terminal type \"" + shown + "\" is not known");
  }
}

std::string string(const char* name) {
  const char* value = ::tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

bool flag(const char* name) {
  return ::tigetflag(name) > 0;
}

int number(const char* name) {
  const int value = ::tigetnum(name);
  return value >= 0 ? value : -1;
}

void put(std::string& out, const std::string& capability) {
  if (!capability.empty()) put_raw(out, capability.c_str());
}

void put(std::string& out, const std::string& capability, int p1) {
  if (capability.empty()) return;
  put_raw(out, ::tparm(capability.c_str(), static_cast<long>(p1), 0L, 0L, 0L, 0L, 0L, 0L, 0L, 0L));
}

void put(std::string& out, const std::string& capability, int p1, int p2) {
  if (capability.empty()) return;
  put_raw(out, ::tparm(capability.c_str(), static_cast<long>(p1), static_cast<long>(p2), 0L, 0L, 0L,
                       0L, 0L, 0L, 0L));
}

}  // namespace zan::detail::terminfo
