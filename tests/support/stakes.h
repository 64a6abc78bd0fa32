// Lines typed at the card table's stake question, with how the question takes each: the lines a
// player means and the ones a player should not type (numbers beyond any range, signs,
// exponents, points, tabs, a line that fills the row). The stake dialogue's tests share it.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace zan::test {

inline const std::string kUnaffordable = "'You can't afford it!'";
inline const std::string kMaximumStake = "'Maximum stake, 250.'";
inline const std::string kMinimumStake = "'Minimum stake, 50.'";

// Player 10 and king (0), Banker 9 and 10 (9, stands): whatever the stake, it is lost.
constexpr std::initializer_list<int> kLosingDeal = {10, 13, 20, 35, 36, 30};

struct StakeLine {
  const char* what;
  float credit;
  std::string line;
  const char* refusal;     // the message of a refused stake, or null
  bool refusal_ends_line;  // the cursor waits on row 24 during the refusal, not after the text
  float stake;             // the stake taken, 0 when the call ends with the thanks
};

inline std::vector<StakeLine> stake_lines() {
  const char* const unaffordable = kUnaffordable.c_str();
  const char* const maximum = kMaximumStake.c_str();
  const char* const minimum = kMinimumStake.c_str();
  const std::string beyond_float = "340282356779733661637539395458142568448";
  return {
      {"300 above a credit of 100", 100, "300", unaffordable, true, 0},
      {"300 within a credit of 1000", 1000, "300", maximum, false, 0},
      {"251", 1000, "251", maximum, false, 0},
      {"49.9", 1000, "49.9", minimum, false, 0},
      {"-5", 1000, "-5", minimum, false, 0},
      {"a number beyond the float range", 1000, "1" + std::string(59, '0'), unaffordable, true, 0},
      {"60 digits", 1000, std::string(60, '7'), unaffordable, true, 0},
      {"60 digits, negative", 1000, "-" + std::string(60, '7'), minimum, false, 0},
      {"just beyond the largest float", 1000, beyond_float, unaffordable, true, 0},
      {"just beyond the largest float, negative", 1000, "-" + beyond_float, minimum, false, 0},
      {"an exponent is not read", 1000, "1e9", minimum, false, 0},
      // The prompt ends at column 31: typing stops at column 80, 49 characters in.
      {"nines that fill the row", 1000, std::string(120, '9'), unaffordable, true, 0},
      {"250.9 taken as 250", 1000, "250.9", nullptr, false, 250},
      {"the whole credit", 100, "100", nullptr, false, 100},
      {"a number and words", 1000, "75 please", nullptr, false, 75},
      {"a leading blank", 1000, " 250", nullptr, false, 250},
      {"a plus sign", 1000, "+100", nullptr, false, 100},
      {"a tab after the number", 1000, "100\t", nullptr, false, 100},
      {"a stake and blanks that fill the row", 1000, "60" + std::string(100, ' ') + "9", nullptr,
       false, 60},
      {"0.7 is nothing", 1000, "0.7", nullptr, false, 0},
      {"a point first", 1000, ".5", nullptr, false, 0},
      {"minus zero", 1000, "-0", nullptr, false, 0},
      {"an empty line", 1000, "", nullptr, false, 0},
      {"a word", 1000, "fifty", nullptr, false, 0},
      {"a tab first is no number", 1000, "\t100", nullptr, false, 0},
      {"a tab alone", 1000, "\t", nullptr, false, 0},
      {"hexadecimal", 1000, "0x100", nullptr, false, 0},
      {"NaN", 1000, "NaN", nullptr, false, 0},
      {"infinity", 1000, "-Inf", nullptr, false, 0},
  };
}

}  // namespace zan::test
