// Reading a recording back as the tests check it: the header line kept as text, each event line
// parsed as [time, "code", "text"] with the JSON string decoded, a line that is not one failing
// the test with its number; and the "o" events played into an emulated 80x25 terminal.
#pragma once

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zan::test {

// A JSON string at text[at] (its opening quote), decoded; `at` moves past it. Nothing when it is
// not a whole JSON string.
inline std::optional<std::string> cast_json_string(const std::string& text, std::size_t& at) {
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  std::string out;
  for (++at; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"') {
      ++at;
      return out;
    }
    if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++at == text.size()) return std::nullopt;
    switch (text[at]) {
      case '"':
      case '\\':
      case '/':
        out += text[at];
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        if (at + 4 >= text.size()) return std::nullopt;
        const unsigned value = std::stoul(text.substr(at + 1, 4), nullptr, 16);
        if (value >= 0x80) return std::nullopt;  // the writer escapes controls only
        out += static_cast<char>(value);
        at += 4;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

struct CastEvent {
  double time = 0;
  char code = 0;
  std::string text;
};

struct Cast {
  std::string header;  // the first line, as written
  std::vector<CastEvent> events;
};

// A recording's lines: the header (a JSON object on one line, asciicast's fields first) and
// each event; a line that is not one, or a time before the one above it, fails the test.
inline Cast parse_cast(const std::string& file) {
  Cast cast;
  std::istringstream lines(file);
  std::string line;
  int number = 0;
  EXPECT_FALSE(file.empty());
  if (!file.empty()) {
    EXPECT_EQ(file.back(), '\n') << "the last line is cut short";
  }
  while (std::getline(lines, line)) {
    ++number;
    if (number == 1) {
      EXPECT_EQ(line.rfind("{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": ", 0),
                0u)
          << line;
      EXPECT_EQ(line.back(), '}') << line;
      cast.header = line;
      continue;
    }
    CastEvent event;
    const bool opens = line.size() > 2 && line[0] == '[';
    std::size_t used = 0;
    if (opens) event.time = std::stod(line.substr(1), &used);
    std::size_t at = 1 + used;
    bool ok = opens && line.compare(at, 2, ", ") == 0;
    at += 2;
    const auto code = ok ? cast_json_string(line, at) : std::nullopt;
    ok = code && code->size() == 1 && line.compare(at, 2, ", ") == 0;
    at += 2;
    const auto text = ok ? cast_json_string(line, at) : std::nullopt;
    ok = text && at + 1 == line.size() && line[at] == ']';
    EXPECT_TRUE(ok) << "line " << number << " is not an event: " << line;
    if (!ok) continue;
    event.code = (*code)[0];
    event.text = *text;
    if (!cast.events.empty()) {
      EXPECT_GE(event.time, cast.events.back().time) << "line " << number;
    }
    cast.events.push_back(event);
  }
  return cast;
}

inline std::vector<std::string> texts_of(const Cast& cast, char code) {
  std::vector<std::string> texts;
  for (const auto& event : cast.events) {
    if (event.code == code) texts.push_back(event.text);
  }
  return texts;
}

// Every "o" text, in order, as one string: what a player of the recording writes to its terminal.
inline std::string output_of(const Cast& cast) {
  std::string out;
  for (const auto& event : cast.events) {
    if (event.code == 'o') out += event.text;
  }
  return out;
}

// The "o" events played into an emulated 80x25 terminal: its rows as UTF-8 text, every cell.
inline std::vector<std::string> played_rows(const Cast& cast) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  const std::string out = output_of(cast);
  vterm_input_write(vt, out.data(), out.size());
  std::vector<std::string> rows;
  for (int r = 0; r < 25; ++r) {
    std::string row;
    for (int c = 0; c < 80; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
      if (cell.chars[0] == 0) {
        row += ' ';
        continue;
      }
      for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k] != 0; ++k) {
        // Code page 437's glyphs are all in the first plane: three bytes at most.
        const std::uint32_t u = cell.chars[k];
        if (u < 0x80) {
          row += static_cast<char>(u);
        } else if (u < 0x800) {
          row += static_cast<char>(0xC0 | (u >> 6));
          row += static_cast<char>(0x80 | (u & 0x3F));
        } else {
          row += static_cast<char>(0xE0 | (u >> 12));
          row += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
          row += static_cast<char>(0x80 | (u & 0x3F));
        }
      }
    }
    rows.push_back(row);
  }
  vterm_free(vt);
  return rows;
}

}  // namespace zan::test
