// The control sequences of the shape ESC [ parameters final (digits and semicolons between) a
// program's output holds, read from its bytes: the scroll regions (final r) and the attribute
// changes (final m) it set.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <vector>

namespace zan::test {

// Every such sequence ending in `final`, whole, in order.
inline std::vector<std::string> control_sequences(const std::string& out, char final) {
  std::vector<std::string> found;
  for (std::size_t at = out.find("\x1b["); at != std::string::npos;
       at = out.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < out.size() &&
           (std::isdigit(static_cast<unsigned char>(out[end])) || out[end] == ';')) {
      ++end;
    }
    if (end < out.size() && out[end] == final) found.push_back(out.substr(at, end + 1 - at));
  }
  return found;
}

// The last of them, empty when the output holds none.
inline std::string last_control_sequence(const std::string& out, char final) {
  const std::vector<std::string> found = control_sequences(out, final);
  return found.empty() ? std::string() : found.back();
}

// Every scroll region the output set (ESC [ top ; bottom r), in order.
inline std::vector<std::string> scroll_regions(const std::string& out) {
  return control_sequences(out, 'r');
}

// The last of them, empty when the output set none.
inline std::string last_scroll_region(const std::string& out) {
  return last_control_sequence(out, 'r');
}

}  // namespace zan::test
