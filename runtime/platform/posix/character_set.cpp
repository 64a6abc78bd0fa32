// A locale's character set through POSIX's own locale objects (newlocale, uselocale,
// nl_langinfo_l), used for a moment around each conversion so that the program's own locale is
// never changed.
#include "character_set.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <climits>
#include <cwchar>
#include <memory>

namespace zan::detail {

// Owns the locale object and frees it exactly once, so copying is barred.
struct CharacterSet::Locale {
  explicit Locale(locale_t made) : locale(made) {}
  ~Locale() { ::freelocale(locale); }
  Locale(const Locale&) = delete;
  Locale& operator=(const Locale&) = delete;
  locale_t locale;
};

namespace {

// The calling thread in `locale` for the life of the object.
class InLocale {
 public:
  // uselocale changes only the calling thread and returns the locale it had, which the destructor
  // puts back.
  explicit InLocale(locale_t locale) : outer_(::uselocale(locale)) {}
  ~InLocale() { ::uselocale(outer_); }
  InLocale(const InLocale&) = delete;
  InLocale& operator=(const InLocale&) = delete;

 private:
  locale_t outer_;
};

}  // namespace

CharacterSet::CharacterSet(const char* name) {
  locale_t locale = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) {
    // An unknown name falls back to the "C" locale; if that fails too, locale_ stays empty,
    // decode() answers invalid and single_byte() -1.
    locale = ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }
  if (locale == static_cast<locale_t>(nullptr)) return;
  locale_ = std::make_shared<Locale>(locale);
  const char* codeset = ::nl_langinfo_l(CODESET, locale);
  utf8_ = codeset != nullptr &&
          (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "utf8") == 0);
}

CharacterSet::Decoded CharacterSet::decode(char byte, std::mbstate_t& state,
                                           char32_t& unicode) const {
  if (!locale_) return Decoded::invalid;
  wchar_t wide = 0;
  std::size_t used = 0;
  {
    const InLocale in(locale_->locale);
    used = std::mbrtowc(&wide, &byte, 1, &state);
  }
  // The byte is consumed but its character is incomplete: `state` remembers it, so the caller must
  // pass the same one with the next byte.
  if (used == static_cast<std::size_t>(-2)) return Decoded::pending;
  if (used == static_cast<std::size_t>(-1)) return Decoded::invalid;
  // A zero byte makes mbrtowc return 0, which also lands here, as character 0.
  unicode = static_cast<char32_t>(wide);
  return Decoded::character;
}

int CharacterSet::single_byte(char32_t unicode) const {
  if (!locale_) return -1;
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  std::size_t made = 0;
  {
    const InLocale in(locale_->locale);
    made = std::wcrtomb(bytes, static_cast<wchar_t>(unicode), &state);
  }
  // In UTF-8, U+00E9 makes two bytes, so -1; in ISO-8859-1 it makes one, 0xE9, which the cast
  // keeps at 233 instead of a negative number. A failed conversion also gives -1.
  return made == 1 ? static_cast<unsigned char>(bytes[0]) : -1;
}

}  // namespace zan::detail
