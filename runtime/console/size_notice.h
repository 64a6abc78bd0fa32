// The notice a terminal too small for the screen shows in its place: what it says, its lines
// broken between words to the terminal's width, and the bytes that put them on the terminal's
// bottom rows and take them away again, scrolling rather than erasing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "terminal_output.h"

namespace zan::detail {

// What the notice says on a terminal of `cols` columns and `rows` rows. `how_to_leave`, when
// not empty, ends its last sentence (", or press Ctrl-C to leave").
std::string size_notice_text(int cols, int rows, std::string_view how_to_leave);

// `text` in lines of at most `width` columns, broken between words, a longer word cut to the
// width; controls and bytes outside ASCII show as blanks.
std::vector<std::string> notice_lines(std::string_view text, int width);

// Appends what writes `lines` on the bottom rows of a terminal `rows` high and `cols` wide,
// with plain attributes and the whole screen as the scroll region. `shown_rows` are the rows
// the notice showing now takes (0 for none): rows beyond them come from below, what the
// terminal showed moving up to its scrollback, and a shorter notice blanks those above it.
// Returns the rows the notice takes now.
int append_notice(const TerminalCaps& caps, const std::vector<std::string>& lines, int rows,
                  int cols, int shown_rows, std::string& out);

// Appends what takes the notice away: the terminal scrolled up by its height, blank for
// everything to be drawn again, with nothing of what it showed erased.
void append_notice_gone(const TerminalCaps& caps, int rows, std::string& out);

}  // namespace zan::detail
