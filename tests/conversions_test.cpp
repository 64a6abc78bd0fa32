// Number and text conversions: TEXT_VALUE, the number layout, rounding and the text makers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "test_hooks.h"
#include "zan/runtime.h"

namespace {

// Checks the conversions between numbers and text by exact comparison, with no tolerance. The
// fixture resets the run-time before each test, so no test depends on what an earlier one left
// behind. The larger tests walk a table of inputs and expected results, and a scoped trace names
// the failing row. One test also draws on the screen, to show that printing a number uses the same
// layout that the table test checks as plain text.
class ConversionsTest : public ::testing::Test {
 protected:
  void SetUp() override { zan::reset_for_test(); }
};

struct ValueCase {
  std::string text;
  float value;
};

TEST_F(ConversionsTest, TextValueTakesTheNumberTheTextBeginsWith) {
  // About 1E60, far above FLT_MAX (about 3.4E38), so these rows show that too large a number
  // becomes the largest finite float of its sign, not infinity.
  const std::string sixty_nines(60, '9');
  const ValueCase cases[] = {
      {"", 0.0f},
      {"abc", 0.0f},
      {"49.9", 49.9f},
      {"-0.5", -0.5f},
      {"  12", 12.0f},
      {"+100", 100.0f},
      {".5", 0.5f},
      {"-.25", -0.25f},
      {"5.", 5.0f},
      {"1e9", 1.0f},
      {"12abc", 12.0f},
      {"1,000", 1.0f},
      {"3.5.7", 3.5f},
      {"007", 7.0f},
      {"0.1", 0.1f},
      {"- 5", 0.0f},
      {"\t5", 0.0f},  // only code 32 is skipped
      {".", 0.0f},
      {"-", 0.0f},
      {"-0", 0.0f},
      {"16777217", 16777216.0f},  // halfway between two floats: to the even one
      {sixty_nines, FLT_MAX},
      {"-" + sixty_nines, -FLT_MAX},
      {"340282356779733661637539395458142568447", FLT_MAX},  // just under the overflow point
      {"4" + std::string(38, '0'), FLT_MAX},
      {"-1" + std::string(39, '0') + ".5", -FLT_MAX},
      {"0." + std::string(60, '0') + "1", 0.0f},
  };
  for (const auto& c : cases) {
    // The quotes make an empty text or leading blanks visible in a failure message.
    SCOPED_TRACE("\"" + c.text + "\"");
    const float value = zan::TEXT_VALUE(c.text);
    EXPECT_EQ(value, c.value);
    // -0.0f == 0.0f is true, so the comparison above cannot tell them apart. The sign bit is
    // tested separately: "-0" and "-" must give plain zero.
    EXPECT_FALSE(std::signbit(value) && value == 0.0f);
  }
}

TEST_F(ConversionsTest, TextValueRoundsCorrectlyPastTheDigitsItKeeps) {
  // Just above the halfway point between 16777216 and 16777218: the deciding digit lies far
  // beyond the first hundred.
  const std::string above_half = "16777217." + std::string(200, '0') + "1";
  // From 16777216 on, floats lie 2 apart, so 16777217 alone is a tie and goes to the even
  // 16777216. The final 1 breaks the tie upwards; a conversion that dropped it would return
  // 16777216.
  EXPECT_EQ(zan::TEXT_VALUE(above_half), 16777218.0f);
  const std::string long_fraction = "0." + std::string(300, '3');
  EXPECT_EQ(zan::TEXT_VALUE(long_fraction), 1.0f / 3.0f);
}

TEST_F(ConversionsTest, TextValueOfAMegabyteOfDigitsStaysFinite) {
  const std::size_t megabyte = 1 << 20;
  EXPECT_EQ(zan::TEXT_VALUE("1" + std::string(megabyte, '0')), FLT_MAX);
  EXPECT_EQ(zan::TEXT_VALUE("-" + std::string(megabyte, '7')), -FLT_MAX);
  // Leading zeros must not use up the digits that are kept: 42.5 still has to come out after a
  // million of them.
  EXPECT_EQ(zan::TEXT_VALUE(std::string(megabyte, '0') + "42.5"), 42.5f);
  EXPECT_EQ(zan::TEXT_VALUE("0." + std::string(megabyte, '0') + "9"), 0.0f);
  EXPECT_EQ(zan::TEXT_VALUE("3." + std::string(megabyte, '0') + "9"), 3.0f);
}

struct LayoutCase {
  float value;
  const char* text;
};

// A layout is a sign column (blank or minus), at most seven significant digits and a closing
// blank. The rows bracket both switches to an exponent: 9999999 is plain and 10000000 is not,
// 0.0001 is plain and 0.00001 is not.
TEST_F(ConversionsTest, NumberLayout) {
  const LayoutCase cases[] = {
      {500.0f, " 500 "},
      {-3.0f, "-3 "},
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {7.0f, " 7 "},
      {9999999.0f, " 9999999 "},
      {-9999999.0f, "-9999999 "},
      {10000000.0f, " 1E+07 "},
      {12345678.0f, " 1.234568E+07 "},
      {2.7f, " 2.7 "},
      {0.5f, " 0.5 "},
      {-0.25f, "-0.25 "},
      {1.0f / 3.0f, " 0.3333333 "},
      {-12345.5f, "-12345.5 "},
      {0.0001f, " 0.0001 "},
      {0.00001f, " 1E-05 "},
      {FLT_MAX, " 3.402823E+38 "},
      {std::numeric_limits<float>::quiet_NaN(), " NaN "},
      {std::numeric_limits<float>::infinity(), " Inf "},
      {-std::numeric_limits<float>::infinity(), "-Inf "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(zan::number_layout(c.value), c.text);
  }
}

TEST_F(ConversionsTest, PrintNumberPrintsTheLayoutThenEndsTheLine) {
  zan::MOVE_CURSOR(13, 1);
  zan::PRINT_TEXT("CREDIT:", zan::LineEnd::Stay);
  zan::PRINT_NUMBER(1000.0f, zan::LineEnd::End);
  // "CREDIT:" takes 7 columns and " 1000 " takes 6, so 67 blanks fill the row of 80.
  EXPECT_EQ(zan::screen().row_text(13), "CREDIT: 1000 " + std::string(67, ' '));
  EXPECT_EQ(zan::screen().cursor_row(), 14);
  EXPECT_EQ(zan::screen().cursor_col(), 1);
}

// Unlike the number layout, this text keeps the sign column but has no closing blank.
TEST_F(ConversionsTest, NumberText) {
  EXPECT_EQ(zan::NUMBER_TEXT(7), " 7");
  EXPECT_EQ(zan::NUMBER_TEXT(0), " 0");
  EXPECT_EQ(zan::NUMBER_TEXT(-3), "-3");
  EXPECT_EQ(zan::NUMBER_TEXT(32767), " 32767");
}

// Negative fractions tell rounding down from cutting off: -2.1 gives -3, not -2. The row 16777216
// shows that the result is not held to 16 bits.
TEST_F(ConversionsTest, FloorGoesDown) {
  const std::pair<float, float> cases[] = {
      {2.9f, 2.0f}, {-0.5f, -1.0f}, {3.0f, 3.0f},   {-4.0f, -4.0f},
      {0.0f, 0.0f}, {-2.1f, -3.0f}, {49.9f, 49.0f}, {16777216.0f, 16777216.0f},
  };
  for (const auto& [value, floor] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(zan::FLOOR(value), floor);
  }
}

// -32768.6 would round to -32769, so it is held at -32768. Infinities go to the limit of their
// sign, and NaN, which has no nearest integer, gives 0.
TEST_F(ConversionsTest, NearestIntegerTakesHalvesToEvenAndClampsTo16Bits) {
  const std::pair<float, int> cases[] = {
      {2.5f, 2},
      {3.5f, 4},
      {-2.5f, -2},
      {-3.5f, -4},
      {0.5f, 0},
      {1.5f, 2},
      {2.4f, 2},
      {2.6f, 3},
      {-0.4f, 0},
      {-1.6f, -2},
      {7.0f, 7},
      {32767.4f, 32767},
      {40000.0f, 32767},
      {-40000.0f, -32768},
      {-32768.6f, -32768},
      {32766.5f, 32766},
      {std::numeric_limits<float>::infinity(), 32767},
      {-std::numeric_limits<float>::infinity(), -32768},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& [value, nearest] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(zan::NEAREST_INTEGER(value), nearest);
  }
}

TEST_F(ConversionsTest, TextMakers) {
  EXPECT_EQ(zan::BLANKS(3), "   ");
  EXPECT_EQ(zan::BLANKS(0), "");
  EXPECT_EQ(zan::BLANKS(-2), "");
  EXPECT_EQ(zan::REPEAT_CHAR(3, 205), "\xCD\xCD\xCD");
  EXPECT_EQ(zan::REPEAT_CHAR(-1, 65), "");
  // Built with a count because the literal "\0" would compare as an empty text.
  EXPECT_EQ(zan::CHAR_OF_CODE(0), std::string(1, '\0'));
  EXPECT_EQ(zan::CHAR_OF_CODE(255), "\xFF");
  EXPECT_EQ(zan::LEFT_PART("abcdef", 3), "abc");
  EXPECT_EQ(zan::LEFT_PART("abc", 5), "abc");
  EXPECT_EQ(zan::LEFT_PART("abc", -1), "");
  EXPECT_EQ(zan::TEXT_LENGTH(""), 0);
  // The explicit length keeps the zero byte inside the text; it counts as a character and does not
  // end it.
  EXPECT_EQ(zan::TEXT_LENGTH(std::string("a\0b", 3)), 3);
}

TEST_F(ConversionsTest, CodesOutside0To255AreErrors) {
  // Caught by hand so that the message can be checked as well as the type.
  try {
    zan::CHAR_OF_CODE(256);
    ADD_FAILURE() << "no error";
  } catch (const zan::RuntimeError& e) {
    EXPECT_STREQ(e.what(), "CHAR_OF_CODE: no character 256");
  }
  EXPECT_THROW(zan::CHAR_OF_CODE(-1), zan::RuntimeError);
  // The count is valid, so the code alone causes the error. Cut to a byte, 300 would pass as 44.
  EXPECT_THROW(zan::REPEAT_CHAR(2, 300), zan::RuntimeError);
}

}  // namespace
