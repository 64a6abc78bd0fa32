// The platform's part of text in a locale's character set, for the console library: whether the
// set is UTF-8, a typed byte decoded to a character, a character encoded as the set's one byte.
// The locale calls of the system stay behind this value; the header names none of its types.
#pragma once

#include <cwchar>
#include <memory>

namespace zan::detail {

class CharacterSet {
 public:
  // The character set of the LC_CTYPE locale `name` ("" for the one the environment names, as
  // setlocale takes it); a locale that cannot be made is the C locale, ASCII. available() is
  // false where not even that can be made.
  explicit CharacterSet(const char* name);

  bool available() const { return locale_ != nullptr; }
  bool utf8() const { return utf8_; }

  enum class Decoded { character, pending, invalid };
  // One more byte of typed text in the set, `state` carrying what came before: `character`, with
  // `unicode`, when a character is complete; `pending` while more bytes are to come; `invalid`
  // when the bytes are no character of the set (`state` is then to be started anew).
  Decoded decode(char byte, std::mbstate_t& state, char32_t& unicode) const;
  // The set's one byte for `unicode`, or -1 where it has none of one byte (none at all, or a
  // character of two or more bytes).
  int single_byte(char32_t unicode) const;

 private:
  struct Locale;
  std::shared_ptr<Locale> locale_;
  bool utf8_ = false;
};

}  // namespace zan::detail
