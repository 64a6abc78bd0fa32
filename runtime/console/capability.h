// A terminal's description as a plain value, and its parameterised strings filled in: what the
// output engine and the key decoder work on, whichever way the description was had (the
// terminfo database, the browser's fixed xterm-256color, a test's recorded entry).
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace zan::detail {

// String, flag and number capabilities by their terminfo names.
struct TerminalDescription {
  std::map<std::string, std::string, std::less<>> strings;
  std::set<std::string, std::less<>> flags;
  std::map<std::string, int, std::less<>> numbers;

  std::string string(std::string_view name) const;  // empty when the terminal has none
  bool flag(std::string_view name) const;
  int number(std::string_view name) const;  // -1 when the terminal has none
};

// `capability` with up to two numbers filled in as tparm fills them, appended to `out` as tputs
// sends it to a terminal of unknown line speed (padding dropped). Nothing for an empty one.
void put_capability(std::string& out, std::string_view capability, int p1 = 0, int p2 = 0);

}  // namespace zan::detail
