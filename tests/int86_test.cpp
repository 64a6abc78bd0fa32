// The interrupt-call toolkit: INT86's video scrolls on the screen model, the numbers it refuses,
// the requests it hands back untouched, INT86X, PTR86, ABSOLUTE and their table entries.
#include "int86/int86.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "test_hooks.h"
#include "zan/runtime.h"
#include "zan/zanlib.h"
#include "zan/zanlib_build.h"

namespace {

// Row r holds its letter ('A' for row 1 ... 'Y' for row 25) in colours of its own, so a moved
// cell shows where it came from, character and attribute.
std::uint8_t fg_of_row(int row) {
  // The foreground is 0 to 6 and so never the 7 that most requests give to blanks. Together with
  // the background, which repeats every 8 rows, a pair of colours would recur only after 56 rows,
  // so each of the 25 rows has a pair of its own.
  return static_cast<std::uint8_t>(row % 7);
}
std::uint8_t bg_of_row(int row) {
  return static_cast<std::uint8_t>((row + 3) % 8);
}
// Undoes the lettering of fill_screen, 'A' to 1 and 'Y' to 25, so that a moved cell can be checked
// against the colours of the row it came from.
int row_of_letter(std::uint8_t code) {
  return code - 'A' + 1;
}

void fill_screen() {
  for (int r = 1; r <= zan::kRows; ++r) {
    for (int c = 1; c <= zan::kCols; ++c) {
      zan::screen().put(r, c, {static_cast<std::uint8_t>('A' + r - 1), fg_of_row(r), bg_of_row(r)});
    }
  }
}

// Column `col` read from top to bottom, one character per row.
std::string column_text(int col) {
  std::string text;
  for (int r = 1; r <= zan::kRows; ++r) text += static_cast<char>(zan::screen().at(r, col).code);
  return text;
}

// What column_text gives for a column that no scroll has touched: one letter for each of the 25
// rows.
const std::string kUntouched = "ABCDEFGHIJKLMNOPQRSTUVWXY";

// Packs two byte values into a register, the high one first: word(2, 10) is 0x020A. Going through
// the unsigned type keeps the bit pattern when the high byte is 128 or more and the result is
// negative.
std::int16_t word(int high, int low) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(high * 256 + low));
}

class Int86Test : public ::testing::Test {
 protected:
  void SetUp() override {
    console_ = &zan::reset_for_test();
    fill_screen();
    // A place inside the usual window, so a scroll that moved the cursor or left it at a corner of
    // the window would show.
    zan::MOVE_CURSOR(3, 17);
  }

  // Not owned here. Each SetUp resets the run-time and takes the address anew, so a pointer kept
  // from before a reset must not be used.
  zan::HeadlessConsole* console_ = nullptr;
};

// Each request names a window of rows 3-6 and columns 11-20 (CH 2, CL 10, DH 5, DL 19) unless
// it says otherwise; `inside` is what every column of the window then reads from top to bottom.
TEST_F(Int86Test, VideoScrollsMoveOrBlankOnlyTheWindow) {
  struct Case {
    const char* name;
    std::int16_t ax;
    std::int16_t bx;
    std::int16_t cx;
    std::int16_t dx;
    int left;  // the window's columns as they end up on the screen, 1-based
    int right;
    std::string inside;
  };
  const std::int16_t cx = word(2, 10);
  const std::int16_t dx = word(5, 19);
  // AH 6 moves the window up and 7 down, and AL is the number of rows. Rows 3-6 hold CDEF: up one
  // gives DEF and a blank, down three gives three blanks and C. An AL of 0, or one of at least the
  // window's height, blanks it. Reversed corners change nothing. A window over the edge is cut:
  // rows 21-41 become 21-25, so UVWXY turns into VWXY and a blank.
  const Case cases[] = {
      {"up one row", 0x0601, 0x0700, cx, dx, 11, 20, "ABDEF GHIJKLMNOPQRSTUVWXY"},
      {"down one row", 0x0701, 0x0700, cx, dx, 11, 20, "AB CDEGHIJKLMNOPQRSTUVWXY"},
      {"up two rows", 0x0602, 0x0700, cx, dx, 11, 20, "ABEF  GHIJKLMNOPQRSTUVWXY"},
      {"down three rows", 0x0703, 0x0700, cx, dx, 11, 20, "AB   CGHIJKLMNOPQRSTUVWXY"},
      {"AL 0 blanks", 0x0600, 0x0700, cx, dx, 11, 20, "AB    GHIJKLMNOPQRSTUVWXY"},
      {"AL 0 down blanks", 0x0700, 0x0700, cx, dx, 11, 20, "AB    GHIJKLMNOPQRSTUVWXY"},
      {"AL the height blanks", 0x0604, 0x0700, cx, dx, 11, 20, "AB    GHIJKLMNOPQRSTUVWXY"},
      {"AL 200 blanks", 0x06C8, 0x0700, cx, dx, 11, 20, "AB    GHIJKLMNOPQRSTUVWXY"},
      {"AL 200 down blanks", 0x07C8, 0x0700, cx, dx, 11, 20, "AB    GHIJKLMNOPQRSTUVWXY"},
      {"blanks take BH's colours", 0x0601, 0x1E00, cx, dx, 11, 20, "ABDEF GHIJKLMNOPQRSTUVWXY"},
      {"BH's high bits dropped", 0x0600, static_cast<std::int16_t>(0xF400), cx, dx, 11, 20,
       "AB    GHIJKLMNOPQRSTUVWXY"},
      {"one-row window up", 0x0601, 0x0700, word(2, 10), word(2, 19), 11, 20,
       "AB DEFGHIJKLMNOPQRSTUVWXY"},
      {"one-row window down", 0x0701, 0x0700, word(2, 10), word(2, 19), 11, 20,
       "AB DEFGHIJKLMNOPQRSTUVWXY"},
      {"one cell", 0x0600, 0x0700, word(0, 0), word(0, 0), 1, 1, " BCDEFGHIJKLMNOPQRSTUVWXY"},
      {"rows reversed", 0x0601, 0x0700, word(5, 10), word(2, 19), 11, 20, kUntouched},
      {"columns reversed", 0x0601, 0x0700, word(2, 19), word(5, 10), 11, 20, kUntouched},
      {"clipped to the screen", 0x0601, 0x0700, word(20, 10), word(40, 200), 11, 80,
       "ABCDEFGHIJKLMNOPQRSTVWXY "},
      {"whole screen down", 0x0701, 0x0700, word(0, 0), word(24, 79), 1, 80,
       " ABCDEFGHIJKLMNOPQRSTUVWX"},
      {"below the screen", 0x0600, 0x0700, word(30, 10), word(40, 19), 11, 20, kUntouched},
      {"right of the screen", 0x0600, 0x0700, word(2, 90), word(5, 99), 11, 20, kUntouched},
      {"another function", 0x0201, 0x0700, cx, dx, 11, 20, kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs the set-up again for each case, since a scroll would otherwise start from the screen
    // the last one left. The count of presents is read afterwards because the console is reset
    // too.
    SetUp();
    const int presents = console_->presents();
    std::int16_t interrupt = zan::kVideoInterrupt;
    zan::Registers in{c.ax, c.bx, c.cx, c.dx, 11, 12, 13, 14};
    zan::Registers out{};
    zan::INT86(interrupt, in, out);

    EXPECT_EQ(interrupt, 0x10);
    // A scroll returns nothing in the registers: the input stays as it was and the output is a
    // copy of it, whether or not the request moved anything. The values 11 to 14 differ so that
    // swapped fields would be noticed.
    for (const zan::Registers* r : {&in, &out}) {
      EXPECT_EQ(r->ax, c.ax);
      EXPECT_EQ(r->bx, c.bx);
      EXPECT_EQ(r->cx, c.cx);
      EXPECT_EQ(r->dx, c.dx);
      EXPECT_EQ(r->bp, 11);
      EXPECT_EQ(r->si, 12);
      EXPECT_EQ(r->di, 13);
      EXPECT_EQ(r->flags, 14);
    }
    EXPECT_EQ(zan::screen().cursor_row(), 3);
    EXPECT_EQ(zan::screen().cursor_col(), 17);

    // BH holds the colours of the blanks, the foreground in its low three bits and the background
    // in bits 4 to 6. 0x1E gives 6 on 1 and 0xF4 gives 4 on 7; bits 3 and 7 are dropped.
    const std::uint8_t blank_fg = static_cast<std::uint8_t>((c.bx >> 8) & 7);
    const std::uint8_t blank_bg = static_cast<std::uint8_t>((c.bx >> 12) & 7);
    for (int col = 1; col <= zan::kCols; ++col) {
      const bool inside = col >= c.left && col <= c.right;
      ASSERT_EQ(column_text(col), inside ? c.inside : kUntouched) << "column " << col;
      for (int row = 1; row <= zan::kRows; ++row) {
        const zan::Cell& cell = zan::screen().at(row, col);
        // fill_screen writes letters only, so a blank must come from the scroll and carry BH's
        // colours. A letter must still have the colours of its first row, wherever it is now.
        if (cell.code == ' ') {
          ASSERT_EQ(cell.fg, blank_fg) << row << "," << col;
          ASSERT_EQ(cell.bg, blank_bg) << row << "," << col;
        } else {
          ASSERT_EQ(cell.fg, fg_of_row(row_of_letter(cell.code))) << row << "," << col;
          ASSERT_EQ(cell.bg, bg_of_row(row_of_letter(cell.code))) << row << "," << col;
        }
      }
    }
    // A visible change has to reach the console before INT86 returns. For requests that change
    // nothing, the number of presents is left open.
    if (c.inside != kUntouched) {
      EXPECT_GT(console_->presents(), presents);
    }
  }
}

TEST_F(Int86Test, NumbersOutside0To255IssueNothingAndBecomeMinusOne) {
  for (const std::int16_t number :
       {std::int16_t{256}, std::int16_t{-1}, std::int16_t{-32768}, std::int16_t{32767}}) {
    SCOPED_TRACE(number);
    std::int16_t interrupt = number;
    // These registers would blank the whole screen if they were issued, so an untouched column
    // proves that the request was not carried out. The output keeps its earlier values here; it is
    // not overwritten with a copy of the input.
    zan::Registers in{0x0600, 0x0700, 0, word(24, 79), 1, 2, 3, 4};
    zan::Registers out{5, 6, 7, 8, 9, 10, 11, 12};
    zan::INT86(interrupt, in, out);
    EXPECT_EQ(interrupt, -1);
    EXPECT_EQ(in.ax, 0x0600);
    EXPECT_EQ(in.dx, word(24, 79));
    EXPECT_EQ(in.flags, 4);
    EXPECT_EQ(out.ax, 5);
    EXPECT_EQ(out.cx, 7);
    EXPECT_EQ(out.flags, 12);
    EXPECT_EQ(column_text(1), kUntouched);

    std::int16_t interrupt_x = number;
    zan::RegistersX in_x{0x0600, 0x0700, 0, word(24, 79), 1, 2, 3, 4, 5, 6};
    zan::RegistersX out_x{};
    zan::INT86X(interrupt_x, in_x, out_x);
    EXPECT_EQ(interrupt_x, -1);
    EXPECT_EQ(out_x.ax, 0);
    EXPECT_EQ(out_x.es, 0);
    EXPECT_EQ(column_text(80), kUntouched);
  }
}

TEST_F(Int86Test, OtherInterruptsHandTheRegistersBack) {
  for (const std::int16_t number :
       {std::int16_t{0}, std::int16_t{0x21}, std::int16_t{0x16}, std::int16_t{255}}) {
    SCOPED_TRACE(number);
    std::int16_t interrupt = number;
    // A video scroll's registers, so that issuing them to the wrong service would show.
    zan::Registers in{0x0600, 0x0700, 0, word(24, 79), -1, -2, -3, -4};
    zan::Registers out{};
    zan::INT86(interrupt, in, out);
    EXPECT_EQ(interrupt, number);
    EXPECT_EQ(out.ax, in.ax);
    EXPECT_EQ(out.bx, in.bx);
    EXPECT_EQ(out.dx, in.dx);
    EXPECT_EQ(out.bp, -1);
    EXPECT_EQ(out.si, -2);
    EXPECT_EQ(out.di, -3);
    EXPECT_EQ(out.flags, -4);
    EXPECT_EQ(column_text(40), kUntouched);
  }
}

// Scrolling the full screen up loses row 1 and blanks row 25. DS and ES play no part in the scroll
// and are just handed back; one is negative to check that the sign survives.
TEST_F(Int86Test, Int86xScrollsTooAndCopiesTheSegmentRegisters) {
  std::int16_t interrupt = 0x10;
  zan::RegistersX in{0x0601, 0x0700, word(0, 0), word(24, 79), 1, 2, 3, 4, 0x1234, -5};
  zan::RegistersX out{};
  zan::INT86X(interrupt, in, out);
  EXPECT_EQ(column_text(1), "BCDEFGHIJKLMNOPQRSTUVWXY ");
  EXPECT_EQ(out.ax, 0x0601);
  EXPECT_EQ(out.dx, word(24, 79));
  EXPECT_EQ(out.flags, 4);
  EXPECT_EQ(out.ds, 0x1234);
  EXPECT_EQ(out.es, -5);
}

// Input and output are the same object here, so filling the output must not spoil the request. The
// window is rows 1 and 2: A moves down over B, and row 1 becomes blank.
TEST_F(Int86Test, OneSetMayBeBothInputAndOutput) {
  std::int16_t interrupt = 0x10;
  zan::Registers regs{0x0701, 0x0700, word(0, 0), word(1, 79), 0, 0, 0, 7};
  zan::INT86(interrupt, regs, regs);
  EXPECT_EQ(column_text(5), " ACDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(regs.ax, 0x0701);
  EXPECT_EQ(regs.flags, 7);
}

// Each request is paced by the run-time's pause step; with a step of 0 nothing waits at all.
TEST_F(Int86Test, EachRequestIsPacedByThePauseStep) {
  std::int16_t interrupt = 0x10;
  zan::Registers in{0x0601, 0x0700, word(0, 0), word(11, 79), 0, 0, 0, 0};
  zan::Registers out{};
  zan::INT86(interrupt, in, out);
  EXPECT_EQ(console_->waited_us(), 0);

  // From here a request waits 250 steps of 100 microseconds, so two of them make 50000. The first
  // ran with a step of 0 and added nothing. The three scrolls together move rows 1-12 up by three,
  // as the column below shows.
  zan::set_pause_step_us(100);
  zan::INT86(interrupt, in, out);
  zan::INT86(interrupt, in, out);
  EXPECT_EQ(console_->waited_us(), 2 * 250 * 100);
  EXPECT_EQ(column_text(1), "DEFGHIJKL   MNOPQRSTUVWXY");
}

TEST(Ptr86, SplitsRealModeAddressesAndRefusesOthers) {
  struct Case {
    std::int32_t address;
    std::int16_t segment;
    std::int16_t offset;
  };
  // The segment is the address divided by 16 and the offset is the remainder: 0x12345 gives 0x1234
  // and 5. Addresses beyond 20 bits and negative ones give -1 for both. A segment of -1 alone is
  // no refusal, as 0xFFFFF gives 0xFFFF, which reads as -1, with offset 15.
  const Case cases[] = {
      {0, 0, 0},         {0x12345, 0x1234, 5}, {0xB8000, static_cast<std::int16_t>(0xB800), 0},
      {0xFFFFF, -1, 15}, {0x100000, -1, -1},   {-1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    std::int32_t address = c.address;
    // Neither 99 is an expected result, so a routine that left an output unset would be caught.
    std::int16_t segment = 99;
    std::int16_t offset = 99;
    zan::PTR86(address, segment, offset);
    EXPECT_EQ(segment, c.segment);
    EXPECT_EQ(offset, c.offset);
    EXPECT_EQ(address, c.address);
  }
}

TEST(Absolute, RunsNothingAndSaysSo) {
  std::int16_t offset = 0x100;
  try {
    zan::ABSOLUTE(offset);
    FAIL() << "ABSOLUTE returned";
  } catch (const zan::RuntimeError& e) {
    EXPECT_STREQ(e.what(), "ABSOLUTE: machine code cannot be called on this system");
  }
  EXPECT_EQ(offset, 0x100);
}

// The toolkit through zanlib.exe's table, as a program reaches it: the library works on the
// program's own screen.
TEST(ToolkitTable, ExportsTheFourRoutinesByName) {
  // This test has no fixture class, so it resets the run-time and fills the screen itself.
  zan::reset_for_test();
  fill_screen();
  const zan::Library lib = zan::load_zanlib(ZAN_BIN_DIR "/zanlib.exe", ZANLIB_BUILD_ID);
  // The routine is looked up by name, and the signature given here is the type it is called
  // through, so it must match the parameters of the exported routine.
  auto* int86 = lib.routine<void(std::int16_t&, zan::Registers&, zan::Registers&)>("INT86");
  auto* int86x = lib.routine<void(std::int16_t&, zan::RegistersX&, zan::RegistersX&)>("INT86X");
  auto* ptr86 = lib.routine<void(std::int32_t&, std::int16_t&, std::int16_t&)>("PTR86");
  auto* absolute = lib.routine<void(std::int16_t&)>("ABSOLUTE");

  std::int16_t interrupt = 0x10;
  zan::Registers in{0x0600, 0x0700, word(0, 0), word(0, 79), 0, 0, 0, 0};
  zan::Registers out{};
  int86(interrupt, in, out);
  // The blank row appears on the screen of this process, and row 2 shows that the window's lower
  // edge was kept.
  EXPECT_EQ(zan::screen().row_text(1), std::string(80, ' '));
  EXPECT_EQ(zan::screen().row_text(2), std::string(80, 'B'));

  std::int16_t refused = 256;
  zan::RegistersX in_x{};
  zan::RegistersX out_x{};
  int86x(refused, in_x, out_x);
  EXPECT_EQ(refused, -1);

  std::int32_t address = 0x12345;
  std::int16_t segment = 0;
  std::int16_t offset = 0;
  ptr86(address, segment, offset);
  EXPECT_EQ(segment, 0x1234);

  std::int16_t code = 0;
  // The exception is thrown inside the loaded library and caught here, so both sides must agree on
  // the type zan::RuntimeError.
  EXPECT_THROW(absolute(code), zan::RuntimeError);
}

}  // namespace
