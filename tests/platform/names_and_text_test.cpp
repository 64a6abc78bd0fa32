// The platform's part of the binding's search (a file in a directory, the search list, the home
// directory) and of text in a locale's character set, each as the contract's headers say.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "character_set.h"
#include "search_path.h"
#include "support/locales.h"

namespace {

using zan::detail::CharacterSet;
using Env = zan::test::ScopedEnv;

TEST(SearchPath, NamesAFileInADirectoryWithOneSeparator) {
  EXPECT_EQ(zan::detail::path_in("/usr/games", "zanlib.exe"), "/usr/games/zanlib.exe");
  EXPECT_EQ(zan::detail::path_in("/usr/games/", "zanlib.exe"), "/usr/games/zanlib.exe");
  EXPECT_EQ(zan::detail::path_in("bin", "zanlib.exe"), "bin/zanlib.exe");
  EXPECT_TRUE(zan::detail::is_absolute_path("/usr"));
  EXPECT_FALSE(zan::detail::is_absolute_path("bin"));
  EXPECT_FALSE(zan::detail::is_absolute_path(""));
}

TEST(SearchPath, TakesTheListsDirectoriesInOrderWithoutItsEmptyEntries) {
  struct Case {
    const char* path;
    std::vector<std::string> dirs;
  };
  const Case cases[] = {
      {"/usr/bin:/bin", {"/usr/bin", "/bin"}},
      {":bin::/opt/zan/:", {"bin", "/opt/zan/"}},
      {"", {}},
      {nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path != nullptr ? c.path : "(no PATH)");
    const Env path("PATH", c.path);
    EXPECT_EQ(zan::detail::search_path_directories(), c.dirs);
  }
}

TEST(SearchPath, ALeadingTildeIsTheHomeDirectory) {
  {
    const Env home("HOME", "/home/ann");
    EXPECT_EQ(zan::detail::expand_home("~"), "/home/ann");
    EXPECT_EQ(zan::detail::expand_home("~/games"), "/home/ann/games");
    EXPECT_EQ(zan::detail::expand_home("~bob/games"), "~bob/games");
    EXPECT_EQ(zan::detail::expand_home("games/~"), "games/~");
  }
  const Env no_home("HOME", nullptr);
  EXPECT_EQ(zan::detail::expand_home("~/games"), "~/games");
}

TEST(CharacterSet, UTF8AndTheCLocalesOneByteSet) {
  const CharacterSet utf8("C.UTF-8");
  ASSERT_TRUE(utf8.available());
  EXPECT_TRUE(utf8.utf8());

  for (const char* name : {"C", "xx_NOWHERE.NONE"}) {  // no such locale: as C
    SCOPED_TRACE(name);
    const CharacterSet ascii(name);
    ASSERT_TRUE(ascii.available());
    EXPECT_FALSE(ascii.utf8());
    EXPECT_EQ(ascii.single_byte(U'A'), 'A');
    EXPECT_EQ(ascii.single_byte(U'\u00e9'), -1);  // é has no byte in ASCII
    std::mbstate_t state{};
    char32_t unicode = 0;
    EXPECT_EQ(ascii.decode('z', state, unicode), CharacterSet::Decoded::character);
    EXPECT_EQ(unicode, U'z');
  }
}

// A character of two bytes is pending after its first; a byte that begins none is invalid.
TEST(CharacterSet, DecodesACharacterOfTwoBytesOneByteAtATime) {
  const CharacterSet utf8("C.UTF-8");
  std::mbstate_t state{};
  char32_t unicode = 0;
  EXPECT_EQ(utf8.decode('\xc3', state, unicode), CharacterSet::Decoded::pending);
  EXPECT_EQ(utf8.decode('\xa9', state, unicode), CharacterSet::Decoded::character);
  EXPECT_EQ(unicode, U'\u00e9');
  state = std::mbstate_t{};
  EXPECT_EQ(utf8.decode('\xff', state, unicode), CharacterSet::Decoded::invalid);
}

}  // namespace
