// Terminal descriptions recorded from Debian 12's terminfo database (`infocmp -1 -x TYPE`, kept
// in tests/fixtures/terminfo/), read back as the console's description values: the output
// engine's and the key decoder's tests, and the fuzzers, run on them without a terminfo
// database on the host.
#pragma once

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "capability.h"

#ifndef ZAN_TERMINFO_FIXTURES
#error "ZAN_TERMINFO_FIXTURES names the directory of the recorded terminal descriptions"
#endif

namespace zan::test {

// The six types recorded: what the terminals the console meets call themselves.
inline constexpr const char* kRecordedTerminals[] = {"xterm-256color", "tmux-256color", "screen",
                                                     "linux",          "vt100",         "vt220"};

// One capability's value in infocmp's notation (\E, ^X, \n, \s, \,, octal \NNN ...) as bytes.
inline std::string infocmp_value(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '^' && i + 1 < text.size()) {
      const char next = text[++i];
      bytes += next == '?' ? '\x7f' : static_cast<char>(next & 0x1f);
    } else if (c == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      switch (next) {
        case 'E':
        case 'e':
          bytes += '\x1b';
          break;
        case 'n':
        case 'l':
          bytes += '\n';
          break;
        case 'r':
          bytes += '\r';
          break;
        case 't':
          bytes += '\t';
          break;
        case 'b':
          bytes += '\b';
          break;
        case 'f':
          bytes += '\f';
          break;
        case 's':
          bytes += ' ';
          break;
        case '0':
        case '1':
        case '2':
        case '3':
          if (i + 2 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7' &&
              text[i + 2] >= '0' && text[i + 2] <= '7') {
            const int code = (next - '0') * 64 + (text[i + 1] - '0') * 8 + (text[i + 2] - '0');
            bytes += static_cast<char>(code);
            i += 2;
          } else {
            bytes += next == '0' ? '\x80' : next;  // \0 is stored as \200, as tic stores it
          }
          break;
        default:
          bytes += next;  // \\ \^ \, \:
          break;
      }
    } else {
      bytes += c;
    }
  }
  return bytes;
}

// The description infocmp's output `source` gives (one capability a line, as -1 writes them).
inline detail::TerminalDescription parse_infocmp(std::string_view source) {
  detail::TerminalDescription terminal;
  bool named = false;  // the first line that is not a comment names the terminal
  std::size_t at = 0;
  while (at < source.size()) {
    std::size_t end = source.find('\n', at);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    if (!named) {
      named = true;
      continue;
    }
    while (!line.empty() && (line.front() == '\t' || line.front() == ' ')) line.remove_prefix(1);
    if (!line.empty() && line.back() == ',') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::size_t equals = line.find('=');
    const std::size_t hash = line.find('#');
    if (equals == std::string_view::npos && hash == std::string_view::npos && line.back() == '@') {
      continue;  // cancelled
    }
    if (equals != std::string_view::npos && (hash == std::string_view::npos || equals < hash)) {
      terminal.strings.emplace(std::string(line.substr(0, equals)),
                               infocmp_value(line.substr(equals + 1)));
    } else if (hash != std::string_view::npos) {
      const std::string number(line.substr(hash + 1));
      terminal.numbers.emplace(std::string(line.substr(0, hash)),
                               static_cast<int>(std::strtol(number.c_str(), nullptr, 0)));
    } else {
      terminal.flags.emplace(line);
    }
  }
  return terminal;
}

// The recorded description of `type`, none when it was not recorded.
inline std::optional<detail::TerminalDescription> recorded_terminal(std::string_view type) {
  std::ifstream file(std::string(ZAN_TERMINFO_FIXTURES) + "/" + std::string(type));
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return parse_infocmp(text.str());
}

}  // namespace zan::test
