// The one start-up probe: what the terminal answers (the device status, its name and version,
// synchronized output) and, in the locales whose terminals may draw them two cells wide, how wide
// it draws the glyphs of East Asian ambiguous width (the box, block and suit glyphs).
#pragma once

#include <string>
#include <string_view>

#include "key_decoder.h"
#include "terminal_output.h"

namespace zan::detail {

// How long the terminal is given to answer each request for the cursor's place. A later
// answer is dropped by the key decoder when it comes.
inline constexpr long long kCursorReportWaitUs = 200'000;

struct GlyphCells {
  int glyph = 0;          // the cells a box-drawing glyph took: 1 or 2, 0 when not known
  int line_drawing = 0;   // the same for a line of the terminal's line-drawing set
  bool answered = false;  // the first request for the cursor's place was answered in time
};

// What the terminal said of itself at start.
struct TerminalAnswers {
  bool status = false;        // it answers a device-status request (Esc [ 5 n, or Esc [ 6 n)
  bool synchronized = false;  // it has synchronized output (DEC mode 2026)
  std::string version;        // its answer to XTVERSION, empty for none
};

// The requests for the terminal's name and version (XTVERSION) and for the state of
// synchronized output (DECRQM 2026), sent only to terminal types that take them: those of the
// xterm family, tmux and screen (never the Linux console, which would show their letters).
std::string_view feature_requests(std::string_view term);
// The probe where no glyph is measured: `requests` (feature_requests) and a device-status
// request after them, whose answer ends the wait: a terminal answers in the order it was asked,
// so what it had not answered by then it never will. At most kCursorReportWaitUs.
TerminalAnswers ask_terminal(int fd, KeyDecoder& decoder, std::string_view requests);
// The answers to `requests` that came before the cursor report that measure_ambiguous_width
// sent them ahead of (`cells`).
TerminalAnswers answers_before_report(KeyDecoder& decoder, std::string_view requests,
                                      const GlyphCells& cells);

// Writes one box-drawing glyph (and one line of the line-drawing set, where the terminal has
// it) where the cursor is, asking before and after each where the cursor is, then blanks what
// it wrote and puts the cursor back: the screen stays as it was found. Where there is no room
// for two glyphs of two cells before the right margin (a wrap could scroll the screen), or the
// terminal does not answer in time, nothing is written and nothing is known. Bytes that come
// before an answer are keys and stay in `decoder`; no byte after the last answer is read.
// `requests` go first, ahead of the first request for the cursor's place.
GlyphCells measure_ambiguous_width(int fd, KeyDecoder& decoder, const TerminalCaps& caps,
                                   std::string_view requests = {});

}  // namespace zan::detail
