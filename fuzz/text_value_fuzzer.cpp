// TEXT_VALUE on arbitrary text: never NaN or infinite, and, where the number it begins with is
// short enough to parse directly, exactly the float that strtof gives for that number.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "zan/runtime.h"

namespace {

// Beyond this many characters the reference parse is left out: strtof is exact at any length,
// but a long number is checked by the bounds alone to keep each run fast.
constexpr std::size_t kReferenceLength = 200;

// The number at the start of `text` as TEXT_VALUE reads it: blanks, a sign, digits, a point and
// digits. Empty when it holds no digit.
std::string number_prefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digit = false;
  auto digits = [&] {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      ++i;
      digit = true;
    }
  };
  digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits();
  }
  return digit ? std::string(text.substr(start, i - start)) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const float value = zan::TEXT_VALUE(text);
  FUZZ_CHECK(std::isfinite(value), "TEXT_VALUE gave %g", static_cast<double>(value));

  const std::string prefix = number_prefix(text);
  if (prefix.empty()) {
    FUZZ_CHECK(value == 0.0f, "no number, yet %g", static_cast<double>(value));
    return 0;
  }
  FUZZ_CHECK(!(prefix[0] == '-' && value > 0.0f), "-%s gave %g", prefix.c_str(),
             static_cast<double>(value));
  FUZZ_CHECK(!(prefix[0] != '-' && value < 0.0f), "%s gave %g", prefix.c_str(),
             static_cast<double>(value));
  if (prefix.size() > kReferenceLength) return 0;

  errno = 0;
  float expected = std::strtof(prefix.c_str(), nullptr);
  if (std::isinf(expected)) expected = std::copysign(FLT_MAX, expected);
  FUZZ_CHECK(value == expected, "\"%s\" gave %.9g, strtof %.9g", prefix.c_str(),
             static_cast<double>(value), static_cast<double>(expected));
  return 0;
}
