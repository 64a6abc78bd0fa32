// The output engine of the terminal console: a record of the terminal's cells, real scrolls
// for full-width moves, and minimal updates for the rest.
#include "terminal_output.h"

#include <algorithm>

#include "capability.h"
#include "glyph_stand_ins.h"
#include "size_notice.h"
#include "zan/cp437.h"

namespace zan::detail {
namespace {

// BIOS colour n is ANSI colour kAnsi[n]: the two orders swap red and blue.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What a cup costs at most (xterm: ESC [ row ; col H with two-digit numbers).
constexpr int kCupBytes = 8;
// A gap on the same row up to this many cells is written again rather than moved over.
constexpr int kRewriteGapCells = 3;

bool same_look(const Cell& a, const Cell& b) {
  return a.known && b.known && a.code == b.code && a.fg == b.fg && a.bg == b.bg;
}

}  // namespace

TerminalOutput::TerminalOutput(TerminalCaps caps, bool utf8)
    : caps_(std::move(caps)), utf8_(utf8), record_(static_cast<std::size_t>(kRows * kCols)) {}

void TerminalOutput::set_size(int rows, int cols) {
  // Terminals reset or cut the scroll region as they change size.
  if (rows != rows_ || cols != cols_) region_top_ = -1;
  rows_ = rows;
  cols_ = cols;
}

Cell& TerminalOutput::recorded(int row, int col) {
  return record_[static_cast<std::size_t>((row - 1) * kCols + (col - 1))];
}

void TerminalOutput::forget() {
  std::fill(record_.begin(), record_.end(), Cell{});
  acs_enabled_ = false;  // after a stop the shell may have reset the terminal
  cursor_row_ = -1;
  cursor_col_ = -1;
  attributes_known_ = false;
}

void TerminalOutput::set_charset(const Charset& charset) {
  for (std::size_t code = 0; code < charset.size(); ++code) {
    const std::uint8_t byte = charset[code];
    const bool printable = (byte >= 0x20 && byte < 0x7F) || byte >= 0xA0;
    charset_[code] = printable ? byte : 0;
  }
}

void TerminalOutput::use_stand_ins(bool line_drawing) {
  utf8_ = false;
  if (!line_drawing) caps_.acs = {};
}

TerminalOutput::Glyph TerminalOutput::plain_glyph(std::uint8_t code) const {
  if (charset_[code] != 0) return {static_cast<char>(charset_[code]), false};
  const char line = line_drawing_for(code);
  if (line != 0 && caps_.acs[static_cast<unsigned char>(line)] != 0) {
    return {caps_.acs[static_cast<unsigned char>(line)], true};
  }
  return {ascii_stand_in(code), false};
}

void TerminalOutput::line_drawing_off(std::string& out) {
  if (acs_on_) put_capability(out, caps_.rmacs);
  acs_on_ = false;
}

void TerminalOutput::reset_attributes(std::string& out) {
  line_drawing_off(out);
  put_capability(out, caps_.sgr0);
  attributes_known_ = true;
  fg_ = -1;
  bg_ = -1;
  reverse_ = false;
}

// Before the terminal's own cells are written (beyond column 80, the erase of everything, a
// notice): they take its default colours and characters, and the whole screen as the region.
void TerminalOutput::plain_whole_screen(std::string& out) {
  reset_attributes(out);
  set_region(0, 0, out);
}

void TerminalOutput::set_colours(int fg, int bg, std::string& out) {
  if (!attributes_known_) reset_attributes(out);
  if (caps_.setaf.empty() || caps_.setab.empty()) {
    // No colours: the light-background pairs in reverse video, the rest plain.
    const bool reverse = bg != 0;
    if (reverse != reverse_) {
      if (reverse) {
        put_capability(out, caps_.rev);
      } else {
        reset_attributes(out);
      }
      reverse_ = reverse;
    }
    fg_ = fg;
    bg_ = bg;
    return;
  }
  auto expanded = [](std::vector<std::string>& by_colour, const std::string& cap,
                     int colour) -> const std::string& {
    if (by_colour.empty()) by_colour.resize(8);
    std::string& sequence = by_colour[static_cast<std::size_t>(colour & 7)];
    if (sequence.empty()) put_capability(sequence, cap, kAnsi[colour & 7]);
    return sequence;
  };
  if (fg != fg_) out += expanded(setaf_by_colour_, caps_.setaf, fg);
  if (bg != bg_) out += expanded(setab_by_colour_, caps_.setab, bg);
  fg_ = fg;
  bg_ = bg;
}

void TerminalOutput::put_glyph(std::uint8_t code, std::string& out) {
  if (utf8_) {
    out += cp437_utf8(code);
    return;
  }
  const Glyph glyph = plain_glyph(code);
  if (glyph.acs != acs_on_) {
    put_capability(out, glyph.acs ? caps_.smacs : caps_.rmacs);
    acs_on_ = glyph.acs;
  }
  out += glyph.ch;
}

// A cell the terminal already shows can be written again instead of moving over it, as long
// as that needs no change of colours or character set.
bool TerminalOutput::can_rewrite(const Cell& cell) const {
  if (!cell.known || cell.fg != fg_ || cell.bg != bg_) return false;
  return utf8_ || plain_glyph(cell.code).acs == acs_on_;
}

void TerminalOutput::move_to(int row, int col, const Screen& screen, std::string& out) {
  if (cursor_row_ == row && cursor_col_ == col) return;
  // A short gap on the same row is cheaper to write again than a cup.
  if (cursor_row_ == row && cursor_col_ >= 1 && cursor_col_ < col &&
      col - cursor_col_ <= kRewriteGapCells && attributes_known_) {
    bool rewritable = true;
    for (int c = cursor_col_; c < col && rewritable; ++c) {
      rewritable = same_look(screen.at(row, c), recorded(row, c)) && can_rewrite(screen.at(row, c));
    }
    if (rewritable) {
      for (int c = cursor_col_; c < col; ++c) put_glyph(screen.at(row, c).code, out);
      cursor_col_ = col;
      return;
    }
  }
  put_capability(out, caps_.cup, row - 1, col - 1);
  cursor_row_ = row;
  cursor_col_ = col;
}

// The scroll region as `top`..`bottom`; 0 for the whole screen. csr homes the cursor on some
// terminals and not on others, so afterwards its place is not known.
void TerminalOutput::set_region(int top, int bottom, std::string& out) {
  if (top == 1 && bottom == rows_) top = bottom = 0;
  if (region_top_ == top && region_bottom_ == bottom) return;
  if (top == 0) {
    put_capability(out, caps_.csr, 0, rows_ - 1);
  } else {
    put_capability(out, caps_.csr, top - 1, bottom - 1);
  }
  region_top_ = top;
  region_bottom_ = bottom;
  region_sent_ = true;
  cursor_row_ = -1;
  cursor_col_ = -1;
}

// A full-width move is a real scroll of those rows, so that the terminal moves what it shows,
// the cells this program never wrote included:
//   csr top..bottom, cursor to the edge the rows leave by, ind/ri (or indn/rin);
// where indn/rin scroll the region wherever the cursor is, they go without the cursor move.
// The region stays set while only scrolls follow (the halves of a split take turns); it goes
// back to the whole screen before any cell is written, where a wrap could scroll it.
void TerminalOutput::apply_move(const WindowMove& move, const Screen& screen, std::string& out) {
  const int height = move.bottom - move.top + 1;
  const int n = move.rows > 0 ? move.rows : -move.rows;
  const bool full_width = move.left == 1 && move.right == kCols;
  if (full_width && cols_ > kCols) {
    // The program's whole width is the terminal's row: no old text may stand beside it.
    for (int row = move.top; row <= std::min(move.bottom, rows_); ++row) {
      erase_beyond_[static_cast<std::size_t>(row)] = true;
    }
  }
  if (!full_width || caps_.csr.empty()) return;  // left to the diff
  if (move.bottom > rows_) return;               // row 25 is not shown: the rows are sent as cells
  if (n == 0 || n >= height) {
    clear_rows(move, out);  // or left to the diff
    return;
  }
  const bool up = move.rows > 0;
  const std::string& one = up ? caps_.ind : caps_.ri;
  const std::string& many = up ? caps_.indn : caps_.rin;
  if (one.empty() && many.empty()) return;

  if (caps_.bce) {
    set_colours(move.blank.fg, move.blank.bg, out);
  } else if (!attributes_known_ || reverse_ || (bg_ != -1 && !caps_.setab.empty())) {
    // Without bce the rows brought in take the terminal's default background, yet some
    // terminals of that kind (tmux, screen) fill them with the current one: with plain
    // attributes they come in alike everywhere, also beyond column 80 where nothing repaints.
    reset_attributes(out);
  }
  line_drawing_off(out);
  set_region(move.top, move.bottom, out);
  const int edge = up ? move.bottom : move.top;
  const bool at_edge = cursor_row_ == edge && cursor_col_ == 1;
  // The cursor is taken to the edge only where it is to be shown there anyway.
  const bool shown_at_edge =
      screen.cursor_visible() && screen.cursor_row() == edge && screen.cursor_col() == 1;
  if (!at_edge && !shown_at_edge && caps_.scroll_anywhere) {
    // Cheaper than a cursor move and a line feed; the cursor stays where it was. A count of 1
    // is the sequence's default and goes without its digit.
    if (n == 1) {
      out += up ? "\x1b[S" : "\x1b[T";
    } else {
      put_capability(out, many, n);
    }
  } else {
    if (!at_edge) put_capability(out, caps_.cup, edge - 1, 0);
    if (!many.empty() && (n > 1 || one.empty())) {
      put_capability(out, many, n);
    } else {
      for (int i = 0; i < n; ++i) put_capability(out, one);
    }
    // A line feed or reverse index at the region's edge, or a scroll by count, leaves the
    // cursor where it was.
    cursor_row_ = edge;
    cursor_col_ = 1;
  }

  // The record moves as the terminal did.
  Cell freed{};
  if (caps_.bce) freed = Cell{32, move.blank.fg, move.blank.bg, true};
  if (up) {
    for (int row = move.top; row <= move.bottom; ++row) {
      for (int col = 1; col <= kCols; ++col) {
        recorded(row, col) = row + n <= move.bottom ? recorded(row + n, col) : freed;
      }
    }
  } else {
    for (int row = move.bottom; row >= move.top; --row) {
      for (int col = 1; col <= kCols; ++col) {
        recorded(row, col) = row - n >= move.top ? recorded(row - n, col) : freed;
      }
    }
  }
}

// A full-width window blanked (a cleared viewport): with bce, the region set to its rows and
// scrolled by its height leaves them blank in the current colours, for less than an erase of
// each row once a few of them differ. On a wider terminal the rows go whole, as a full-width
// clear asks. Only where the terminal has indn, so that the count need not be repeated. Returns
// whether it was sent.
bool TerminalOutput::clear_rows(const WindowMove& move, std::string& out) {
  if (!caps_.bce || caps_.csr.empty() || caps_.indn.empty()) return false;
  if (!el_known_) {
    put_capability(el_expanded_, caps_.el);
    el_known_ = true;
  }
  const Cell blank{32, move.blank.fg, move.blank.bg, true};
  const int height = move.bottom - move.top + 1;
  // The region, the scroll, and the whole screen again before the next cell.
  std::string clear;
  put_capability(clear, caps_.csr, move.top - 1, move.bottom - 1);
  if (!caps_.scroll_anywhere) put_capability(clear, caps_.cup, move.bottom - 1, 0);
  put_capability(clear, caps_.indn, height);
  const int region_cost = static_cast<int>(clear.size()) + kCupBytes;
  int row_by_row = 0;  // the rows' differing cells, at most a move and el for each row
  for (int row = move.top; row <= move.bottom && row_by_row <= region_cost; ++row) {
    int differing = 0;
    for (int col = 1; col <= kCols; ++col) {
      if (!same_look(blank, recorded(row, col))) ++differing;
    }
    row_by_row += std::min(differing, kCupBytes + static_cast<int>(el_expanded_.size()));
  }
  if (row_by_row <= region_cost) return false;

  set_colours(blank.fg, blank.bg, out);
  line_drawing_off(out);
  set_region(move.top, move.bottom, out);
  if (!caps_.scroll_anywhere) {
    put_capability(out, caps_.cup, move.bottom - 1, 0);
    cursor_row_ = move.bottom;
    cursor_col_ = 1;
  }
  put_capability(out, caps_.indn, height);
  for (int row = move.top; row <= move.bottom; ++row) {
    for (int col = 1; col <= kCols; ++col) recorded(row, col) = blank;
    erase_beyond_[static_cast<std::size_t>(row)] = false;  // a wider terminal's row went whole
  }
  return true;
}

// A run of blanks from `col` in one pair of colours, as an erase (el to the end of the row, or
// ech) where that is cheaper than a blank for each cell that differs. The terminal erases in the
// current background only with bce; el only where the row ends at column 80, since a wider
// terminal's cells beyond it are not the program's. Returns the cells erased, 0 for none.
// `run_end` is set to the column after the run, so that a run not worth erasing is not weighed
// again from each of its cells.
int TerminalOutput::erase_blanks(int row, int col, const Screen& screen, std::string& out,
                                 int& run_end) {
  run_end = col + 1;
  if (!caps_.bce || full_repaint_) return 0;
  const Cell& first = screen.at(row, col);
  int end = col;
  int differing = 0;
  for (; end <= kCols; ++end) {
    const Cell& cell = screen.at(row, end);
    if (!cell.known || cell.code != ' ' || cell.fg != first.fg || cell.bg != first.bg) break;
    if (!same_look(cell, recorded(row, end))) ++differing;
  }
  run_end = end;
  const std::string* erase = nullptr;
  int move_after = 0;  // an erase leaves the cursor at the run's start
  if (end > kCols && cols_ == kCols && !caps_.el.empty()) {
    if (!el_known_) {
      put_capability(el_expanded_, caps_.el);
      el_known_ = true;
    }
    erase = &el_expanded_;
  } else if (!caps_.ech.empty()) {
    erase = &erase_chars(end - col);
    if (end <= kCols) move_after = kCupBytes;  // a cup to go on after the run
  }
  if (erase == nullptr || erase->empty() ||
      static_cast<int>(erase->size()) + move_after >= differing) {
    return 0;
  }

  set_region(0, 0, out);
  move_to(row, col, screen, out);
  set_colours(first.fg, first.bg, out);
  out += *erase;
  for (int c = col; c < end; ++c) recorded(row, c) = screen.at(row, c);
  return end - col;
}

// After the glyph at `col`: the same cell repeated to its right, as rep where that is cheaper
// than the glyphs. The run stops at column 80, short of a bottom-right cell that would scroll,
// and at a cell the program never wrote. Unless the terminal is xterm itself (repeat_any), only
// a glyph that goes out as one ASCII character is repeated (outside UTF-8 the stand-ins and the
// line-drawing set's letters, not the bytes of the locale's character set above ASCII): tmux and
// several terminals that call themselves xterm repeat nothing else, and put the next glyph where
// the run should have been. Returns the cells repeated, 0 for none.
int TerminalOutput::repeat_glyph(int row, int col, const Screen& screen, std::string& out) {
  if (!caps_.repeat_last || full_repaint_) return 0;
  const Cell& first = screen.at(row, col);
  const bool ascii = utf8_ ? cp437_utf8(first.code).size() == 1
                           : static_cast<unsigned char>(plain_glyph(first.code).ch) < 0x80;
  if (!ascii && !caps_.repeat_any) return 0;
  int last = col;
  const int stop = caps_.last_cell_scrolls && row == rows_ ? cols_ - 1 : kCols;
  while (last < stop && same_look(screen.at(row, last + 1), first)) ++last;
  const int count = last - col;
  // rep is ESC [ n b at the least: shorter runs are not weighed.
  if (count <= 4) return 0;
  if (rep_by_count_.empty()) rep_by_count_.resize(kCols);
  std::string& repeat = rep_by_count_[static_cast<std::size_t>(count)];
  if (repeat.empty()) {
    put_capability(repeat, caps_.rep, 'x', count + 1);
    repeat.erase(0, 1);  // the character is already written
  }
  if (repeat.size() >= static_cast<std::size_t>(count)) return 0;
  out += repeat;
  for (int c = col + 1; c <= last; ++c) recorded(row, c) = first;
  return count;
}

const std::string& TerminalOutput::erase_chars(int n) {
  if (ech_by_count_.empty()) ech_by_count_.resize(kCols + 1);
  std::string& erase = ech_by_count_[static_cast<std::size_t>(n)];
  if (erase.empty()) put_capability(erase, caps_.ech, n);
  return erase;
}

void TerminalOutput::present(Screen& screen, std::string& out) {
  if (full_repaint_) {
    screen.take_moves();
    forget();
  }
  if (!utf8_ && !acs_enabled_) {
    // Terminals such as screen, tmux, vt100 and linux show their line-drawing set only once
    // it is enabled; before that the set's letters show as they are.
    put_capability(out, caps_.enacs);
    acs_enabled_ = true;
  }
  for (const WindowMove& move : screen.take_moves()) apply_move(move, screen, out);
  screen.take_changed();
  bool attributes_reset = false;
  for (int row = 1; row <= kRows; ++row) {
    if (!erase_beyond_[static_cast<std::size_t>(row)]) continue;
    erase_beyond_[static_cast<std::size_t>(row)] = false;
    if (!attributes_reset) {
      plain_whole_screen(out);  // the cells beyond column 80 are the terminal's
      attributes_reset = true;
    }
    erase_beyond_screen(row, out);
  }

  if (!screen.cursor_visible() && cursor_shown_ != 0 && !caps_.civis.empty()) {
    put_capability(out, caps_.civis);
    cursor_shown_ = 0;
  }

  const int shown_rows = std::min(kRows, rows_);
  for (int row = 1; row <= shown_rows; ++row) {
    int weighed_until = 0;  // the blank run from here on was weighed and is not worth erasing
    for (int col = 1; col <= kCols; ++col) {
      const Cell& want = screen.at(row, col);
      if (want.known) drawn_ = true;
      if (!want.known || same_look(want, recorded(row, col))) continue;
      if (caps_.last_cell_scrolls && row == rows_ && col == cols_) continue;
      if (want.code == ' ' && col >= weighed_until) {
        if (const int erased = erase_blanks(row, col, screen, out, weighed_until); erased > 0) {
          col += erased - 1;
          continue;
        }
      }
      set_region(0, 0, out);
      move_to(row, col, screen, out);
      set_colours(want.fg, want.bg, out);
      put_glyph(want.code, out);
      recorded(row, col) = want;
      col += repeat_glyph(row, col, screen, out);
      if (col < cols_) {
        cursor_col_ = col + 1;
      } else {
        cursor_row_ = -1;  // at the right margin the terminal's next move is its own choice
        cursor_col_ = -1;
      }
    }
  }

  // Until the program writes something the cursor stays where the terminal has it: a program
  // that writes nothing leaves the terminal as it found it, but a cursor it hid comes back.
  if (screen.cursor_visible() && drawn_) {
    const int row = std::min(screen.cursor_row(), shown_rows);
    const int col = std::min(screen.cursor_col(), kCols);  // column 81 shows at 80
    if (cursor_row_ != row || cursor_col_ != col) {
      put_capability(out, caps_.cup, row - 1, col - 1);
      cursor_row_ = row;
      cursor_col_ = col;
    }
  }
  if (screen.cursor_visible() && (drawn_ ? cursor_shown_ != 1 : cursor_shown_ == 0) &&
      !caps_.cnorm.empty()) {
    put_capability(out, caps_.cnorm);
    cursor_shown_ = 1;
  }
}

void TerminalOutput::erase_beyond_screen(int row, std::string& out) {
  if (cols_ <= kCols || caps_.el.empty()) return;
  put_capability(out, caps_.cup, row - 1, kCols);
  put_capability(out, caps_.el);
  cursor_row_ = -1;
  cursor_col_ = -1;
}

// The whole terminal at once, from its top left corner down (not ED 2, which some terminals
// take for a scroll into their scrollback), in its own colours.
void TerminalOutput::erase_outside(std::string& out) {
  plain_whole_screen(out);
  if (!caps_.ed.empty()) {
    put_capability(out, caps_.cup, 0, 0);
    put_capability(out, caps_.ed);
  } else if (!caps_.clear.empty()) {
    put_capability(out, caps_.clear);
  } else {
    for (int row = 0; row < rows_; ++row) {
      put_capability(out, caps_.cup, row, 0);
      put_capability(out, caps_.el);
    }
  }
  forget();  // the drawing goes with the rest, to be sent again
}

// The notice's scroll takes the whole screen: the region is sent whatever the record says.
void TerminalOutput::show_notice(const std::string& text, std::string& out) {
  region_top_ = -1;
  plain_whole_screen(out);
  notice_rows_ = append_notice(caps_, notice_lines(text, cols_), rows_, cols_, notice_rows_, out);
  forget();
}

void TerminalOutput::drop_notice(std::string& out) {
  region_top_ = -1;
  plain_whole_screen(out);
  append_notice_gone(caps_, rows_, out);
  notice_rows_ = 0;
  forget();
}

// The region goes back to the whole screen if it was ever set, whatever the record says now.
// Setting it moves the cursor on most terminals: a program that set none leaves the cursor
// where it found it. `lowest` is the lowest row written and shown, 0 for none.
void TerminalOutput::append_give_back(int lowest, std::string& out) const {
  if (acs_on_) put_capability(out, caps_.rmacs);
  if (region_sent_) put_capability(out, caps_.csr, 0, rows_ - 1);
  put_capability(out, caps_.sgr0);
  put_capability(out, caps_.cnorm);
  if (lowest == 0) return;  // nothing written: the cursor stays where the program left it
  if (lowest < rows_) {
    put_capability(out, caps_.cup, lowest, 0);
    // Below the program's rows the terminal still shows lines from before it started: the
    // shell's next lines would be written over them, not below.
    put_capability(out, caps_.ed.empty() ? caps_.el : caps_.ed);
  } else {
    // The bottom row was written: a new line below it scrolls the whole screen up by one.
    put_capability(out, caps_.cup, rows_ - 1, 0);
    out += '\n';
  }
}

namespace {

// The lowest row shown on a terminal `rows` high that holds a cell the program wrote, as
// `cell_at(row, col)` has the cells; 0 for none. Row 25 is not shown on a terminal of 24 rows:
// the cursor goes below what was shown.
template <typename CellAt>
int lowest_written(int rows, CellAt cell_at) {
  for (int row = std::min(kRows, rows); row >= 1; --row) {
    for (int col = 1; col <= kCols; ++col) {
      if (cell_at(row, col).known) return row;
    }
  }
  return 0;
}

}  // namespace

void TerminalOutput::give_back(const Screen& screen, std::string& out) {
  const int lowest =
      lowest_written(rows_, [&](int row, int col) -> const Cell& { return screen.at(row, col); });
  append_give_back(lowest, out);
  acs_on_ = false;
  if (region_sent_) {
    region_top_ = 0;
    region_bottom_ = 0;
  }
  attributes_known_ = false;
  cursor_shown_ = 1;
  cursor_row_ = lowest > 0 && lowest < rows_ ? lowest + 1 : -1;
  cursor_col_ = lowest > 0 && lowest < rows_ ? 1 : -1;
}

void TerminalOutput::append_given_back(std::string& out) const {
  const int lowest = lowest_written(rows_, [&](int row, int col) -> const Cell& {
    return record_[static_cast<std::size_t>((row - 1) * kCols + (col - 1))];
  });
  append_give_back(lowest, out);
}

}  // namespace zan::detail
