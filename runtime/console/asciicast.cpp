// The lines of an asciicast v2 recording, and the engine of the terminal it is made for.
#include "asciicast.h"

#include <cinttypes>
#include <cstdio>

#include "capability.h"
#include "xterm_caps.h"
#include "zan/cp437.h"

namespace zan::detail::asciicast {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the UTF-8 sequence at `text[i]`, 0 when it is not one (a stray continuation
// byte, an overlong form, a surrogate, a value past U+10FFFF, a sequence cut short).
std::size_t utf8_length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) return 1;
  // C0 and C1 are left out because they could only begin overlong two-byte forms, so the range
  // check at the end need not look at length 2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return 0;
  }
  // Must come before the loop, which reads up to length - 1 bytes past the lead.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
    value = (value << 6) | (byte(i + k) & 0x3Fu);
  }
  // The lead byte alone does not rule these out: E0 80 80 decodes to 0, ED A0 80 to 0xD800 and F4
  // 90 80 80 to 0x110000.
  if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  return length;
}

// A whole number of microseconds as seconds with six decimals.
std::string seconds(long long us) {
  // A negative time is written as zero; otherwise both the quotient and the remainder could carry
  // a minus sign. For example, 2000005 gives "2.000005".
  if (us < 0) us = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%06lld", us / 1'000'000, us % 1'000'000);
  return text;
}

// The base64 alphabet holds nothing JSON escapes, so plain quotes are enough. A present but empty
// value gives "" and stays distinct from null.
std::string optional_base64(const std::optional<std::string>& bytes) {
  return bytes ? "\"" + base64(*bytes) + "\"" : std::string("null");
}

}  // namespace

TerminalOutput recording_output() {
  TerminalCaps caps = TerminalCaps::from_description(xterm::description(), false);
  caps.rep.clear();
  caps.repeat_last = false;
  TerminalOutput output(std::move(caps), true);
  output.set_size(kHeight, kWidth);
  return output;
}

std::string json_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  // The loop has no step of its own: each path below must advance i.
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = utf8_length(text, i);
    if (length == 0) {
      out += kReplacement;
      // Only one byte is skipped, so a valid character right after a broken lead survives: C3
      // followed by 'A' becomes U+FFFD and then 'A'.
      ++i;
      continue;
    }
    if (length > 1) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups of three: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      // The shift happens even for a missing byte, so the group is always 24 bits with zeros at
      // the low end.
      group <<= 8;
      if (k < n) group |= static_cast<unsigned char>(bytes[i + k]);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      // n input bytes yield n + 1 letters, and '=' fills the rest. The single byte 0x4D makes the
      // group 0x4D0000, indices 19 and 16, hence "TQ==".
      out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 0x3Fu] : '=';
    }
  }
  return out;
}

std::string header_line(const Header& header) {
  char number[64];
  std::string line = "{\"version\": 2, \"width\": " + std::to_string(kWidth) +
                     ", \"height\": " + std::to_string(kHeight) +
                     ", \"timestamp\": " + std::to_string(header.timestamp) +
                     ", \"env\": {\"TERM\": " + json_string(kTerm) + "}";
  line += ", \"program\": " + json_string(header.program);
  line += ", \"program_version\": " + json_string(header.program_version);
  line += ", \"build\": " + json_string(header.build);
  std::snprintf(number, sizeof number, "%" PRIu64, header.seed);
  line += std::string(", \"seed\": ") + number;
  // Nine significant digits give a float back exactly.
  std::snprintf(number, sizeof number, "%.9g", header.credit);
  line += std::string(", \"credit\": ") + number;
  line += ", \"pace\": " + std::to_string(header.pace_us);
  line += ", \"routines\": [";
  for (std::size_t i = 0; i < header.routines.size(); ++i) {
    if (i > 0) line += ", ";
    line += json_string(header.routines[i]);
  }
  line += "], \"keys_zan\": " + optional_base64(header.keys_zan);
  // Left out altogether when absent, unlike keys_zan, so here the helper never returns null.
  if (header.mark_zan) line += ", \"mark_zan\": " + optional_base64(header.mark_zan);
  line += "}\n";
  return line;
}

std::string event_line(long long us, char code, std::string_view text) {
  // The code goes in unescaped, so it must not be a quote, backslash or control character.
  // Newlines in the text are escaped by json_string, which keeps the event on one line.
  return "[" + seconds(us) + ", \"" + code + "\", " + json_string(text) + "]\n";
}

std::string key_text(Key key) {
  switch (key.kind) {
    case KeyKind::Char:
    case KeyKind::Pasted:
      return std::string(cp437_utf8(static_cast<std::uint8_t>(key.code)));
    case KeyKind::Enter:
      return "\r";
    case KeyKind::Backspace:
      return "\x7f";
    case KeyKind::Escape:
      return "\x1b";
    case KeyKind::Function: {
      const std::string name = "kf" + std::to_string(key.code);
      // The range is checked before the lookup; a number outside it, or a name without a string,
      // falls through to the arrow below.
      const char* sequence =
          key.code >= 1 && key.code <= kFunctionKeys ? xterm::string(name.c_str()) : nullptr;
      if (sequence != nullptr) return sequence;
      break;
    }
    case KeyKind::Silent:
      break;
  }
  return "\x1b[A";
}

}  // namespace zan::detail::asciicast
