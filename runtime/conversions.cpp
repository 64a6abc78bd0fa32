// The number and text conversions: TEXT_VALUE, the number layout, rounding and the small
// text makers. All of it is independent of the locale.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zan/runtime.h"

namespace zan {
namespace {

// Enough significant digits to round any decimal to the nearest float; a dropped non-zero digit
// leaves a sticky 1 behind so that a value just above a halfway point still rounds up.
constexpr std::size_t kKeptDigits = 120;
// Decimal exponents beyond these are out of the float range whatever the digits are.
constexpr long long kOverflowExponent = 40;
constexpr long long kUnderflowExponent = -47;

constexpr int kLargestPlainWhole = 9'999'999;
constexpr int kSignificantDigits = 7;

std::string repeated(int n, char c) {
  return n > 0 ? std::string(static_cast<std::size_t>(n), c) : std::string();
}

void check_code(const char* service, int code) {
  if (code < 0 || code > 255) {
    throw RuntimeError(std::string(service) + ": no character " + std::to_string(code));
  }
}

// A positive finite value with 7 significant digits, as printf's %.7g lays it out (and so the
// general format of std::to_chars), with E for the exponent: the point only where digits
// follow it, no trailing zeros, an exponent from 10^7 up or below 10^-4. The digits and the
// exponent come from %e, which rounds correctly; the rest is laid out here, so that the
// locale's decimal point never shows.
std::string significant_layout(float magnitude) {
  char buffer[48] = {};
  std::snprintf(buffer, sizeof buffer, "%.*e", kSignificantDigits - 1,
                static_cast<double>(magnitude));
  std::string digits;
  const char* p = buffer;
  for (; *p != '\0' && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digits += *p;
  }
  const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int count = static_cast<int>(digits.size());

  std::string text;
  if (exponent < -4 || exponent >= kSignificantDigits) {
    text = digits.substr(0, 1);
    if (count > 1) text += "." + digits.substr(1);
    const int shown = exponent < 0 ? -exponent : exponent;
    text += exponent < 0 ? "E-" : "E+";
    if (shown < 10) text += '0';
    text += std::to_string(shown);
  } else if (exponent < 0) {
    text = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else if (count > exponent + 1) {
    const auto whole = static_cast<std::size_t>(exponent + 1);
    text = digits.substr(0, whole) + "." + digits.substr(whole);
  } else {
    text = digits + std::string(static_cast<std::size_t>(exponent + 1 - count), '0');
  }
  return text;
}

}  // namespace

float FLOOR(float value) {
  return std::floor(value);
}

std::int16_t NEAREST_INTEGER(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 32767.0f) return 32767;
  if (value <= -32768.0f) return -32768;
  const double v = value;
  const double below = std::floor(v);
  const double rest = v - below;  // exact: a float in this range has few enough bits
  double nearest = below;
  if (rest > 0.5) {
    nearest = below + 1;
  } else if (rest == 0.5 && std::fmod(below, 2.0) != 0) {
    nearest = below + 1;
  }
  return static_cast<std::int16_t>(nearest);
}

// The digits are gathered as 0.DIGITS x 10^exponent with leading zeros dropped, so a text of a
// million digits costs one pass and a short conversion.
float TEXT_VALUE(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }

  std::string digits;
  bool dropped_nonzero = false;
  long long exponent = 0;
  auto take = [&](char c) {
    if (digits.size() < kKeptDigits) {
      digits += c;
    } else if (c != '0') {
      dropped_nonzero = true;
    }
  };
  auto is_digit = [&](std::size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
  };

  for (; is_digit(i); ++i) {
    if (digits.empty() && text[i] == '0') continue;
    take(text[i]);
    ++exponent;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; is_digit(i); ++i) {
      if (digits.empty() && text[i] == '0') {
        --exponent;
        continue;
      }
      take(text[i]);
    }
  }

  if (digits.empty()) return 0.0f;
  const float sign = negative ? -1.0f : 1.0f;
  if (exponent > kOverflowExponent) return sign * FLT_MAX;
  if (exponent < kUnderflowExponent) return 0.0f;
  if (dropped_nonzero) digits += '1';

  // DIGITS x 10^(exponent - count): no decimal point, so the locale cannot change the reading.
  // strtof rounds correctly at any length; out of range it gives infinity or 0 (a value that is
  // merely subnormal is kept).
  const long long scale = exponent - static_cast<long long>(digits.size());
  const std::string scientific = digits + "e" + std::to_string(scale);
  const float magnitude = std::strtof(scientific.c_str(), nullptr);
  if (std::isinf(magnitude)) return sign * FLT_MAX;
  return sign * magnitude;
}

std::string NUMBER_TEXT(int value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

std::string number_layout(float value) {
  if (std::isnan(value)) return " NaN ";
  const bool negative = value < 0;
  std::string text = negative ? "-" : " ";
  const float magnitude = std::fabs(value);
  if (std::isinf(magnitude)) return text + "Inf ";

  if (magnitude <= kLargestPlainWhole && magnitude == std::floor(magnitude)) {
    text += std::to_string(static_cast<int>(magnitude));
  } else {
    text += significant_layout(magnitude);
  }
  return text + " ";
}

std::string BLANKS(int n) {
  return repeated(n, ' ');
}

std::string REPEAT_CHAR(int n, int code) {
  check_code("REPEAT_CHAR", code);
  return repeated(n, static_cast<char>(code));
}

std::string CHAR_OF_CODE(int code) {
  check_code("CHAR_OF_CODE", code);
  return std::string(1, static_cast<char>(code));
}

std::string LEFT_PART(std::string_view text, int n) {
  if (n <= 0) return {};
  return std::string(text.substr(0, static_cast<std::size_t>(n)));
}

int TEXT_LENGTH(std::string_view text) {
  return static_cast<int>(text.size());
}

}  // namespace zan
