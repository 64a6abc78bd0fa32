// The output engine against a terminal emulator: random screen operations on the model (texts,
// colours, cursor, viewport, clears, window moves, size changes), presented by the engine for
// one of six terminal types (each also as inside GNU screen), in UTF-8 or not, onto a libvterm
// screen that already shows text.
// After each present:
// - every cell the model knows shows as the engine renders it for that type: its glyph (or its
//   stand-in outside UTF-8, from the line-drawing set where it has one), its colours (or
//   reverse video for a light background where the type has no colours);
// - every other cell holds what the terminal showed before, moved only by the scrolls the
//   engine sent; it may be blank only beyond the model's 80x25 (the engine erases to the right
//   edge and below the drawing) or below the drawing once the terminal is given back; after a
//   change of size it is blank, since the terminal (as xterm and tmux do, with a scrollback)
//   has pulled old lines back in and moved every row;
// - the cursor is where the model has it, shown or hidden as the model says.
// libvterm erases in the current background as if every terminal had bce; for the types
// without it the byte stream itself is checked: no erase or scroll while a background colour
// or reverse video is in force. So is every rep: right after an ASCII character (tmux and others
// repeat nothing else), and none inside GNU screen, which ignores it.
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "size_notice.h"
#include "support/recorded_terminals.h"
#include "terminal_output.h"
#include "zan/cp437.h"
#include "zan/screen.h"

// The checks walk every cell after every present: libFuzzer's coverage of their loops and
// comparisons would say nothing of the engine and cost most of the time.
#if defined(__clang__)
#define NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define NO_COVERAGE
#endif

namespace {

using zan::Cell;
using zan::kCols;
using zan::kRows;
using zan::LineEnd;
using zan::Screen;
using zan::detail::TerminalCaps;
using zan::detail::TerminalOutput;

constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // BIOS colour n is ANSI colour kAnsi[n]

struct TerminalType {
  std::string name;
  TerminalCaps caps;
  bool in_screen = false;  // inside GNU screen (STY set), under the same TERM
};
std::vector<TerminalType> types;
std::vector<TerminalType> types_in_screen;  // the same, in the same order

// What libvterm shows for each character sent under the DEC line-drawing set.
std::array<std::uint32_t, 128> line_drawing{};

struct Size {
  int rows, cols;
};
// Sizes a window goes through: the screen's own, taller, wider, a row short (row 25 is then not
// shown), and too small for it. The first seven are large enough to start on.
constexpr Size kSizes[] = {{25, 80},  {25, 80}, {26, 80}, {30, 80}, {25, 81}, {25, 100},
                           {32, 104}, {24, 80}, {24, 97}, {20, 70}, {25, 79}, {23, 80}};
constexpr int kStartSizes = 7;
constexpr int kMaxRows = 32;
constexpr int kMaxCols = 104;

// The bytes of one input, read as the operations' arguments; zeros once they are used up.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  int in(int lo, int hi) { return lo + byte() % (hi - lo + 1); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// What a terminal cell holds, as far as the check is concerned: the text from before the
// program (which carries the row and column it was first shown at), a blank, or something the
// program's output put there.
struct Origin {
  enum Kind { Before, Blank, Written } kind = Blank;
  int row = 0;
  int col = 0;
  friend bool operator==(const Origin&, const Origin&) = default;
};

// The text the terminal shows before the program starts: at row r, column c the letter
// U+0100 + c in 256-colour index 16 + r, which nothing the engine sends can make.
constexpr std::uint32_t kBeforeGlyph = 0x100;
constexpr int kBeforeColour = 16;

std::string utf8_of(std::uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// Watches the byte stream of a terminal without bce: an erase or a scroll fills with the
// terminal's default background there, whatever the program set, so none may be sent while a
// background colour or reverse video is in force.
class NoBceWatch {
 public:
  void feed(std::string_view bytes) {
    for (const char ch : bytes) step(static_cast<unsigned char>(ch));
  }

 private:
  enum State { Ground, Escape, Charset, Csi };

  void step(unsigned char c) {
    switch (state_) {
      case Ground:
        if (c == 0x1B) {
          state_ = Escape;
        } else if (c == '\n' || c == 0x0B || c == 0x0C) {
          check("a line feed");
        }
        return;
      case Escape:
        state_ = Ground;
        if (c == '[') {
          state_ = Csi;
          params_.clear();
        } else if (c == '(' || c == ')' || c == '*' || c == '+') {
          state_ = Charset;
        } else if (c == 'D' || c == 'M' || c == 'E') {
          check("ESC D, M or E");
        } else if (c == 'c') {
          background_ = reverse_ = false;
        }
        return;
      case Charset:
        state_ = Ground;
        return;
      case Csi:
        if (c >= 0x40 && c <= 0x7E) {
          state_ = Ground;
          csi(static_cast<char>(c));
        } else {
          params_ += static_cast<char>(c);
        }
        return;
    }
  }

  void csi(char final) {
    if (final == 'm') {
      sgr();
    } else if (!params_.starts_with('?') &&
               std::string_view("JKXSTLM@P").find(final) != std::string_view::npos) {
      const std::string what = "CSI " + params_ + final;
      check(what.c_str());
    }
  }

  void sgr() {
    std::vector<int> values;
    int value = 0;
    for (const char ch : params_ + ";") {
      if (ch >= '0' && ch <= '9') {
        value = value * 10 + (ch - '0');
      } else {
        values.push_back(value);
        value = 0;
      }
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      const int v = values[i];
      if (v == 0) {
        background_ = reverse_ = false;
      } else if (v == 7) {
        reverse_ = true;
      } else if (v == 27) {
        reverse_ = false;
      } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
        background_ = true;
      } else if (v == 49) {
        background_ = false;
      } else if (v == 38 || v == 48) {
        if (v == 48) background_ = true;
        const int skip = i + 1 < values.size() && values[i + 1] == 2 ? 4 : 2;
        i += static_cast<std::size_t>(skip);
      }
    }
  }

  void check(const char* what) const {
    FUZZ_CHECK(!background_ && !reverse_, "%s sent with %s in force", what,
               reverse_ ? "reverse video" : "a background colour");
  }

  State state_ = Ground;
  std::string params_;
  bool background_ = false;
  bool reverse_ = false;
};

// libvterm 0.1.4 takes a REP (CSI n b) that ends one column short of the right margin as if it
// had reached the margin, and puts the next glyph on the next row. A terminal repeats the glyph
// as if it were written n more times (ECMA-48), so the stream goes to libvterm that way. Each
// REP is checked on the way: it comes right after an ASCII character, and not at all inside GNU
// screen.
class RepeatExpander {
 public:
  explicit RepeatExpander(bool in_screen) : in_screen_(in_screen) {}

  std::string expand(std::string_view bytes) {
    std::string out;
    for (const char ch : bytes) step(ch, out);
    return out;
  }

 private:
  enum State { Ground, Escape, Charset, Csi };

  void step(char ch, std::string& out) {
    const auto c = static_cast<unsigned char>(ch);
    switch (state_) {
      case Ground:
        if (c == 0x1B) {
          state_ = Escape;  // whether it is a REP after the character is seen at its end
        } else {
          if (c >= 0x20 && c != 0x7F) {
            if (c < 0x80 || c >= 0xC0) last_.clear();  // a character starts
            last_ += ch;
          }
          after_ascii_ = c >= 0x20 && c < 0x7F;
        }
        out += ch;
        return;
      case Escape:
        out += ch;
        state_ = c == '[' ? Csi : (c == '(' || c == ')') ? Charset : Ground;
        if (state_ == Ground) after_ascii_ = false;
        sequence_.clear();
        return;
      case Charset:
        out += ch;
        state_ = Ground;
        after_ascii_ = false;
        return;
      case Csi:
        sequence_ += ch;
        if (c < 0x40 || c > 0x7E) return;
        state_ = Ground;
        if (c == 'b' && sequence_.find_first_not_of("0123456789b") == std::string::npos) {
          FUZZ_CHECK(!in_screen_, "CSI %s sent inside GNU screen", sequence_.c_str());
          FUZZ_CHECK(after_ascii_, "CSI %s sent after %zu bytes of a character, the first %02X",
                     sequence_.c_str(), last_.size(),
                     last_.empty() ? 0U : static_cast<unsigned char>(last_[0]));
          after_ascii_ = false;
          out.pop_back();  // the CSI's ESC [
          out.pop_back();
          const int n = sequence_.size() > 1 ? std::stoi(sequence_) : 1;
          for (int i = 0; i < n; ++i) out += last_;
        } else {
          out += sequence_;
          after_ascii_ = false;
        }
        return;
    }
  }

  bool in_screen_;
  State state_ = Ground;
  std::string sequence_;
  std::string last_;          // the last graphic character, as its bytes
  bool after_ascii_ = false;  // the last byte was an ASCII character
};

class Run {
 public:
  Run(const TerminalType& type, bool utf8, Size size)
      : type_(type),
        utf8_(utf8),
        output_(type.caps, utf8),
        rows_(size.rows),
        cols_(size.cols),
        repeats_(type.in_screen) {
    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    vscreen_ = vterm_obtain_screen(vt_);
    callbacks_.moverect = [](VTermRect dest, VTermRect src, void* user) {
      static_cast<Run*>(user)->moved(dest, src);
      return 0;
    };
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Run*>(user)->cursor_shown_ = value->boolean;
      return 1;
    };
    callbacks_.sb_pushline = [](int cols, const VTermScreenCell* cells, void* user) {
      static_cast<Run*>(user)->push_line(cols, cells);
      return 1;
    };
    callbacks_.sb_popline = [](int cols, VTermScreenCell* cells, void* user) {
      return static_cast<Run*>(user)->pop_line(cols, cells) ? 1 : 0;
    };
    vterm_screen_set_callbacks(vscreen_, &callbacks_, this);
    vterm_screen_reset(vscreen_, 1);
    output_.set_size(rows_, cols_);
  }
  ~Run() { vterm_free(vt_); }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Screen& screen() { return screen_; }

  // The shell's text on every cell, the cursor left at `row`, column 1, default colours; the
  // scrollback holds as many lines more of it.
  void fill_before(int cursor_row) {
    std::string text;
    for (int row = 1; row <= rows_; ++row) {
      text += "\x1b[" + std::to_string(row) + ";1H\x1b[38;5;" +
              std::to_string(kBeforeColour + row) + "m";
      for (int col = 1; col <= cols_; ++col) text += utf8_of(kBeforeGlyph + col);
    }
    text += "\x1b[m\x1b[" + std::to_string(cursor_row) + ";1H";
    vterm_input_write(vt_, text.data(), text.size());
    vterm_set_utf8(vt_, utf8_ ? 1 : 0);
    for (int row = rows_; row >= 1; --row) {
      std::vector<VTermScreenCell> line;
      for (int col = 1; col <= cols_; ++col) line.push_back(cell_at(row, col));
      scrollback_.push_front(std::move(line));
    }
    resync();
  }

  void present() {
    if (too_small_) {
      screen_.take_moves();  // drawn whole once the terminal is large enough again
      return;
    }
    std::string out;
    output_.present(screen_, out);
    send(out);
    mark_written();
    std::fill(unsent_.begin(), unsent_.end(), false);
    check();
  }

  // The terminal takes a new size, then the program sees it, as the terminal console does: a
  // notice while it is too small, everything drawn anew once it is large enough, with what
  // lies beyond the screen's rows and columns erased.
  void resize(Size size) {
    const bool changed = size.rows != rows_ || size.cols != cols_;
    rows_ = size.rows;
    cols_ = size.cols;
    vterm_set_size(vt_, rows_, cols_);
    output_.set_size(rows_, cols_);
    std::string out;
    if (rows_ < zan::detail::kLeastRows || cols_ < zan::detail::kLeastCols) {
      if (changed || !too_small_) {
        output_.show_notice(zan::detail::size_notice_text(cols_, rows_, ""), out);
      }
      too_small_ = true;
      send(out);
      return;
    }
    const bool redrawn = too_small_ || changed;
    if (too_small_) {
      output_.drop_notice(out);
      too_small_ = false;
    } else if (changed) {
      output_.forget();
      output_.erase_outside(out);
    }
    send(out);
    if (redrawn) {
      expect_blank();
    } else {
      resync();
    }
    present();
  }

  void forget() {
    output_.forget();
    present();
  }

  // The last present, on a terminal large enough for it.
  void finish() {
    if (too_small_) resize({25, 80});
    present();
  }

  // The end of the program: the terminal given back with the cursor at the start of the row
  // below everything written, the rows below it free for the shell.
  void give_back() {
    finish();
    int lowest = 0;
    for (int row = 1; row <= std::min(kRows, rows_); ++row) {
      for (int col = 1; col <= kCols; ++col) {
        if (screen_.at(row, col).known) lowest = row;
      }
    }
    std::string out;
    output_.give_back(screen_, out);
    send(out);
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
    if (lowest == 0) {
      return;  // nothing written: the cursor stays where the program left it
    }
    if (lowest >= rows_) {
      // A new line below the bottom row scrolls the whole screen.
      FUZZ_CHECK(cursor.row == rows_ - 1 && cursor.col == 0, "given back at %d,%d", cursor.row + 1,
                 cursor.col + 1);
      return;
    }
    FUZZ_CHECK(cursor.row == lowest && cursor.col == 0,
               "given back at %d,%d, the lowest row written %d", cursor.row + 1, cursor.col + 1,
               lowest);
    FUZZ_CHECK(type_.caps.cnorm.empty() || cursor_shown_, "the cursor given back hidden");
    blank_below_ = lowest;
    check();
  }

  // A window move may turn a cell the program wrote into one it did not. The cell stays the
  // program's also when the terminal changes size before the next present: the writes and the
  // move are sent then, to the terminal as it is after the change.
  void before_move() {
    mark_written();
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kCols; ++col) {
        if (screen_.at(row, col).known) unsent_[index(row, col)] = true;
      }
    }
  }

 private:
  NO_COVERAGE static std::size_t index(int row, int col) {
    return static_cast<std::size_t>((row - 1) * kMaxCols + (col - 1));
  }
  NO_COVERAGE Origin& origin(int row, int col) { return origins_[index(row, col)]; }

  NO_COVERAGE VTermScreenCell cell_at(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vscreen_, VTermPos{row - 1, col - 1}, &cell);
    return cell;
  }

  NO_COVERAGE Origin seen(int row, int col) const {
    const VTermScreenCell cell = cell_at(row, col);
    const std::uint32_t ch = cell.chars[0];
    if (ch == 0) return Origin{Origin::Blank};
    if (ch > kBeforeGlyph && ch <= kBeforeGlyph + kMaxCols && VTERM_COLOR_IS_INDEXED(&cell.fg) &&
        cell.fg.indexed.idx > kBeforeColour) {
      return Origin{Origin::Before, cell.fg.indexed.idx - kBeforeColour,
                    static_cast<int>(ch - kBeforeGlyph)};
    }
    return Origin{Origin::Written};
  }

  // The terminal's cells as they are now: at the start, and after a size change, where the
  // terminal itself moves, cuts or adds rows.
  // The cells the program wrote: what the terminal shows there is the program's from now on.
  NO_COVERAGE void mark_written() {
    for (int row = 1; row <= std::min(rows_, kRows); ++row) {
      for (int col = 1; col <= kCols; ++col) {
        if (!screen_.at(row, col).known) continue;
        origin(row, col) = Origin{Origin::Written};
        drawn_ = true;
      }
    }
  }

  // After a change of size nothing but the drawing may show: what the terminal has put in the
  // other cells is not what the program found there.
  NO_COVERAGE void expect_blank() {
    for (int row = 1; row <= rows_; ++row) {
      for (int col = 1; col <= cols_; ++col) {
        origin(row, col) = Origin{unsent_[index(row, col)] ? Origin::Written : Origin::Blank};
      }
    }
  }

  // The scrollback: lines the terminal scrolled off its top, given back as it grows.
  NO_COVERAGE void push_line(int cols, const VTermScreenCell* cells) {
    scrollback_.emplace_back(cells, cells + cols);
    if (scrollback_.size() > 2 * kMaxRows) scrollback_.pop_front();
  }
  NO_COVERAGE bool pop_line(int cols, VTermScreenCell* cells) {
    if (scrollback_.empty()) return false;
    const std::vector<VTermScreenCell>& line = scrollback_.back();
    VTermScreenCell blank{};
    blank.width = 1;
    vterm_state_get_default_colors(vterm_obtain_state(vt_), &blank.fg, &blank.bg);
    for (int col = 0; col < cols; ++col) {
      cells[col] =
          static_cast<std::size_t>(col) < line.size() ? line[static_cast<std::size_t>(col)] : blank;
    }
    scrollback_.pop_back();
    return true;
  }

  NO_COVERAGE void resync() {
    for (int row = 1; row <= rows_; ++row) {
      for (int col = 1; col <= cols_; ++col) {
        origin(row, col) = unsent_[index(row, col)] ? Origin{Origin::Written} : seen(row, col);
      }
    }
  }

  // A scroll the terminal made: the rows move, the ones it leaves are blank.
  NO_COVERAGE void moved(VTermRect dest, VTermRect src) {
    const std::vector<Origin> before = origins_;
    auto at = [&](int r, int c) { return before[static_cast<std::size_t>(r * kMaxCols + c)]; };
    for (int r = std::min(src.start_row, dest.start_row); r < std::max(src.end_row, dest.end_row);
         ++r) {
      for (int c = std::min(src.start_col, dest.start_col); c < std::max(src.end_col, dest.end_col);
           ++c) {
        const bool in_dest =
            r >= dest.start_row && r < dest.end_row && c >= dest.start_col && c < dest.end_col;
        origin(r + 1, c + 1) =
            in_dest ? at(r - dest.start_row + src.start_row, c - dest.start_col + src.start_col)
                    : Origin{Origin::Blank};
      }
    }
  }

  void send(const std::string& out) {
    if (!type_.caps.bce) watch_.feed(out);
    const std::string expanded = repeats_.expand(out);
    if (!expanded.empty()) vterm_input_write(vt_, expanded.data(), expanded.size());
  }

  NO_COVERAGE void check() {
    if (too_small_) return;
    for (int row = 1; row <= rows_; ++row) {
      for (int col = 1; col <= cols_; ++col) {
        const bool in_model = row <= kRows && col <= kCols;
        if (in_model && screen_.at(row, col).known) {
          check_written(row, col);
        } else {
          check_left_alone(row, col, in_model);
        }
      }
    }
    check_cursor();
  }

  NO_COVERAGE void check_written(int row, int col) {
    if (type_.caps.last_cell_scrolls && row == rows_ && col == cols_) return;
    const Cell& want = screen_.at(row, col);
    const VTermScreenCell cell = cell_at(row, col);
    std::uint32_t glyph = zan::cp437_unicode(want.code);
    if (!utf8_) {
      const TerminalOutput::Glyph plain = output_.plain_glyph(want.code);
      glyph = plain.acs ? line_drawing[static_cast<unsigned char>(plain.ch) & 0x7F]
                        : static_cast<unsigned char>(plain.ch);
      if (want.code > 0x20 && want.code < 0x7F) {
        FUZZ_CHECK(glyph == want.code, "ASCII %d stands as U+%04X", want.code, glyph);
      }
    }
    const std::uint32_t shown = cell.chars[0] == 0 ? 0x20 : cell.chars[0];
    FUZZ_CHECK(shown == glyph && cell.chars[1] == 0,
               "%s %s: row %d, column %d shows U+%04X for code %d (U+%04X)", type_.name.c_str(),
               utf8_ ? "UTF-8" : "plain", row, col, shown, want.code, glyph);
    if (type_.caps.setaf.empty() || type_.caps.setab.empty()) {
      FUZZ_CHECK(cell.attrs.reverse == (want.bg != 0) && VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) &&
                     VTERM_COLOR_IS_DEFAULT_BG(&cell.bg),
                 "%s: row %d, column %d, %d on %d: reverse %d", type_.name.c_str(), row, col,
                 want.fg, want.bg, cell.attrs.reverse);
      return;
    }
    const bool fg_ok =
        VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx == kAnsi[want.fg & 7];
    const bool bg_ok =
        VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == kAnsi[want.bg & 7];
    FUZZ_CHECK(fg_ok && bg_ok && !cell.attrs.reverse,
               "%s: row %d, column %d, BIOS %d on %d, shows index %d on %d (reverse %d)",
               type_.name.c_str(), row, col, want.fg, want.bg,
               VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1,
               VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1, cell.attrs.reverse);
  }

  NO_COVERAGE void check_left_alone(int row, int col, bool in_model) {
    const Origin was = origin(row, col);
    if (was.kind == Origin::Written) return;  // the program's once; it may show anything
    const Origin now = seen(row, col);
    if (now == was) return;
    const bool may_erase = !in_model || (blank_below_ > 0 && row > blank_below_);
    FUZZ_CHECK(now.kind == Origin::Blank && may_erase,
               "%s %dx%d: row %d, column %d, never written, shows %s %d,%d where it showed %s "
               "%d,%d",
               type_.name.c_str(), rows_, cols_, row, col,
               now.kind == Origin::Blank     ? "a blank"
               : now.kind == Origin::Written ? "the program's output"
                                             : "the text from",
               now.row, now.col, was.kind == Origin::Blank ? "a blank" : "the text from", was.row,
               was.col);
  }

  // Where the model has the cursor, at most on the terminal's last row and in column 80; until
  // the program writes something it stays where the terminal had it.
  NO_COVERAGE void check_cursor() {
    if (blank_below_ > 0) return;  // given back: checked there
    if (screen_.cursor_visible()) {
      FUZZ_CHECK(type_.caps.cnorm.empty() || cursor_shown_, "%s: the cursor hidden",
                 type_.name.c_str());
      if (!drawn_) return;
      VTermPos cursor;
      vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
      const int row = std::min(screen_.cursor_row(), rows_);
      const int col = std::min(screen_.cursor_col(), kCols);
      FUZZ_CHECK(cursor.row == row - 1 && cursor.col == col - 1,
                 "%s: the cursor at %d,%d, the model's at %d,%d", type_.name.c_str(),
                 cursor.row + 1, cursor.col + 1, screen_.cursor_row(), screen_.cursor_col());
    } else {
      FUZZ_CHECK(type_.caps.civis.empty() || !cursor_shown_, "%s: the cursor shown",
                 type_.name.c_str());
    }
  }

  const TerminalType& type_;
  bool utf8_;
  Screen screen_;
  TerminalOutput output_;
  int rows_;
  int cols_;
  bool too_small_ = false;
  bool drawn_ = false;   // a present has had a cell to write
  int blank_below_ = 0;  // once given back, rows below this one may be blank
  bool cursor_shown_ = true;
  VTerm* vt_ = nullptr;
  VTermScreen* vscreen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  std::vector<Origin> origins_ = std::vector<Origin>(kMaxRows * kMaxCols);
  std::deque<std::vector<VTermScreenCell>> scrollback_;
  // The cells the program had written at a window move that no present has sent since.
  std::vector<bool> unsent_ = std::vector<bool>(kMaxRows * kMaxCols);
  NoBceWatch watch_;
  RepeatExpander repeats_;
};

Cell any_cell(Input& in) {
  const std::uint8_t colours = in.byte();
  return Cell{in.byte(), static_cast<std::uint8_t>(colours & 7),
              static_cast<std::uint8_t>((colours >> 4) & 7), true};
}

// One operation on the model, or a present, a size change or a forget. Each argument is read
// in a statement of its own: the order of a call's arguments is the compiler's choice.
void operate(Run& run, Input& in) {
  Screen& screen = run.screen();
  switch (in.byte() % 14) {
    case 0:
    case 1: {  // a text, mostly short, often with line drawing
      const int length = in.byte() % 4 == 0 ? in.in(0, 200) : in.in(0, 12);
      std::string text;
      for (int i = 0; i < length; ++i) text += static_cast<char>(in.byte());
      screen.print(text, in.byte() % 2 == 0 ? LineEnd::Stay : LineEnd::End);
      return;
    }
    case 2: {
      const std::uint8_t colours = in.byte();
      screen.set_colour(colours & 7, (colours >> 4) & 7);
      return;
    }
    case 3: {
      const int row = in.in(1, kRows);
      screen.move_cursor(row, in.in(1, kCols + 1));
      return;
    }
    case 4:
      screen.show_cursor(in.byte() % 2 == 0);
      return;
    case 5: {
      const int top = in.in(1, kRows);
      screen.set_viewport(top, in.in(1, kRows));
      return;
    }
    case 6:
      screen.clear_viewport();
      return;
    case 7:
    case 8: {  // a window move, full width more often than not
      const std::uint8_t shape = in.byte();
      const int top = in.in(1, kRows);
      const int bottom = in.in(1, kRows);
      const int left = shape % 4 != 0 ? 1 : in.in(1, kCols);
      const int right = shape % 4 != 0 ? kCols : in.in(1, kCols);
      const int rows = (shape >> 2) % 4 == 0 ? 0 : in.in(1, 26);
      Cell blank = any_cell(in);
      if ((shape >> 4) % 4 != 0) blank.code = ' ';
      run.before_move();
      screen.move_window(top, left, bottom, right, rows, (shape & 0x80) != 0, blank);
      return;
    }
    case 9: {
      const int row = in.in(1, kRows);
      const int col = in.in(1, kCols);
      screen.put(row, col, any_cell(in));
      return;
    }
    case 10:
      screen.end_line();
      return;
    case 11:
    case 12:
      run.present();
      return;
    case 13: {
      const std::uint8_t what = in.byte();
      if (what % 16 == 0) {
        run.forget();
      } else {
        run.resize(kSizes[what % std::size(kSizes)]);
      }
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const char* name : zan::test::kRecordedTerminals) {
    const auto terminal = zan::test::recorded_terminal(name);
    FUZZ_CHECK(terminal.has_value(), "a recorded terminal description is missing");
    types.push_back({name, TerminalCaps::from_description(*terminal, false)});
    types_in_screen.push_back(
        {std::string(name) + " in screen", TerminalCaps::from_description(*terminal, true), true});
  }

  VTerm* vt = vterm_new(1, 128);
  VTermScreen* vscreen = vterm_obtain_screen(vt);
  vterm_screen_reset(vscreen, 1);
  std::string all = "\x1b(0";
  for (int c = 0x20; c < 0x7F; ++c) all += static_cast<char>(c);
  vterm_input_write(vt, all.data(), all.size());
  for (int c = 0x20; c < 0x7F; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vscreen, VTermPos{0, c - 0x20}, &cell);
    line_drawing[static_cast<std::size_t>(c)] = cell.chars[0];
  }
  vterm_free(vt);
  return 0;
}

// The first bytes choose the terminal type (and whether inside GNU screen), the locale, the size
// and where the shell left the cursor; the rest are operations with their arguments. Each
// present is checked, and the last one; with its last bit set the terminal is given back at the
// end.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  Input in(data, size);
  const std::size_t chosen = in.byte();
  const bool in_screen = chosen / types.size() % 2 == 1;
  const TerminalType& type = (in_screen ? types_in_screen : types)[chosen % types.size()];
  const std::uint8_t setup = in.byte();
  const Size start = kSizes[(setup >> 1) % kStartSizes];
  Run run(type, (setup & 1) != 0, start);
  run.fill_before(in.in(1, start.rows));
  while (!in.empty()) operate(run, in);
  if ((data[size - 1] & 1) != 0) {
    run.give_back();
  } else {
    run.finish();
  }
  return 0;
}
