// Rows of text as a person reads them: trailing blanks dropped. Plain C++, for the end-to-end
// tests (the terminal's rows) as for the headless ones (the screen model's).
#pragma once

#include <string>

namespace zan::test {

inline std::string trimmed(const std::string& text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace zan::test
