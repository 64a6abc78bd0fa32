// The scroll regions a program's output set (ESC [ top ; bottom r), read from its bytes.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <vector>

namespace zan::test {

// Every scroll region the output set, in order.
inline std::vector<std::string> scroll_regions(const std::string& out) {
  std::vector<std::string> regions;
  for (std::size_t at = out.find("\x1b["); at != std::string::npos;
       at = out.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < out.size() &&
           (std::isdigit(static_cast<unsigned char>(out[end])) || out[end] == ';')) {
      ++end;
    }
    if (end < out.size() && out[end] == 'r') regions.push_back(out.substr(at, end + 1 - at));
  }
  return regions;
}

// The last of them, empty when the output set none.
inline std::string last_scroll_region(const std::string& out) {
  const std::vector<std::string> regions = scroll_regions(out);
  return regions.empty() ? std::string() : regions.back();
}

}  // namespace zan::test
