// What the terminal is believed to show, and the bytes that bring it to what the screen model
// holds: real scrolls for full-width moves, then the cells that differ, with colours sent only
// where they change. Pure output: it appends to a buffer and never touches a descriptor.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "zan/screen.h"

namespace zan::detail {

struct TerminalDescription;

// The capabilities the output needs, as plain values: the engine reads no terminfo database and
// expands each capability's parameters itself (put_capability).
struct TerminalCaps {
  std::string cup, csr, ind, ri, indn, rin, sgr0, setaf, setab, rev, civis, cnorm, clear, ed;
  std::string el, ech, rep;
  std::string smacs, rmacs, enacs;
  // acs[c] is what the terminal shows line-drawing character c (in VT100 naming) with, 0 none.
  std::array<char, 128> acs{};
  bool bce = false;                // erasing and scrolling fill with the current background
  bool last_cell_scrolls = false;  // writing the bottom-right cell scrolls (am without xenl)
  // indn and rin scroll the region wherever the cursor is (CSI n S and CSI n T), so a scroll
  // needs no cursor move before it.
  bool scroll_anywhere = false;
  // rep repeats the last character written (CSI n b), so that a run of one glyph is sent once;
  // false inside GNU screen, which ignores it.
  bool repeat_last = false;
  // rep repeats any glyph, not only one sent as a single ASCII character: xterm itself does,
  // tmux and several terminals that call themselves xterm do not.
  bool repeat_any = false;

  // The capabilities of the terminal `terminal` describes; `inside_screen`: it runs inside GNU
  // screen (STY is set), which ignores rep whatever the terminal type says.
  static TerminalCaps from_description(const TerminalDescription& terminal, bool inside_screen);
};

// The fewest rows and columns the screen is shown on. Row 25, which no routine writes, is kept
// in the model and not shown on a terminal of 24 rows.
inline constexpr int kLeastRows = kRows - 1;
inline constexpr int kLeastCols = kCols;

// For each code, the byte of the terminal's own character set that shows its glyph, 0 where
// the set has none (or only as several bytes).
using Charset = std::array<std::uint8_t, 256>;

class TerminalOutput {
 public:
  TerminalOutput(TerminalCaps caps, bool utf8);

  // The terminal's size in rows and columns (at least kLeastRows and kLeastCols while
  // presenting).
  void set_size(int rows, int cols);
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // Appends what brings the terminal to `screen`, taking the model's moves. Appends nothing
  // when the terminal already shows it.
  void present(Screen& screen, std::string& out);
  // Nothing of what the terminal shows is known any more; the next present sends every cell
  // that the program wrote.
  void forget();
  // A measuring aid: every present forgets first and sends no scroll and no erase, so that each
  // frame goes out whole, every cell the program wrote as its glyph.
  void set_full_repaint(bool full) { full_repaint_ = full; }
  // Outside UTF-8: the codes whose glyph the terminal's character set has go out as its byte
  // for them; the rest keep their line-drawing or ASCII stand-ins. Bytes 0x80-0x9F are C1
  // controls to many terminals and are never taken, nor ASCII controls.
  void set_charset(const Charset& charset);
  // For a terminal that draws the glyphs outside ASCII two cells wide (as many do in Chinese,
  // Japanese and Korean locales): from the next present each code goes out as it would outside
  // UTF-8, with the line-drawing set only where `line_drawing` (its glyphs take one cell there).
  void use_stand_ins(bool line_drawing);
  // The terminal is xterm itself (it said so): where it has rep, a run of any one glyph goes out
  // as the glyph and rep.
  void repeat_any_glyph() { caps_.repeat_any = caps_.repeat_last; }
  // After a change of size: erases everything the program does not draw, row 25 and what lies
  // below and right of the screen's 25 rows and 80 columns included. Terminals rewrap, cut or
  // scroll what they show as they change size, and pull lines back from their scrollback, so
  // that no cell the program took for one it found is sure to be that any more. The record is
  // forgotten with the rest: the next present sends every cell that the program wrote.
  void erase_outside(std::string& out);
  // Shows `text` in plain characters on the terminal's bottom rows, between words broken to the
  // width. The first notice scrolls the terminal up by its rows, so that what the terminal showed
  // goes to its scrollback rather than being erased; a later one writes over the last.
  void show_notice(const std::string& text, std::string& out);
  // The notice goes: the terminal is scrolled up by its height, leaving it blank for everything
  // to be drawn again, and nothing of what it showed erased.
  void drop_notice(std::string& out);
  // Appends what leaves the terminal usable: scroll region and attributes reset, cursor
  // visible at the start of the first row below everything the program wrote.
  void give_back(const Screen& screen, std::string& out);
  // The same from what the terminal was sent, without the screen and changing nothing here:
  // the bytes made ahead for a crash, or for a signal while the terminal takes nothing.
  void append_given_back(std::string& out) const;

  // The glyph shown for a code when the locale is not UTF-8: the byte of the terminal's
  // character set, a line-drawing character of the terminal (`acs` true) or a plain printable
  // ASCII stand-in.
  struct Glyph {
    char ch = ' ';
    bool acs = false;
  };
  Glyph plain_glyph(std::uint8_t code) const;

 private:
  Cell& recorded(int row, int col);
  void set_region(int top, int bottom, std::string& out);
  void apply_move(const WindowMove& move, const Screen& screen, std::string& out);
  bool clear_rows(const WindowMove& move, std::string& out);
  void move_to(int row, int col, const Screen& screen, std::string& out);
  void set_colours(int fg, int bg, std::string& out);
  void put_glyph(std::uint8_t code, std::string& out);
  int erase_blanks(int row, int col, const Screen& screen, std::string& out, int& run_end);
  const std::string& erase_chars(int n);
  int repeat_glyph(int row, int col, const Screen& screen, std::string& out);
  bool can_rewrite(const Cell& cell) const;
  void line_drawing_off(std::string& out);
  void reset_attributes(std::string& out);
  void plain_whole_screen(std::string& out);
  void erase_beyond_screen(int row, std::string& out);
  void append_give_back(int lowest, std::string& out) const;

  TerminalCaps caps_;
  bool utf8_ = true;
  bool full_repaint_ = false;
  int rows_ = kRows;
  int cols_ = kCols;
  std::vector<Cell> record_;  // rows 1-25, columns 1-80; unknown where nothing is known
  int cursor_row_ = -1;       // where the terminal's cursor is, -1 when not known
  int cursor_col_ = -1;
  int cursor_shown_ = -1;  // 1 shown, 0 hidden, -1 not known
  // The scroll region in force: 0 and 0 the whole screen (as a program finds it), a top of -1
  // when not known.
  int region_top_ = 0;
  int region_bottom_ = 0;
  bool region_sent_ = false;  // a scroll region was ever set: it is given back whole
  // Rows whose cells right of column 80 are to be erased (the program cleared or scrolled the
  // row's whole width on a wider terminal).
  std::array<bool, kRows + 1> erase_beyond_{};
  int notice_rows_ = 0;  // the rows the notice shown now takes, 0 for none
  bool drawn_ = false;   // the program has written a cell
  bool attributes_known_ = false;
  int fg_ = -1;  // BIOS colours in force, -1 when not known
  int bg_ = -1;
  bool reverse_ = false;  // for terminals without colours
  bool acs_on_ = false;
  bool acs_enabled_ = false;  // enacs sent (outside UTF-8)
  Charset charset_{};         // outside UTF-8, the codes the terminal shows as themselves
  // ech for each count and el, expanded once: the erase is weighed for many blank runs.
  std::vector<std::string> ech_by_count_;
  std::vector<std::string> rep_by_count_;     // rep for each count, without its character
  std::vector<std::string> setaf_by_colour_;  // likewise setaf and setab for each BIOS colour
  std::vector<std::string> setab_by_colour_;
  std::string el_expanded_;
  bool el_known_ = false;
};

}  // namespace zan::detail
