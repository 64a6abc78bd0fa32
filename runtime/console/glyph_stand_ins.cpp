// The stand-in tables for terminals without UTF-8: code page 437 in plain ASCII, and the
// shades, lines and blocks in the VT100 line-drawing set.
#include "glyph_stand_ins.h"

#include <string_view>

namespace zan::detail {
namespace {

// Plain ASCII stand-ins for every code, for terminals without UTF-8: the PC's pictures, the
// accented letters without accents, lines as - | + =, blocks as #, the lower and upper half
// blocks as _ and " (so that the title's block letters keep their shapes).
constexpr std::string_view kPlain =
    " ooHDCS.#o#mfdd*><|!PS_|^v><L-^v"
    " !\"#$%&'()*+,-./0123456789:;<=>?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
    "aiounNao?--%%!<>###|++++++|+++++"
    "++++-++++++++=+++++++++++++#_##\""
    "aBGpSsutFOOd8fen=+><()/~o..vn2# ";
static_assert(kPlain.size() == 256);
// Nothing sent in a cell may act as a control.
constexpr bool all_printable(std::string_view text) {
  for (const char c : text) {
    if (c < 0x20 || c >= 0x7F) return false;
  }
  return true;
}
static_assert(all_printable(kPlain));

// The VT100 line-drawing characters for codes 0xB0-0xDF (shades, lines, blocks): single and
// double lines alike, shades as the checker board, the full and the side half blocks as the
// solid block; a blank for none (the upper and lower half blocks keep their plain stand-ins,
// which tell them apart from the full one).
constexpr std::string_view kLineDrawing =
    "aaaxuuukkuxkjjjk"   // ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐
    "mvwtqnttmlvwtqnv"   // └┴┬├─┼╞╟╚╔╩╦╠═╬╧
    "vwwmmllnnjl0 00 ";  // ╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀
static_assert(kLineDrawing.size() == 48);

}  // namespace

char ascii_stand_in(std::uint8_t code) {
  return kPlain[code];
}

char line_drawing_for(std::uint8_t code) {
  const char line = code >= 0xB0 && code <= 0xDF ? kLineDrawing[code - 0xB0] : 0;
  return line == ' ' ? 0 : line;
}

}  // namespace zan::detail
