// The number layout for every float bit pattern, NaN, infinities and subnormals included: a
// blank or a minus sign first, exactly one blank last, nothing but a number between, and that
// number within half a unit of the seventh significant digit of the value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "zan/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, data, size < sizeof bits ? size : sizeof bits);
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof value);

  const std::string text = zan::number_layout(value);
  const char* shown = text.c_str();
  FUZZ_CHECK(text.size() >= 3 && text.size() <= 15, "bits %08x: \"%s\"", bits, shown);
  FUZZ_CHECK(text.front() == ' ' || text.front() == '-', "bits %08x: \"%s\"", bits, shown);
  FUZZ_CHECK(text.back() == ' ' && text[text.size() - 2] != ' ', "bits %08x: \"%s\"", bits, shown);
  const std::string body = text.substr(1, text.size() - 2);
  FUZZ_CHECK(body.find(' ') == std::string::npos, "bits %08x: \"%s\"", bits, shown);

  if (std::isnan(value)) {
    FUZZ_CHECK(text == " NaN ", "bits %08x: \"%s\"", bits, shown);
    return 0;
  }
  FUZZ_CHECK((text.front() == '-') == (value < 0.0f), "bits %08x: \"%s\"", bits, shown);
  if (std::isinf(value)) {
    FUZZ_CHECK(body == "Inf", "bits %08x: \"%s\"", bits, shown);
    return 0;
  }

  FUZZ_CHECK(body.find_first_not_of("0123456789.E+-") == std::string::npos, "bits %08x: \"%s\"",
             bits, shown);
  FUZZ_CHECK(std::isdigit(static_cast<unsigned char>(body.front())), "bits %08x: \"%s\"", bits,
             shown);
  char* end = nullptr;
  const double read_back = std::strtod(body.c_str(), &end);
  FUZZ_CHECK(end == body.c_str() + body.size(), "bits %08x: \"%s\"", bits, shown);
  const double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude <= 9'999'999.0 && magnitude == std::floor(magnitude)) {
    FUZZ_CHECK(body.find_first_not_of("0123456789") == std::string::npos && read_back == magnitude,
               "bits %08x: \"%s\"", bits, shown);
    return 0;
  }
  // Seven significant digits: within half a unit of the seventh of them (and a hair for the
  // double arithmetic of this check).
  FUZZ_CHECK(std::fabs(read_back - magnitude) <= magnitude * 5.0000001e-7, "bits %08x: \"%s\"",
             bits, shown);
  std::size_t significant = 0;
  bool leading = true;
  for (char c : body) {
    if (c == 'E') break;
    if (c < '0' || c > '9') continue;
    if (leading && c == '0') continue;
    leading = false;
    ++significant;
  }
  FUZZ_CHECK(significant >= 1 && significant <= 7, "bits %08x: \"%s\"", bits, shown);
  return 0;
}
