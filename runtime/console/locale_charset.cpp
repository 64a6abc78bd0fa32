// The locale's character set, read once at start: the terminal is taken to show what the locale
// encodes, as every terminal program does.
#include "locale_charset.h"

#include <cstdlib>

#include "character_set.h"
#include "zan/cp437.h"

namespace zan::detail {

std::string environment_ctype_locale() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

bool east_asian_locale(const std::string& name) {
  for (const char* language : {"ja", "zh", "ko"}) {
    if (name.compare(0, 2, language) != 0) continue;
    if (name.size() == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@') return true;
  }
  return false;
}

LocaleCharset locale_charset(const char* name) {
  LocaleCharset result;
  result.east_asian =
      east_asian_locale(*name != '\0' ? std::string(name) : environment_ctype_locale());
  const CharacterSet charset(name);
  if (!charset.available()) return result;
  result.utf8 = charset.utf8();
  if (!result.utf8) {
    // Only glyphs of one byte: a set's characters of two bytes (EUC, Big5, GBK) take two cells.
    for (int code = 1; code < 256; ++code) {
      const int byte = charset.single_byte(cp437_unicode(static_cast<std::uint8_t>(code)));
      if (byte >= 0)
        result.charset[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(byte);
    }
  }
  return result;
}

}  // namespace zan::detail
