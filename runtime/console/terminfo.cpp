// terminfo through libtinfo: setupterm, tigetstr and friends, tparm and tputs into a buffer; and
// the built-in xterm description for an xterm-like type the database does not have.
#include "terminfo.h"

#include <cstdlib>
#include <iterator>
#include <string_view>

#include "xterm_caps.h"

// clang-format off
// internal.h brings the screen model, whose member names term.h's macros would rewrite.
#include "internal.h"
#include <term.h>
// clang-format on

namespace zan::detail::terminfo {
namespace {

std::string* g_out = nullptr;  // where tputs puts its bytes; set around each call

// The type the built-in xterm description stands in for; empty while the database's is loaded.
std::string g_guessed;

// Terminals that emulate xterm but go by names of their own, whose descriptions are often not
// installed where a program runs (over ssh above all). They share xterm's sequences for all the
// console sends and reads, so xterm's description serves.
bool xterm_like(std::string_view type) {
  for (std::string_view family : {"xterm", "alacritty", "foot", "kitty", "wezterm", "ghostty"}) {
    if (type.starts_with(family)) return true;
  }
  return false;
}

// The built-in description, less what an emulator of xterm may lack: `rep` (several repeat only
// ASCII, or nothing) and `bce` (erasing in the current background colour).
const char* builtin_string(const char* name) {
  if (std::string_view(name) == "rep") return nullptr;
  return xterm::string(name);
}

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

// The one shape most parameterised capabilities share: ESC [, one or two numbers (each one more
// with %i) and a final character, as cup, csr, ech, indn and rin are on the terminals met. It is
// expanded here, to the bytes tparm and tputs make of it (the form has no padding), at a small
// part of their cost: the console sends one for nearly every update. False for any other form.
bool put_ecma(std::string& out, std::string_view cap, int count, int p1, int p2) {
  if (!cap.starts_with("\x1b[")) return false;
  cap.remove_prefix(2);
  const bool plus_one = cap.starts_with("%i");
  if (plus_one) cap.remove_prefix(2);
  if (!cap.starts_with("%p1%d")) return false;
  cap.remove_prefix(5);
  const bool second = cap.starts_with(";%p2%d");
  if (second) cap.remove_prefix(6);
  if (second != (count == 2) || cap.size() != 1 || cap[0] < 0x40 || cap[0] > 0x7E) return false;
  const int add = plus_one ? 1 : 0;
  out += "\x1b[";
  out += std::to_string(p1 + add);
  if (second) {
    out += ';';
    out += std::to_string(p2 + add);
  }
  out += cap[0];
  return true;
}

}  // namespace

void load(const char* type, int fd) {
  const char* env = std::getenv("TERM");
  const std::string shown = type != nullptr ? type : (env != nullptr ? env : "");
  if (shown.empty()) throw NoTerminal("no terminal type (TERM is not set)");
  if (cur_term != nullptr) ::del_curterm(::set_curterm(nullptr));
  g_guessed.clear();
  int error = 0;
  if (::setupterm(shown.c_str(), fd, &error) != 0) {
    if (error == 1) throw NoTerminal("terminal type \"" + shown + "\" cannot show a screen");
    if (xterm_like(shown)) {
      g_guessed = shown;
      return;
    }
    const std::string to_try = "; try TERM=xterm-256color";
    if (error == -1) {
      throw NoTerminal("no terminfo database for terminal type \"" + shown + "\"" + to_try);
    }
    throw NoTerminal("terminal type \"" + shown + "\" is not known" + to_try);
  }
}

const std::string& guessed_type() {
  return g_guessed;
}

std::string string(const char* name) {
  if (!g_guessed.empty()) {
    const char* builtin = builtin_string(name);
    return builtin != nullptr ? builtin : "";
  }
  const char* value = ::tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

std::vector<std::string> function_keys() {
  if (!g_guessed.empty()) {
    std::vector<std::string> strings;
    for (int n = 0; n < 64; ++n) strings.push_back(string(("kf" + std::to_string(n)).c_str()));
    return strings;
  }
  // term.h's names read the loaded entry directly, where tigetstr would look each one up.
  const char* const keys[] = {
      key_f0,  key_f1,  key_f2,  key_f3,  key_f4,  key_f5,  key_f6,  key_f7,  key_f8,  key_f9,
      key_f10, key_f11, key_f12, key_f13, key_f14, key_f15, key_f16, key_f17, key_f18, key_f19,
      key_f20, key_f21, key_f22, key_f23, key_f24, key_f25, key_f26, key_f27, key_f28, key_f29,
      key_f30, key_f31, key_f32, key_f33, key_f34, key_f35, key_f36, key_f37, key_f38, key_f39,
      key_f40, key_f41, key_f42, key_f43, key_f44, key_f45, key_f46, key_f47, key_f48, key_f49,
      key_f50, key_f51, key_f52, key_f53, key_f54, key_f55, key_f56, key_f57, key_f58, key_f59,
      key_f60, key_f61, key_f62, key_f63};
  std::vector<std::string> strings;
  strings.reserve(std::size(keys));
  for (const char* key : keys) {
    const bool valid = key != nullptr && key != reinterpret_cast<const char*>(-1);
    strings.emplace_back(valid ? key : "");
  }
  return strings;
}

bool flag(const char* name) {
  if (!g_guessed.empty()) return std::string_view(name) != "bce" && xterm::flag(name);
  return ::tigetflag(name) > 0;
}

int number(const char* name) {
  if (!g_guessed.empty()) return xterm::number(name);
  const int value = ::tigetnum(name);
  return value >= 0 ? value : -1;
}

// The built-in description has no padding: its strings go out as they expand.
void put(std::string& out, const std::string& capability) {
  if (capability.empty()) return;
  if (!g_guessed.empty()) {
    out += xterm::expand(capability);
    return;
  }
  put_raw(out, capability.c_str());
}

void put(std::string& out, const std::string& capability, int p1) {
  if (capability.empty() || put_ecma(out, capability, 1, p1, 0)) return;
  if (!g_guessed.empty()) {
    out += xterm::expand(capability, p1);
    return;
  }
  put_raw(out, ::tparm(capability.c_str(), static_cast<long>(p1), 0L, 0L, 0L, 0L, 0L, 0L, 0L, 0L));
}

void put(std::string& out, const std::string& capability, int p1, int p2) {
  if (capability.empty() || put_ecma(out, capability, 2, p1, p2)) return;
  if (!g_guessed.empty()) {
    out += xterm::expand(capability, p1, p2);
    return;
  }
  put_raw(out, ::tparm(capability.c_str(), static_cast<long>(p1), static_cast<long>(p2), 0L, 0L, 0L,
                       0L, 0L, 0L, 0L));
}

}  // namespace zan::detail::terminfo
