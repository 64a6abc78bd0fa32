// A number as a person writes it: digits, a point only when needed, never an exponent.
#pragma once

#include <charconv>
#include <string>

namespace zanplay {

inline std::string plain_number(float value) {
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, result.ptr);
}

}  // namespace zanplay
