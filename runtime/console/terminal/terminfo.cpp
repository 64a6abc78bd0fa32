// terminfo through libtinfo: setupterm, tigetstr and friends, and the loaded entry as a value;
// and the built-in xterm description for an xterm-like type the database does not have.
#include "terminfo.h"

#include <cstdlib>
#include <iterator>
#include <string_view>

#include "xterm_caps.h"

// clang-format off
// Everything ours comes before term.h, whose macros would rewrite names of ours (columns, lines).
#include "capability.h"
#include "no_terminal.h"
#include <term.h>
// clang-format on

namespace zan::detail::terminfo {
namespace {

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

TerminalDescription describe() {
  if (!g_guessed.empty()) {
    TerminalDescription terminal = xterm::description();
    terminal.strings.erase("rep");
    terminal.flags.erase("bce");
    return terminal;
  }
  TerminalDescription terminal;
  // The standard capabilities straight from the loaded entry, by their index: a lookup by name
  // for each would cost every start a search of all the names.
  const auto* entry = reinterpret_cast<const TERMTYPE*>(cur_term);
  if (entry == nullptr) return terminal;
  for (int i = 0; i < BOOLCOUNT; ++i) {
    if (entry->Booleans[i] > 0) terminal.flags.emplace(boolnames[i]);
  }
  // Numbers by name: the entry's own array holds them cut to 16 bits. Its lines and columns are
  // the window's, set by setupterm, not the type's.
  for (int i = 0; i < NUMCOUNT; ++i) {
    const std::string_view name = numnames[i];
    if (name == "lines" || name == "cols") continue;
    if (const int value = ::tigetnum(numnames[i]); value >= 0) {
      terminal.numbers.emplace(numnames[i], value);
    }
  }
  for (int i = 0; i < STRCOUNT; ++i) {
    const char* value = entry->Strings[i];
    if (value != nullptr && value != reinterpret_cast<const char*>(-1)) {
      terminal.strings.emplace(strnames[i], value);
    }
  }
  // The extended ones the console reads: bracketed paste on and off.
  for (const char* name : {"BE", "BD"}) {
    if (std::string value = string(name); !value.empty()) terminal.strings.emplace(name, value);
  }
  return terminal;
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

// The console's own expansion, which gives what tparm and tputs give (the terminfo test holds
// it to that), for the database's strings and the built-in ones alike.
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
