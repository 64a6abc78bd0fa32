// The terminal's character set as the locale names it: the glyphs of code page 437 that a set
// of one byte per character shows as themselves, and the languages whose terminals may draw the
// ambiguous-width glyphs two cells wide.
#include "locale_charset.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/each_row.h"
#include "support/locales.h"

namespace {

using zan::detail::LocaleCharset;
using zan::test::ScopedEnv;

TEST(LocaleCharset, TakesTheGlyphsTheSetHasAsOneByte) {
  struct Row {
    const char* source;   // localedef's input; empty for a locale every machine has
    const char* charmap;  // or the whole name of that locale
    bool utf8;
    std::vector<std::pair<int, int>> bytes;  // code, the set's byte for it (0: none)
  };
  const Row rows[] = {
      {"en_US",
       "ISO-8859-1",
       false,
       {{0x82, 0xE9},  // é
        {0x9C, 0xA3},  // £
        {0x15, 0xA7},  // §, one of the PC's pictures below 32
        {0xE1, 0xDF},  // ß
        {0xF8, 0xB0},  // °
        {0xAB, 0xBD},  // ½
        {0xFF, 0xA0},  // the no-break space
        {'A', 'A'},
        {0xC4, 0},  // ─: no line in Latin-1
        {0x03, 0},  // ♥
        {0x7F, 0}}},
      {"en_US", "ISO-8859-15", false, {{0x82, 0xE9}, {0xAB, 0}}},  // ½ gave its place to œ
      {"ru_RU", "KOI8-R", false, {{0xCD, 0xA0}, {0xC4, 0x80}, {0x82, 0}}},
      // Two bytes per character there, and two cells: none is taken.
      {"ja_JP", "EUC-JP", false, {{0xC4, 0}, {0x82, 0}, {'A', 'A'}}},
      {"", "C", false, {{0x82, 0}, {'z', 'z'}}},
      {"", "xx_NOWHERE.NONE", false, {{0x82, 0}, {'z', 'z'}}},  // no such locale: as C
      {"", "C.UTF-8", true, {}},
  };
  zan::test::each_locale(rows, [](const Row& row, const std::string& name) {
    const LocaleCharset locale =
        zan::test::opening_locale([&] { return zan::detail::locale_charset(name.c_str()); });
    EXPECT_EQ(locale.utf8, row.utf8);
    for (const auto& [code, byte] : row.bytes) {
      EXPECT_EQ(locale.charset[static_cast<std::size_t>(code)], byte) << "code " << code;
    }
  });
}

TEST(LocaleCharset, EastAsianLanguagesAreKnownByTheLocalesName) {
  struct Row {
    const char* name;
    bool east_asian;
  };
  const Row rows[] = {
      {"ja_JP.UTF-8", true}, {"zh_TW.Big5", true}, {"ko_KR.EUC-KR", true}, {"zh_CN", true},
      {"ja", true},          {"zh@hans", true},    {"kok_IN", false},      {"en_US.UTF-8", false},
      {"C.UTF-8", false},    {"", false},          {"jam", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(zan::detail::east_asian_locale(row.name), row.east_asian);
  }
}

// As setlocale reads the environment for LC_CTYPE: LC_ALL first, then LC_CTYPE, then LANG; an
// empty one counts as unset.
TEST(LocaleCharset, TheEnvironmentsLocaleIsTheOneLcCtypeTakes) {
  struct Row {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    const char* name;
  };
  const Row rows[] = {
      {nullptr, nullptr, "ja_JP.UTF-8", "ja_JP.UTF-8"},
      {nullptr, "en_US.UTF-8", "ja_JP.UTF-8", "en_US.UTF-8"},
      {"ko_KR.UTF-8", "en_US.UTF-8", "C", "ko_KR.UTF-8"},
      {"", "zh_CN.UTF-8", "C", "zh_CN.UTF-8"},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScopedEnv lc_all("LC_ALL", row.lc_all);
    const ScopedEnv lc_ctype("LC_CTYPE", row.lc_ctype);
    const ScopedEnv lang("LANG", row.lang);
    EXPECT_EQ(zan::detail::environment_ctype_locale(), row.name);
  }
}

}  // namespace
