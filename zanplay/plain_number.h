// A number as a person writes it: digits, a point only when needed, never an exponent.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zanplay {

// The fewest significant digits that read back as the same float, laid out without an exponent
// (as std::to_chars gives them); a whole number in full. The digits come from %e and are laid out
// here, so the locale's decimal point never shows.
inline std::string plain_number(float value) {
  constexpr int kMostDigits = 9;  // enough for any float to read back exactly
  char buffer[64] = {};
  for (int digits = 1; digits <= kMostDigits; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, static_cast<double>(value));
    if (digits == kMostDigits || std::strtof(buffer, nullptr) == value) break;
  }
  std::string text;
  std::string significant;
  const char* p = buffer;
  if (*p == '-') text += *p++;
  for (; *p != '\0' && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') significant += *p;
  }
  if (*p != 'e') return text + significant;  // inf or nan
  const int exponent = std::atoi(p + 1);
  while (significant.size() > 1 && significant.back() == '0') significant.pop_back();
  const int count = static_cast<int>(significant.size());
  if (significant == "0") return text + "0";
  if (exponent < 0) {
    return text + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + significant;
  }
  if (count > exponent + 1) {
    const auto whole = static_cast<std::size_t>(exponent + 1);
    return text + significant.substr(0, whole) + "." + significant.substr(whole);
  }
  // A whole number: as long as any of its forms, so the exact one (as std::to_chars picks it).
  std::snprintf(buffer, sizeof buffer, "%.0f", static_cast<double>(value));
  return buffer;
}

}  // namespace zanplay
