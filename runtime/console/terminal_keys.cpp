// The key strings of a terminal's description, by their terminfo names, as rows for the key
// decoder.
#include "terminal_keys.h"

#include <string>

namespace zan::detail {
namespace {

// Terminfo's highest function key is kf63.
constexpr int kLastNamedFunctionKey = 63;

}  // namespace

std::vector<KeyString> key_strings(const TerminalDescription& terminal) {
  std::vector<KeyString> keys;
  auto add = [&](const std::string& bytes, Key key) {
    if (!bytes.empty()) keys.push_back({bytes, key});
  };
  const char* const silent[] = {"kcuu1", "kcud1", "kcub1", "kcuf1", "khome", "kend",
                                "kich1", "kdch1", "kpp",   "knp",   "kcbt",  "kbeg",
                                "ka1",   "ka3",   "kb2",   "kc1",   "kc3"};
  for (const char* name : silent) add(terminal.string(name), Key::silent());
  for (int n = kFunctionKeys + 1; n <= kLastNamedFunctionKey; ++n) {
    add(terminal.string("kf" + std::to_string(n)), Key::silent());
  }
  for (int n = 1; n <= kFunctionKeys; ++n) {
    add(terminal.string("kf" + std::to_string(n)), Key::function(n));
  }
  add(terminal.string("kent"), Key::enter());
  add(terminal.string("kbs"), Key::backspace());
  return keys;
}

}  // namespace zan::detail
