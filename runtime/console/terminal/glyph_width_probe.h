// How wide the terminal draws the glyphs of East Asian ambiguous width (the box, block and suit
// glyphs), asked once at start in the locales whose terminals may draw them two cells wide.
#pragma once

#include "key_decoder.h"
#include "terminal_output.h"

namespace zan::detail {

// How long the terminal is given to answer each request for the cursor's place. A later
// answer is dropped by the key decoder when it comes.
inline constexpr long long kCursorReportWaitUs = 200'000;

struct GlyphCells {
  int glyph = 0;         // the cells a box-drawing glyph took: 1 or 2, 0 when not known
  int line_drawing = 0;  // the same for a line of the terminal's line-drawing set
};

// Writes one box-drawing glyph (and one line of the line-drawing set, where the terminal has
// it) where the cursor is, asking before and after each where the cursor is, then blanks what
// it wrote and puts the cursor back: the screen stays as it was found. Where there is no room
// for two glyphs of two cells before the right margin (a wrap could scroll the screen), or the
// terminal does not answer in time, nothing is written and nothing is known. Bytes that come
// before an answer are keys and stay in `decoder`; no byte after the last answer is read.
GlyphCells measure_ambiguous_width(int fd, KeyDecoder& decoder, const TerminalCaps& caps);

}  // namespace zan::detail
