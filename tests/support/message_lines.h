// What a program says on standard error, read as a person reads it in 80 columns: each line
// within them, or a path wider than a line alone on its own; and the text with its lines joined
// again, for comparing what is said with what was meant whatever the breaks.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zan::test {

inline std::size_t columns_of(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// Every line of `said` is at most 80 columns wide, or is one of `paths`, uncut, alone on it
// (after blanks, and before at most the ':' that ends it).
inline void expect_lines_within_80(const std::string& said, const std::vector<std::string>& paths) {
  std::size_t start = 0;
  while (start < said.size()) {
    std::size_t end = said.find('\n', start);
    if (end == std::string::npos) end = said.size();
    const std::string line = said.substr(start, end - start);
    start = end + 1;
    if (columns_of(line) <= 80) continue;
    std::string word = line.substr(line.find_first_not_of(' '));
    if (word.ends_with(':')) word.pop_back();
    bool a_path = false;
    for (const std::string& path : paths)
      a_path = a_path || (word == path && columns_of(path) > 78);
    EXPECT_TRUE(a_path) << "a line of " << columns_of(line) << " columns:\n"
                        << line << "\nin:\n"
                        << said;
  }
}

// `text` with every line end and the blanks after it made one blank: what a message says,
// however it is broken into lines.
inline std::string joined_lines(std::string_view text) {
  std::string joined;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') {
      joined += text[i];
      continue;
    }
    while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
    if (i + 1 < text.size()) joined += ' ';
  }
  return joined;
}

}  // namespace zan::test
