// The number and text conversions: TEXT_VALUE, the number layout, rounding and the small
// text makers. All of it is independent of the locale.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <system_error>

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

  const std::string scientific = "0." + digits + "e" + std::to_string(exponent);
  float magnitude = 0.0f;
  const auto [end, error] =
      std::from_chars(scientific.data(), scientific.data() + scientific.size(), magnitude,
                      std::chars_format::scientific);
  static_cast<void>(end);
  if (error == std::errc::result_out_of_range) return exponent > 0 ? sign * FLT_MAX : 0.0f;
  if (error != std::errc() || magnitude == 0.0f) return 0.0f;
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
    char buffer[32] = {};
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                            std::chars_format::general, kSignificantDigits);
    static_cast<void>(error);  // 32 characters always hold 7 digits and an exponent
    for (char* p = buffer; p != end; ++p) text += *p == 'e' ? 'E' : *p;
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
