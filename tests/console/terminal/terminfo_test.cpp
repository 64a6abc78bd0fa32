// The terminfo doorway's expansion of parameterised capabilities, against libtinfo's own tparm
// and tputs for the same capability and numbers, over the terminal types the console meets.
#include "terminfo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "capability.h"
#include "support/libtinfo.h"
#include "support/recorded_terminals.h"

namespace {

using zan::test::by_libtinfo;

// Loads terminal type `type` from this machine's terminfo database; false where it has none.
bool load_from_database(const char* type) {
  const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devnull < 0) return false;
  bool loaded = true;
  try {
    zan::detail::terminfo::load(type, devnull);
  } catch (const std::exception&) {
    loaded = false;
  }
  ::close(devnull);
  return loaded;
}

TEST(Terminfo, ExpandsEveryParameterisedCapabilityAsLibtinfoDoes) {
  // None: padding ($<5> on vt100) is dropped as tputs drops it.
  const char* const none[] = {"sgr0",  "rev",   "civis", "cnorm", "clear", "ed",  "el",
                              "smacs", "rmacs", "enacs", "smkx",  "rmkx",  "ind", "ri"};
  // One and two numbers: the console's moves, region, erase, scroll and repeat counts.
  const char* const two[] = {"cup", "csr"};
  const char* const one[] = {"ech", "indn", "rin", "setaf", "setab", "cub", "cuf", "cuu", "cud"};
  const int numbers[][2] = {{0, 0}, {1, 2}, {9, 10}, {23, 79}, {24, 99}, {99, 100}};
  int compared = 0;
  for (const char* type : zan::test::kRecordedTerminals) {
    SCOPED_TRACE(type);
    if (!load_from_database(type)) continue;  // not on this machine
    for (const char* name : none) {
      SCOPED_TRACE(name);
      const std::string cap = zan::detail::terminfo::string(name);
      if (cap.empty()) continue;
      std::string ours;
      zan::detail::terminfo::put(ours, cap);
      EXPECT_EQ(ours, by_libtinfo(cap, 0, 0));
      ++compared;
    }
    if (const std::string rep = zan::detail::terminfo::string("rep"); !rep.empty()) {
      std::string ours;
      zan::detail::terminfo::put(ours, rep, 'x', 79);
      EXPECT_EQ(ours, by_libtinfo(rep, 'x', 79));
    }
    for (const auto& n : numbers) {
      SCOPED_TRACE(std::to_string(n[0]) + "," + std::to_string(n[1]));
      for (const char* name : two) {
        SCOPED_TRACE(name);
        const std::string cap = zan::detail::terminfo::string(name);
        if (cap.empty()) continue;
        std::string ours;
        zan::detail::terminfo::put(ours, cap, n[0], n[1]);
        EXPECT_EQ(ours, by_libtinfo(cap, n[0], n[1]));
        ++compared;
      }
      for (const char* name : one) {
        SCOPED_TRACE(name);
        const std::string cap = zan::detail::terminfo::string(name);
        if (cap.empty()) continue;
        std::string ours;
        zan::detail::terminfo::put(ours, cap, n[1]);
        EXPECT_EQ(ours, by_libtinfo(cap, n[1], 0));
        ++compared;
      }
    }
  }
  if (compared == 0) GTEST_SKIP() << "none of the terminal types is in this machine's terminfo";
}

// A type of the xterm family that the database lacks gets the built-in xterm description, less
// `rep` and `bce`, which a terminal that only calls itself xterm may not have; any other
// unknown type is refused, with a type to try. (The names are made up, so that no machine has
// them.)
TEST(Terminfo, AnUnknownTypeOfTheXtermFamilyGetsTheBuiltInXtermDescription) {
  struct Case {
    const char* type;
    bool guessed;
  };
  const Case cases[] = {
      {"xterm-zan-test", true},   {"xterm-kitty-zan-test", true}, {"alacritty-zan-test", true},
      {"foot-zan-test", true},    {"kitty-zan-test", true},       {"wezterm-zan-test", true},
      {"ghostty-zan-test", true}, {"vt-zan-test", false},         {"screen-zan-test", false},
      {"zan-xterm-test", false},
  };
  const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(devnull, 0);
  namespace terminfo = zan::detail::terminfo;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    if (!c.guessed) {
      try {
        terminfo::load(c.type, devnull);
        ADD_FAILURE() << "loaded";
      } catch (const std::exception& e) {
        EXPECT_TRUE(std::string(e.what()).ends_with("; try TERM=xterm-256color")) << e.what();
      }
      continue;
    }
    ASSERT_NO_THROW(terminfo::load(c.type, devnull));
    EXPECT_EQ(terminfo::guessed_type(), c.type);
    EXPECT_EQ(terminfo::string("rep"), "");
    EXPECT_FALSE(terminfo::flag("bce"));
    const zan::detail::TerminalDescription described = terminfo::describe();
    EXPECT_EQ(described.string("rep"), "");
    EXPECT_FALSE(described.flag("bce"));
    EXPECT_EQ(described.string("cup"), terminfo::string("cup"));
    EXPECT_TRUE(terminfo::flag("am"));
    EXPECT_TRUE(terminfo::flag("xenl"));
    EXPECT_EQ(terminfo::number("colors"), 256);
    EXPECT_EQ(terminfo::string("smkx"), "\x1b[?1h\x1b=");
    // Bracketed paste, which every one of the family has (one without it ignores the mode).
    EXPECT_EQ(terminfo::string("BE"), "\x1b[?2004h");
    EXPECT_EQ(terminfo::string("BD"), "\x1b[?2004l");
    EXPECT_EQ(described.string("BE"), "\x1b[?2004h");
    const std::vector<std::string> keys = terminfo::function_keys();
    ASSERT_EQ(keys.size(), 64u);
    EXPECT_EQ(keys[1], "\x1bOP");
    EXPECT_EQ(keys[10], "\x1b[21~");
    std::string out;
    terminfo::put(out, terminfo::string("cup"), 4, 9);
    terminfo::put(out, terminfo::string("setaf"), 1);
    terminfo::put(out, terminfo::string("setab"), 12);
    terminfo::put(out, terminfo::string("sgr0"));
    EXPECT_EQ(out, "\x1b[5;10H\x1b[31m\x1b[104m\x1b(B\x1b[m");
  }
  // A type the database has is read from it again.
  try {
    terminfo::load("xterm-256color", devnull);
    EXPECT_EQ(terminfo::guessed_type(), "");
    EXPECT_TRUE(terminfo::flag("bce"));
  } catch (const std::exception&) {
    // not in this machine's terminfo: the built-in description stands in for it too
    EXPECT_EQ(terminfo::guessed_type(), "xterm-256color");
  }
  ::close(devnull);
}

// The descriptions the engine's and the decoder's tests run on, recorded from Debian 12's
// database, are what this machine's terminfo loads: every capability the entry has, alike.
TEST(Terminfo, TheRecordedDescriptionsAreTheDatabasesOwn) {
  int compared = 0;
  for (const char* type : zan::test::kRecordedTerminals) {
    SCOPED_TRACE(type);
    if (!load_from_database(type)) continue;  // not on this machine
    const auto recorded = zan::test::recorded_terminal(type);
    ASSERT_TRUE(recorded);
    const zan::detail::TerminalDescription loaded = zan::detail::terminfo::describe();
    for (const auto& [name, value] : loaded.strings) {
      SCOPED_TRACE(name);
      EXPECT_EQ(recorded->string(name), value);
    }
    for (const auto& [name, value] : loaded.numbers) {
      SCOPED_TRACE(name);
      EXPECT_EQ(recorded->number(name), value);
    }
    for (const std::string& name : loaded.flags) EXPECT_TRUE(recorded->flag(name)) << name;
    ++compared;
  }
  if (compared == 0) GTEST_SKIP() << "none of the recorded types is in this machine's terminfo";
}

}  // namespace
