// The fixed xterm-256color description of the browser build against ncurses' own: the same
// strings, flags and numbers; and the console's own expansion of parameterised strings against
// tparm's.
#include "xterm_caps.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "capability.h"
#include "support/libtinfo.h"
#include "terminfo.h"

namespace {

namespace terminfo = zan::detail::terminfo;
namespace xterm = zan::detail::xterm;

class XtermCapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(devnull, 0);
    try {
      terminfo::load("xterm-256color", devnull);
    } catch (const std::exception& e) {
      ::close(devnull);
      GTEST_SKIP() << "no xterm-256color in this terminfo database: " << e.what();
    }
    ::close(devnull);
  }

  static std::string ours(const std::string& capability, int p1 = 0, int p2 = 0) {
    std::string out;
    zan::detail::put_capability(out, capability, p1, p2);
    return out;
  }

  static std::string tparm(const std::string& capability, int p1, int p2) {
    return zan::test::by_libtinfo(capability, p1, p2);
  }
};

// Every capability the output engine and the key decoder ask for.
std::vector<std::string> asked_for() {
  std::vector<std::string> names = {
      "cup",   "csr",   "ind",   "ri",    "indn",  "rin",   "sgr0",  "setaf", "setab", "rev",
      "civis", "cnorm", "clear", "ed",    "el",    "ech",   "smacs", "rmacs", "acsc",  "smkx",
      "rmkx",  "kent",  "kbs",   "kcuu1", "kcud1", "kcub1", "kcuf1", "khome", "kend",  "kich1",
      "kdch1", "kpp",   "knp",   "kcbt",  "kbeg",  "ka1",   "ka3",   "kb2",   "kc1",   "kc3"};
  // The extended ones: bracketed paste on and off.
  names.insert(names.end(), {"BE", "BD"});
  for (int n = 1; n <= 63; ++n) names.push_back("kf" + std::to_string(n));
  return names;
}

TEST_F(XtermCapsTest, StringsFlagsAndNumbersAreNcursesOwn) {
  for (const std::string& name : asked_for()) {
    SCOPED_TRACE(name);
    const char* fixed = xterm::string(name.c_str());
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(std::string(fixed), terminfo::string(name.c_str()));
  }
  // Ones xterm-256color lacks are missing from the table too.
  for (const char* name : {"kf64", "smso_missing", "hz"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(xterm::string(name), nullptr);
    EXPECT_EQ(terminfo::string(name), "");
  }
  for (const char* name : {"am", "bce", "xenl", "hz", "os", "xhp"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(xterm::flag(name), terminfo::flag(name));
  }
  for (const char* name : {"colors", "pairs_missing"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(xterm::number(name), terminfo::number(name));
  }
}

TEST_F(XtermCapsTest, ParametersExpandAsTparmDoesThem) {
  for (const char* name : {"cup", "csr"}) {
    const std::string capability = xterm::string(name);
    for (int p1 = 0; p1 <= 30; ++p1) {
      for (int p2 = 0; p2 <= 120; p2 += 7) {
        SCOPED_TRACE(std::string(name) + " " + std::to_string(p1) + "," + std::to_string(p2));
        EXPECT_EQ(ours(capability, p1, p2), tparm(capability, p1, p2));
      }
    }
  }
  for (const char* name : {"setaf", "setab", "ech", "indn", "rin"}) {
    const std::string capability = xterm::string(name);
    for (int p1 = 0; p1 <= 255; ++p1) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(p1));
      EXPECT_EQ(ours(capability, p1), tparm(capability, p1, 0));
    }
  }
}

// The interpreter on the forms other terminals' descriptions use, beyond xterm's own.
TEST_F(XtermCapsTest, TheParameterLanguageBeyondXterm) {
  const std::vector<std::string> forms = {
      "\x1b[%i%p2%d;%p1%dH",                         // the parameters swapped
      "\x1b=%p1%' '%+%c%p2%' '%+%c",                 // characters as coordinates
      "%p1%{10}%/%d%p1%{10}%m%d",                    // division and remainder
      "%?%p1%p2%=%tsame%eother%;",                   // equality
      "%?%p1%{3}%>%t>%e%p1%{1}%>%t>1%e<=1%;",        // an else-if chain
      "%?%p1%{0}%=%!%tnonzero%;",                    // negation, no else
      "%p1%{5}%&%d %p1%{8}%|%d %p1%{3}%^%d",         // bitwise
      "%?%p1%p2%A%tboth%;%?%p1%p2%O%teither%;",      // logical
      "%?%p1%{2}%<%t%?%p2%{2}%<%tin%eout%;%eout%;",  // nested conditionals
      "%%%p1%d%%",                                   // a literal percent
  };
  for (const std::string& form : forms) {
    for (int p1 : {0, 1, 2, 3, 4, 7, 12, 99}) {
      for (int p2 : {0, 1, 2, 5, 40}) {
        SCOPED_TRACE(form + " " + std::to_string(p1) + "," + std::to_string(p2));
        EXPECT_EQ(ours(form, p1, p2), tparm(form, p1, p2));
      }
    }
  }
}

}  // namespace

namespace {

// Numbers in the parameter language are 32-bit two's complement: sums, differences, products,
// %i and long constants wrap around; a division or remainder by 0, and of the least number by
// -1, gives what wrapping gives (0 by 0), never a trap. A crafted description (or one from a
// hostile machine) can hold any of these.
TEST(ParameterExpansion, ArithmeticWrapsAsThirtyTwoBitsAndNeverTraps) {
  constexpr int kMax = 2147483647;
  constexpr int kMin = -kMax - 1;
  const struct {
    const char* form;
    int p1;
    int p2;
    const char* expanded;
  } rows[] = {
      // The least number divided by -1, as the crafted cup of the report had it.
      {"\x1b[%{1073741824}%{2}%*%{0}%{1}%-%/%d;%p2%dH", 0, 5, "\x1b[-2147483648;5H"},
      {"%p1%{0}%{1}%-%m%d", kMin, 0, "0"},
      {"%p1%p2%/%d", kMin, -1, "-2147483648"},
      {"%p1%p2%/%d %p1%p2%m%d", 7, 0, "0 0"},
      {"%p1%p2%/%d %p1%p2%m%d", kMin, 0, "0 0"},
      {"%p1%p2%/%d %p1%p2%m%d", -7, 2, "-3 -1"},
      {"%{99999999999}%d", 0, 0, "1215752191"},
      {"%{4294967296}%d", 0, 0, "0"},
      {"%p1%{1}%+%d", kMax, 0, "-2147483648"},
      {"%p1%{1}%-%d", kMin, 0, "2147483647"},
      {"%p1%p1%*%d", 65536, 0, "0"},
      {"%p1%p2%*%d", kMin, -1, "-2147483648"},
      {"%p1%{0}%p1%-%d", kMin, 0, "-2147483648"},
      // %i on the largest numbers, in the common form and in the general one.
      {"\x1b[%i%p1%d;%p2%dH", kMax, kMax, "\x1b[-2147483648;-2147483648H"},
      {"%i%p1%d,%p2%d", kMax, kMin, "-2147483648,-2147483647"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.form);
    std::string out;
    zan::detail::put_capability(out, row.form, row.p1, row.p2);
    EXPECT_EQ(out, row.expanded);
  }
}

}  // namespace
