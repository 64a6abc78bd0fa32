// What a terminal without UTF-8 shows in place of the code page 437 glyphs: a plain printable
// ASCII character for every code, and for the shades, lines and blocks the letter of the VT100
// line-drawing set that draws them.
#pragma once

#include <cstdint>

namespace zan::detail {

// The printable ASCII character (0x20-0x7E) that stands in for `code`.
char ascii_stand_in(std::uint8_t code);
// The line-drawing character, in VT100 naming, that shows `code` (acsc is keyed by it); 0 where
// the set has none.
char line_drawing_for(std::uint8_t code);

}  // namespace zan::detail
