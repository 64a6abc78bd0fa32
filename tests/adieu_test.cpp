// adieu without a terminal: its window routines on the real INT86, and the graduation sequence's
// screens at every key it waits for, from the screen it finds to the end by Esc.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "graduation.h"
#include "int86/int86.h"
#include "support/adieu_screens.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "test_hooks.h"
#include "windows.h"
#include "zan/runtime.h"

namespace {

namespace fs = std::filesystem;
using namespace zan::test;

// The screen found at start: row r is 80 copies of the r-th small letter, green on blue, so that
// a blank of attribute 7 (white on black) stands out.
std::string found_row(int row) {
  return std::string(80, static_cast<char>('a' + row - 1));
}

std::string column_text(const zan::Screen& s, int col) {
  std::string text;
  for (int r = 1; r <= zan::kRows; ++r) text += static_cast<char>(s.at(r, col).code);
  return text;
}

// Rows 1 to 24 against a golden screen, row 25 against the screen found at start.
void expect_screen(const zan::Screen& s, const std::array<std::string, 24>& rows) {
  for (int r = 1; r <= 24; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_EQ(s.row_text(r), rows[r - 1]);
  }
  EXPECT_EQ(s.row_text(25), found_row(25));
}

void expect_same_screen(const zan::Screen& a, const zan::Screen& b) {
  for (int r = 1; r <= zan::kRows; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_EQ(a.row_text(r), b.row_text(r));
  }
}

class AdieuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("adieu_");
    old_dir_ = fs::current_path();
    fs::current_path(dir_);
    fresh_screen();
  }
  void TearDown() override { fs::current_path(old_dir_); }

  void fresh_screen() {
    console_ = &zan::reset_for_test();
    fill_letter_rows(zan::screen(), 'a', 2, 1);
  }

  static void write_mark(const std::string& bytes) {
    std::ofstream(kMark, std::ios::binary) << bytes;
  }

  // Runs adieu's sequence on `keys` until END_PROGRAM; the status it ends with, or nothing when
  // the keys ran out first.
  std::optional<int> run(const std::string& keys) {
    console_->type(keys);
    console_->keep_snapshots(true);
    try {
      zan::Graduation(&zan::INT86).run();
    } catch (const zan::ProgramEnd& end) {
      return end.status();
    } catch (const zan::InputClosed&) {
    }
    return std::nullopt;
  }

  static constexpr const char* kMark = "MARK.ZAN";
  fs::path dir_;
  fs::path old_dir_;
  zan::HeadlessConsole* console_ = nullptr;
};

TEST_F(AdieuTest, WindowRoutinesSplitAndClearTheirWindows) {
  const zan::Window upper_half{0, 0, 11, 79};
  const zan::Window lower_half{12, 0, 23, 79};
  const zan::Window frame_window{6, 18, 16, 60};
  struct Case {
    const char* name;
    int split_pairs;
    bool clear_frame;
    int left;  // the columns that change, with what each then reads from top to bottom
    int right;
    std::string inside;
  };
  const std::string untouched = "abcdefghijklmnopqrstuvwxy";
  const Case cases[] = {
      {"one split pair", 1, false, 1, 80, "bcdefghijkl  mnopqrstuvwy"},
      {"two split pairs", 2, false, 1, 80, "cdefghijkl    mnopqrstuvy"},
      {"twelve split pairs", 12, false, 1, 80, "                        y"},
      {"frame window cleared", 0, true, 19, 61, "abcdef           rstuvwxy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_screen();
    zan::MOVE_CURSOR(5, 9);
    zan::WindowRoutines windows(&zan::INT86);
    for (int i = 0; i < c.split_pairs; ++i) {
      windows.SCROLL_UP(upper_half);
      windows.SCROLL_DOWN(lower_half);
    }
    if (c.clear_frame) windows.CLEAR_WINDOW(frame_window);

    const zan::Screen& s = zan::screen();
    for (int col = 1; col <= zan::kCols; ++col) {
      const bool inside = col >= c.left && col <= c.right;
      ASSERT_EQ(column_text(s, col), inside ? c.inside : untouched) << "column " << col;
      for (int row = 1; row <= zan::kRows; ++row) {
        const zan::Cell& cell = s.at(row, col);
        const int want_fg = cell.code == ' ' ? 7 : 2;
        const int want_bg = cell.code == ' ' ? 0 : 1;
        ASSERT_EQ(cell.fg, want_fg) << row << "," << col;
        ASSERT_EQ(cell.bg, want_bg) << row << "," << col;
      }
    }
    EXPECT_EQ(s.cursor_row(), 5);
    EXPECT_EQ(s.cursor_col(), 9);
    // Only AX to DX are ever set; the output set is what INT86 gave back for the last request.
    EXPECT_EQ(windows.input().bp, 0);
    EXPECT_EQ(windows.input().si, 0);
    EXPECT_EQ(windows.input().di, 0);
    EXPECT_EQ(windows.input().flags, 0);
    EXPECT_EQ(windows.output().ax, windows.input().ax);
    EXPECT_EQ(windows.output().dx, windows.input().dx);
  }
}

// One request to the video service as adieu makes it: the registers, where they live, and the
// screen that the request finds.
struct Request {
  const std::int16_t* interrupt_at;
  std::int16_t interrupt;
  zan::Registers in;
  const zan::Registers* in_at;
  const zan::Registers* out_at;
  std::vector<std::string> rows;  // rows 1-25 before the request
};

std::vector<Request>* g_requests = nullptr;

// INT86 that notes each request before the real one carries it out.
void recording_int86(std::int16_t& interrupt, zan::Registers& in, zan::Registers& out) {
  std::vector<std::string> rows;
  for (int r = 1; r <= zan::kRows; ++r) rows.push_back(zan::screen().row_text(r));
  g_requests->push_back({&interrupt, interrupt, in, &in, &out, std::move(rows)});
  zan::INT86(interrupt, in, out);
}

// A whole pass, on the screen that adieu finds: 24 split requests, the frame window blanked,
// 24 again. Each routine has its own interrupt number (16); all share one pair of sets.
TEST_F(AdieuTest, EveryWindowRequestCarriesItsRegisters) {
  struct Kind {
    const char* name;  // the routine and its window
    int routine;       // which of the three: its interrupt number is its own
    std::int16_t ax;
    std::int16_t cx;
    std::int16_t dx;
  };
  const Kind up_upper{"SCROLL_UP on UPPER_HALF", 0, 1537, 0 * 256 + 0, 11 * 256 + 79};
  const Kind down_lower{"SCROLL_DOWN on LOWER_HALF", 1, 1793, 12 * 256 + 0, 23 * 256 + 79};
  const Kind clear_frame{"CLEAR_WINDOW on FRAME_WINDOW", 2, 1536, 6 * 256 + 18, 16 * 256 + 60};
  std::vector<const Kind*> expected;
  for (int i = 0; i < 12; ++i) expected.insert(expected.end(), {&up_upper, &down_lower});
  expected.push_back(&clear_frame);
  for (int i = 0; i < 12; ++i) expected.insert(expected.end(), {&up_upper, &down_lower});

  write_mark("123456");
  std::vector<Request> requests;
  g_requests = &requests;
  console_->type("abc\x1b");
  try {
    zan::Graduation(&recording_int86).run();
  } catch (const zan::ProgramEnd& end) {
    EXPECT_EQ(end.status(), 0);
  }
  g_requests = nullptr;

  ASSERT_EQ(requests.size(), expected.size());
  const std::int16_t* interrupt_of[3] = {requests[0].interrupt_at, requests[1].interrupt_at,
                                         requests[24].interrupt_at};
  EXPECT_NE(interrupt_of[0], interrupt_of[1]);
  EXPECT_NE(interrupt_of[0], interrupt_of[2]);
  EXPECT_NE(interrupt_of[1], interrupt_of[2]);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const Kind& kind = *expected[i];
    const Request& r = requests[i];
    SCOPED_TRACE("request " + std::to_string(i + 1) + ": " + kind.name);
    EXPECT_EQ(r.interrupt, 16);
    EXPECT_EQ(r.interrupt_at, interrupt_of[kind.routine]);
    EXPECT_EQ(r.in.ax, kind.ax);
    EXPECT_EQ(r.in.bx, 1792);
    EXPECT_EQ(r.in.cx, kind.cx);
    EXPECT_EQ(r.in.dx, kind.dx);
    EXPECT_EQ(r.in.bp, 0);
    EXPECT_EQ(r.in.si, 0);
    EXPECT_EQ(r.in.di, 0);
    EXPECT_EQ(r.in.flags, 0);
    EXPECT_EQ(r.in_at, requests[0].in_at);
    EXPECT_EQ(r.out_at, requests[0].out_at);
    EXPECT_NE(r.in_at, r.out_at);
  }
  // Nothing was cleared or printed before the first request: it finds the screen as it was.
  for (int row = 1; row <= zan::kRows; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(requests[0].rows[static_cast<std::size_t>(row - 1)], found_row(row));
  }
}

TEST_F(AdieuTest, PagesTurnOnAnyKeyAndOnlyTheFinalPromptEnds) {
  write_mark("123456");
  // Esc on each page only turns it; at the final prompt "x" changes nothing, Esc ends.
  ASSERT_EQ(run("\x1b\x1b\x1bx\x1b"), 0);
  const auto& shots = console_->snapshots();
  ASSERT_EQ(shots.size(), 5u);

  {
    SCOPED_TRACE("page 1");
    expect_screen(shots[0], kPanelPage1);
    EXPECT_FALSE(shots[0].cursor_visible());
  }
  for (int page = 2; page <= 3; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const auto& rows = page == 2 ? kPanelPage2 : kPanelPage3;
    const zan::Screen& s = shots[page - 1];
    EXPECT_EQ(s.row_text(12), rows[0]);
    EXPECT_EQ(s.row_text(13), rows[1]);
    for (int r = 1; r <= 25; ++r) {
      if (r != 12 && r != 13) {
        EXPECT_EQ(s.row_text(r), shots[0].row_text(r)) << "row " << r;
      }
    }
  }
  {
    SCOPED_TRACE("introduction");
    expect_screen(shots[3], kIntroduction);
  }
  {
    SCOPED_TRACE("after an ignored key");
    expect_same_screen(shots[4], shots[3]);
    EXPECT_EQ(shots[4].cursor_row(), shots[3].cursor_row());
    EXPECT_EQ(shots[4].cursor_col(), shots[3].cursor_col());
  }
  {
    SCOPED_TRACE("left after Esc");
    expect_screen(zan::screen(), kIntroduction);
    EXPECT_FALSE(zan::screen().cursor_visible());
  }
}

// Keys that type no character (an arrow, Tab, a function key without a text) turn a page as
// any key does; at the final prompt such a key is ignored like any other.
TEST_F(AdieuTest, KeysThatTypeNoCharacterTurnThePagesToo) {
  write_mark("123456");
  console_->press(zan::Key::silent());
  console_->press(zan::Key::function(7));
  console_->press(zan::Key::silent());
  console_->press(zan::Key::silent());
  ASSERT_EQ(run("\x1b"), 0);
  const auto& shots = console_->snapshots();
  ASSERT_EQ(shots.size(), 5u);
  expect_screen(shots[0], kPanelPage1);
  EXPECT_EQ(shots[1].row_text(12), kPanelPage2[0]);
  EXPECT_EQ(shots[2].row_text(12), kPanelPage3[0]);
  expect_screen(shots[3], kIntroduction);
  expect_same_screen(shots[4], shots[3]);
  expect_screen(zan::screen(), kIntroduction);
}

TEST_F(AdieuTest, ReviewsShowTheSamePassportAfterMarkZanIsGone) {
  write_mark("123456");
  bool removed = false;
  console_->on_read([&](const zan::Screen&, int) {
    if (!removed) removed = fs::remove(kMark);
  });
  ASSERT_EQ(run("abcRdefrghi\x1b"), 0);
  EXPECT_TRUE(removed);
  EXPECT_FALSE(fs::exists(kMark));
  const auto& shots = console_->snapshots();
  ASSERT_EQ(shots.size(), 12u);
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass + 1));
    expect_screen(shots[4 * pass], kPanelPage1);
    EXPECT_EQ(shots[4 * pass + 1].row_text(13), kPanelPage2[1]);
    EXPECT_EQ(shots[4 * pass + 2].row_text(12), kPanelPage3[0]);
    expect_screen(shots[4 * pass + 3], kIntroduction);
  }
}

// The run shows nothing between a review's bars and the panel, so the phases are run one by one.
TEST_F(AdieuTest, BarsCloseOverTheGoodbyeAndOverTheIntroductionOfAReview) {
  write_mark("123456");
  zan::set_pause_step_us(1);  // waits are only added up here, never slept
  zan::Graduation adieu(&zan::INT86);
  adieu.start_up();
  adieu.split();
  long long waited = console_->waited_us();
  adieu.goodbye();
  EXPECT_EQ(console_->waited_us() - waited, 12000);
  const std::string goodbye_row = std::string(32, ' ') + "GOODBYE, MASTER!" + std::string(32, ' ');
  for (int r = 1; r <= 24; ++r) {
    SCOPED_TRACE("goodbye, row " + std::to_string(r));
    EXPECT_EQ(zan::screen().row_text(r), r == 12 ? goodbye_row : kBlankRow);
  }

  waited = console_->waited_us();
  adieu.closing_bars();
  EXPECT_EQ(console_->waited_us() - waited, 25000);
  for (int r = 1; r <= 24; ++r) {
    SCOPED_TRACE("first bars, row " + std::to_string(r));
    const std::string& want = r < 12    ? kDarkBar
                              : r == 12 ? goodbye_row
                              : r < 24  ? kLightBar
                                        : kBlankRow;
    EXPECT_EQ(zan::screen().row_text(r), want);
  }

  console_->type("abcR");
  adieu.farewell_panel();
  adieu.split();
  adieu.introduction();
  ASSERT_TRUE(adieu.final_prompt());

  waited = console_->waited_us();
  adieu.closing_bars();
  EXPECT_EQ(console_->waited_us() - waited, 0);
  for (int r = 1; r <= 24; ++r) {
    SCOPED_TRACE("review bars, row " + std::to_string(r));
    const std::string& want = r < 12    ? kDarkBar
                              : r == 12 ? kIntroduction[11]
                              : r < 24  ? kLightBar
                                        : kBlankRow;
    EXPECT_EQ(zan::screen().row_text(r), want);
  }
  EXPECT_EQ(zan::screen().row_text(25), found_row(25));

  console_->type("abc");
  console_->keep_snapshots(true);
  adieu.farewell_panel();
  ASSERT_GE(console_->snapshots().size(), 1u);
  expect_screen(console_->snapshots()[0], kPanelPage1);
}

TEST_F(AdieuTest, PassportIsRecordOneAsStored) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nothing: no MARK.ZAN
    std::string glyphs;               // columns 49-54 of the passport line
    std::string codes;
  };
  const Case cases[] = {
      {"six digits", "123456", "123456", "123456"},
      {"record 1 of several", "654321999999", "654321", "654321"},
      {"six blanks", "      ", "      ", "      "},
      {"short", "12", "12    ", "12    "},
      {"empty", "", "      ", "      "},
      {"missing", std::nullopt, "      ", "      "},
      {"escape bytes", "\x1b[2J\x1b]", "←[2J←]", "\x1b[2J\x1b]"},
      {"controls", std::string("\0\r\n\t\x7f\x07", 6), " ♪◙○⌂•",
       std::string("\0\r\n\t\x7f\x07", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(kMark);
    if (c.file) write_mark(*c.file);
    fresh_screen();
    ASSERT_EQ(run("abc\x1b"), 0);
    ASSERT_GE(console_->snapshots().size(), 1u);
    const zan::Screen& page = console_->snapshots()[0];
    EXPECT_EQ(page.row_text(11), "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│     Your passport number is " + c.glyphs +
                                     "      │▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓");
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(page.at(11, 49 + i).code, static_cast<std::uint8_t>(c.codes[i]))
          << "column " << 49 + i;
    }
    EXPECT_EQ(page.at(11, 55).code, ' ');
    EXPECT_EQ(fs::exists(kMark), c.file.has_value()) << "adieu writes no file";
  }
}

}  // namespace
