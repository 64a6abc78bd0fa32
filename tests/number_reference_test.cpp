// The number layouts that are laid out by hand (from printf's %e digits, so that every build,
// the browser's included, has the same code) against the C++ library's own std::to_chars: the
// 7 significant digits of the number layout and zanplay's plain numbers, over many floats. And
// neither reading nor layout follows a locale's decimal comma.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "plain_number.h"
#include "support/locales.h"
#include "zan/runtime.h"

namespace {

std::string reference_layout(float value) {
  const float magnitude = std::fabs(value);
  std::string text = value < 0 ? "-" : " ";
  if (magnitude <= 9'999'999.0f && magnitude == std::floor(magnitude)) {
    return text + std::to_string(static_cast<int>(magnitude)) + " ";
  }
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::general, 7);
  for (const char* p = buffer; p != result.ptr; ++p) text += *p == 'e' ? 'E' : *p;
  return text + " ";
}

std::string reference_plain(float value) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

// Edges (powers of ten and two, halfway digits, the ends of the range) and a fixed sequence of
// random bit patterns.
std::vector<float> samples() {
  std::vector<float> values = {
      1e-45f,     1.17549435e-38f, 1e-5f, 9.999999e-5f, 0.0001f,     0.00012345f,  0.1f,
      0.5f,       0.9999999f,      1.5f,  9.9999995f,   12.5f,       123.456f,     8388607.5f,
      8388608.0f, 9999999.5f,      1e7f,  16777217.0f,  99999995.0f, 1.2345678e9f, 3.4028235e38f};
  std::mt19937 generator(1989);
  for (int i = 0; i < 100'000; ++i) {
    const std::uint32_t bits = generator();
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (std::isfinite(value)) values.push_back(value);
  }
  for (int i = 0; i < 20'000; ++i) {  // the credits and stakes of play: hundredths and wholes
    values.push_back(static_cast<float>(generator() % 2'000'000) / 100.0f);
  }
  return values;
}

TEST(NumberReference, TheLayoutsMatchTheLibrarysOwn) {
  int mismatches = 0;
  for (const float value : samples()) {
    for (const float v : {value, -value}) {
      const std::string layout = zan::number_layout(v);
      const std::string plain = zanplay::plain_number(v);
      if (layout != reference_layout(v) || plain != reference_plain(v)) {
        ADD_FAILURE() << "value " << v << ": layout [" << layout << "] against ["
                      << reference_layout(v) << "], plain [" << plain << "] against ["
                      << reference_plain(v) << "]";
        if (++mismatches == 10) return;
      }
    }
  }
}

TEST(NumberReference, ADecimalCommaLocaleChangesNothing) {
  const auto& dir = zan::test::locale_dir();
  const std::string comma = dir.make("de_DE", "UTF-8");
  if (comma.empty()) GTEST_SKIP() << "localedef cannot make de_DE.UTF-8";
  const char* old_path = std::getenv("LOCPATH");
  const std::string kept_path = old_path != nullptr ? old_path : "";
  ::setenv("LOCPATH", dir.path().c_str(), 1);
  const char* chosen =
      zan::test::opening_locale([&] { return std::setlocale(LC_NUMERIC, comma.c_str()); });
  if (old_path != nullptr) {
    ::setenv("LOCPATH", kept_path.c_str(), 1);
  } else {
    ::unsetenv("LOCPATH");
  }
  ASSERT_NE(chosen, nullptr) << "de_DE.UTF-8 was made but cannot be set";
  ASSERT_EQ(std::localeconv()->decimal_point, std::string(","));
  const float layout_value = 1234.5f;
  const std::string layout = zan::number_layout(layout_value);
  const std::string exponent = zan::number_layout(12345678.0f);
  const std::string plain = zanplay::plain_number(2.25f);
  const float read = zan::TEXT_VALUE("250.75");
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(layout, " 1234.5 ");
  EXPECT_EQ(exponent, " 1.234568E+07 ");
  EXPECT_EQ(plain, "2.25");
  EXPECT_EQ(read, 250.75f);
}

}  // namespace
