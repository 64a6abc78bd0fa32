// Code page 437 glyphs: how each screen code 0-255 looks, and which code a typed character is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zan/api.h"

namespace zan {

// The Unicode glyph of a code; 0 is a blank, 1-31 and 127 are the PC's pictures, never controls.
ZAN_API char32_t cp437_unicode(std::uint8_t code);
// The same glyph as UTF-8 bytes.
ZAN_API std::string_view cp437_utf8(std::uint8_t code);
// The code whose glyph is this character, or -1 when code page 437 has none (U+0020 gives 32).
ZAN_API int cp437_code(char32_t unicode);
// A text of codes as UTF-8 glyphs.
ZAN_API std::string to_utf8(std::string_view cp437);
// UTF-8 source text ("╒═══╕") as codes; a character without a code becomes '?'.
ZAN_API std::string from_utf8(std::string_view utf8);

}  // namespace zan
