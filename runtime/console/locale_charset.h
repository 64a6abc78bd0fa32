// What the locale says of the terminal's character set: UTF-8 or not, which code page 437
// glyphs a set of its own shows as themselves, and whether its language is one whose terminals
// may draw the ambiguous-width glyphs two cells wide.
#pragma once

#include <string>

#include "terminal_output.h"

namespace zan::detail {

struct LocaleCharset {
  bool utf8 = false;
  // Chinese, Japanese or Korean: the box, block and suit glyphs (of East Asian ambiguous width)
  // may take two cells there.
  bool east_asian = false;
  // Outside UTF-8, the byte of the set for each code whose glyph it has as one byte.
  Charset charset{};
};

// The locale `name` as LC_CTYPE takes it ("" for the one the environment names); a locale that
// cannot be made is the C locale, ASCII.
LocaleCharset locale_charset(const char* name);

// The name of the LC_CTYPE locale that "" stands for: LC_ALL, LC_CTYPE or LANG, the first set.
std::string environment_ctype_locale();

// Whether the locale of this name is of Chinese, Japanese or Korean ("ja_JP.UTF-8", "zh_TW",
// "ko"; not "kok_IN").
bool east_asian_locale(const std::string& name);

}  // namespace zan::detail
