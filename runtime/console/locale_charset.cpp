// The locale's character set, read once at start: the terminal is taken to show what the locale
// encodes, as every terminal program does.
#include "locale_charset.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <climits>
#include <cstdlib>
#include <cwchar>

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
  locale_t locale = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) {
    locale = ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }
  if (locale == static_cast<locale_t>(nullptr)) return result;
  const char* codeset = ::nl_langinfo_l(CODESET, locale);
  result.utf8 = codeset != nullptr &&
                (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "utf8") == 0);
  if (!result.utf8) {
    // Only glyphs of one byte: a set's characters of two bytes (EUC, Big5, GBK) take two cells.
    const locale_t outer = ::uselocale(locale);
    for (int code = 1; code < 256; ++code) {
      const auto wide = static_cast<wchar_t>(cp437_unicode(static_cast<std::uint8_t>(code)));
      std::mbstate_t state{};
      char bytes[MB_LEN_MAX];
      if (std::wcrtomb(bytes, wide, &state) == 1) {
        result.charset[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(bytes[0]);
      }
    }
    ::uselocale(outer);
  }
  ::freelocale(locale);
  return result;
}

}  // namespace zan::detail
