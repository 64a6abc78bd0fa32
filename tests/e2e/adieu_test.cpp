// adieu in a pseudo-terminal: a whole run on a screen full of text, a passport of escape bytes,
// a zanlib.exe that is missing, of another build or damaged, and zanplay handing over to adieu.
#include <elf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "support/adieu_screens.h"
#include "support/banker.h"
#include "support/elf_layout.h"
#include "support/files.h"
#include "support/message_lines.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "support/zanplay.h"

namespace {

namespace fs = std::filesystem;
using namespace zan::test;
using zan::e2e::PtyProgram;
using zan::e2e::RunOptions;

const std::string kBin = ZAN_BIN_DIR;
const std::string kFakes = ZAN_TEST_BIN_DIR "/../fakes";

std::string found_row(int row) {
  std::string text = "text the shell left on row " + std::to_string(row) + " ";
  while (text.size() < 80) text += '.';
  return text.substr(0, 80);
}

// Every row of the terminal written, row 25 last and without a line end, so nothing scrolls.
std::string found_screen() {
  std::string bytes;
  for (int r = 1; r <= 25; ++r) bytes += found_row(r) + (r < 25 ? "\r\n" : "");
  return bytes;
}

class AdieuE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir("adieu_e2e_"); }
  // adieu runs without pauses (ZAN_PACE_US=0) unless `pace` says it runs at its own pace.
  enum class Pace { None, Own };
  RunOptions adieu_in_dir(const std::string& program = kBin + "/adieu", Pace pace = Pace::None) {
    RunOptions options;
    options.argv = {program};
    options.cwd = dir_.string();
    options.screen_before = found_screen();
    // zanlib.exe is found beside the program or by its question, never along PATH.
    options.env = {{"PATH", "/usr/bin:/bin"}};
    if (pace == Pace::None) {
      options.env.push_back({"ZAN_PACE_US", "0"});
    } else {
      options.unset_env.push_back("ZAN_PACE_US");
    }
    return options;
  }

  // Waits until rows 1-24 show `rows`; row 25 should still show `row25` (if given), as adieu
  // never writes it.
  static bool wait_for_screen(PtyProgram& program, const std::array<std::string, 24>& rows,
                              const std::optional<std::string>& row25 = found_row(25)) {
    const bool shown = program.wait_for([&] {
      for (int r = 1; r <= 24; ++r) {
        if (program.row_text(r) != rows[r - 1]) return false;
      }
      return true;
    });
    for (int r = 1; r <= 24; ++r) {
      EXPECT_EQ(program.row_text(r), rows[r - 1]) << "row " << r;
    }
    if (row25) {
      EXPECT_EQ(program.row_text(25), *row25);
    }
    if (!shown && !program.running()) {
      const auto& status = program.status();
      ADD_FAILURE() << "the program ended first: "
                    << (status.signalled ? "signal " + std::to_string(status.signal)
                                         : "status " + std::to_string(status.code))
                    << "; its standard error:\n"
                    << program.stderr_text();
    }
    return shown;
  }

  // Copies adieu and the run-time into the test's directory, laid out as installed (bin/ and
  // lib/), without zanlib.exe.
  std::string copy_adieu() { return zan::test::copy_installed(dir_.string(), "adieu") + "/adieu"; }

  fs::path dir_;
};

std::array<std::string, 24> goodbye_screen() {
  std::array<std::string, 24> rows;
  rows.fill(kBlankRow);
  rows[11] = std::string(32, ' ') + "GOODBYE, MASTER!" + std::string(32, ' ');
  return rows;
}

std::array<std::string, 24> first_bars_screen() {
  std::array<std::string, 24> rows = goodbye_screen();
  for (int r = 1; r <= 11; ++r) rows[r - 1] = kDarkBar;
  for (int r = 13; r <= 23; ++r) rows[r - 1] = kLightBar;
  return rows;
}

std::array<std::string, 24> panel_page(int page, const std::string& passport = "123456") {
  std::array<std::string, 24> rows = kPanelPage1;
  rows[10].replace(rows[10].find("123456"), 6, passport);
  if (page == 2) std::copy(kPanelPage2.begin(), kPanelPage2.end(), rows.begin() + 11);
  if (page == 3) std::copy(kPanelPage3.begin(), kPanelPage3.end(), rows.begin() + 11);
  return rows;
}

// At adieu's own pace, as a player sees it: the goodbye and the bars each stand for a pause.
TEST_F(AdieuE2eTest, PlaysOnTheScreenItFindsThroughAReviewToEsc) {
  ASSERT_TRUE(write_bytes(dir_ / "MARK.ZAN", "123456"));
  PtyProgram program(adieu_in_dir(kBin + "/adieu", Pace::Own));
  {
    SCOPED_TRACE("goodbye after the opening split");
    ASSERT_TRUE(wait_for_screen(program, goodbye_screen()));
  }
  {
    SCOPED_TRACE("bars over the goodbye");
    ASSERT_TRUE(wait_for_screen(program, first_bars_screen()));
  }
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    ASSERT_TRUE(wait_for_screen(program, panel_page(page)));
    if (page == 2) {
      program.press_escape();  // turns the page, no more
    } else {
      program.type("n");
    }
  }
  {
    SCOPED_TRACE("introduction");
    ASSERT_TRUE(wait_for_screen(program, kIntroduction));
  }
  program.type("x");  // ignored: the program goes on waiting at the introduction
  program.type("R");
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE("review, page " + std::to_string(page));
    ASSERT_TRUE(wait_for_screen(program, panel_page(page)));
    program.type("n");
  }
  {
    SCOPED_TRACE("introduction again");
    ASSERT_TRUE(wait_for_screen(program, kIntroduction));
  }
  program.press_escape();
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_TRUE(program.status().exited);
  EXPECT_EQ(program.status().code, 0);
  SCOPED_TRACE("left on the screen");
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(program.row_text(r), kIntroduction[r - 1]) << r;
}

// ESC ] 0 ; X BEL would set the terminal's title if it reached the terminal as bytes.
TEST_F(AdieuE2eTest, EscapeBytesInTheFileShowAsGlyphs) {
  ASSERT_TRUE(write_bytes(dir_ / "MARK.ZAN", "\x1b]0;X\x07"));
  PtyProgram program(adieu_in_dir());
  std::array<std::string, 24> page = kPanelPage1;
  page[10].replace(page[10].find("123456"), 6, "←]0;X•");
  ASSERT_TRUE(wait_for_screen(program, page));
  program.type("abc");
  ASSERT_TRUE(wait_for_screen(program, kIntroduction));
  program.press_escape();
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.status().code, 0);
  EXPECT_EQ(program.output().find("\x1b]"), std::string::npos) << "a title or colour request";
  EXPECT_EQ(program.output().find('\x07'), std::string::npos);
  EXPECT_NE(program.output().find("←]0;X•"), std::string::npos);
}

// The passport is 6 blanks here: the line keeps its length and the frame its place.
TEST_F(AdieuE2eTest, AsksForTheDirectoryOfAMissingLibrary) {
  ASSERT_TRUE(write_bytes(dir_ / "MARK.ZAN", "      "));
  PtyProgram program(adieu_in_dir(copy_adieu()));
  ASSERT_TRUE(program.wait_for_text("Which directory holds zanlib.exe?"));
  program.type((dir_ / "nowhere").string());
  program.press_enter();
  ASSERT_TRUE(program.wait_for_text("no such file"));
  // The answer goes only once the question is asked again: typed earlier, the terminal would
  // echo it before the question and the line end would not scroll.
  ASSERT_TRUE(program.wait_for([&] {
    return program.row_text(25).rfind("Which directory holds zanlib.exe?", 0) == 0;
  })) << program.screen_text();
  program.type(kBin);
  program.press_enter();
  // The question's lines scrolled the terminal: row 25 holds what the answer's line end left.
  std::array<std::string, 24> page = kPanelPage1;
  page[10].replace(page[10].find("123456"), 6, "      ");
  ASSERT_TRUE(wait_for_screen(program, page, kBlankRow));
  program.type("abc");
  ASSERT_TRUE(wait_for_screen(program, kIntroduction, kBlankRow));
  program.press_escape();
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.status().code, 0);
}

std::string with_code_changed(std::string elf) {
  const std::size_t at = elf_layout(elf).code_middle;
  for (std::size_t b = at; b < at + 4; ++b) elf[b] = static_cast<char>(~elf[b]);
  return elf;
}

TEST_F(AdieuE2eTest, RefusesALibraryOfAnotherBuildOrADamagedOne) {
  std::ifstream real(kBin + "/zanlib.exe", std::ios::binary);
  const std::string library((std::istreambuf_iterator<char>(real)), {});
  const ElfLayout layout = elf_layout(library);
  ASSERT_GT(layout.code_middle, 0u);
  ASSERT_LT(layout.mapped_end + 2, library.size()) << "nothing after the mapped segments";
  struct Case {
    const char* name;
    std::string fake;   // a file to copy as zanlib.exe, or
    std::string bytes;  // the bytes to write as zanlib.exe
    std::string reason;
  };
  const Case cases[] = {
      {"another build", kFakes + "/fake_other_build.so", "",
       "another build of the routine library"},
      {"routine table damaged", kFakes + "/fake_bad_magic.so", "", "damaged routine library"},
      {"file cut short", "", library.substr(0, 4096), "damaged routine library"},
      {"cut past its mapped segments", "",
       library.substr(0, (layout.mapped_end + library.size()) / 2),
       "damaged routine library (its bytes do not match its checksum)"},
      {"four bytes of its code changed", "", with_code_changed(library),
       "damaged routine library (its bytes do not match its checksum)"},
  };
  const std::string adieu = copy_adieu();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "zanlib.exe");
    if (!c.fake.empty()) {
      fs::copy_file(c.fake, dir_ / "zanlib.exe");
    } else {
      ASSERT_TRUE(write_bytes(dir_ / "zanlib.exe", c.bytes));
    }
    RunOptions options = adieu_in_dir(adieu);
    options.capture_stderr = true;
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_TRUE(program.status().exited);
    EXPECT_EQ(program.status().code, 1);
    const std::string message = joined_lines(program.stderr_text());  // laid out in 80 columns
    EXPECT_EQ(message.rfind("adieu: " + (dir_ / "zanlib.exe").string() + ": ", 0), 0u) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    // Nothing of the sequence ran: the screen is as the shell left it.
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(program.row_text(r), found_row(r)) << r;
  }
}

// Rows 1-24 as the terminal shows them.
std::array<std::string, 24> shown_rows(const PtyProgram& program) {
  std::array<std::string, 24> rows;
  for (int r = 1; r <= 24; ++r) rows[r - 1] = program.row_text(r);
  return rows;
}

std::string joined(const std::array<std::string, 24>& rows) {
  std::string text;
  for (const auto& row : rows) text += row + "\n";
  return text;
}

// Waits until rows 1-24 show `until`, looking at the screen after every read of the program's
// output, and gives the screens seen on the way that were neither `from`, nor rows 1-24 blank
// (the parted screen), nor `until`: the frames of a split in motion.
std::vector<std::array<std::string, 24>> frames_in_motion(
    PtyProgram& program, const std::array<std::string, 24>& from,
    const std::array<std::string, 24>& until) {
  std::array<std::string, 24> parted;
  parted.fill(kBlankRow);
  std::vector<std::array<std::string, 24>> seen;
  const bool reached = program.wait_for([&] {
    const auto rows = shown_rows(program);
    if (rows == until) return true;
    if (rows != from && rows != parted && (seen.empty() || seen.back() != rows)) {
      seen.push_back(rows);
    }
    return false;
  });
  EXPECT_TRUE(reached) << program.screen_text();
  return seen;
}

// Reduced motion: with --no-motion each split reaches the terminal as one frame, the screen
// going from what it was straight to the parted screen, at the opening and before the
// introduction; the goodbye, the bars and the pages still come in their order. Without it the
// split slides, a row a step. adieu runs at its own pace here, so that the steps of a split in
// motion are frames apart.
TEST_F(AdieuE2eTest, NoMotionShowsEachSplitAsOneFrame) {
  ASSERT_TRUE(write_bytes(dir_ / "MARK.ZAN", "123456"));
  std::array<std::string, 24> found;
  for (int r = 1; r <= 24; ++r) found[r - 1] = found_row(r);
  for (const bool no_motion : {true, false}) {
    SCOPED_TRACE(no_motion ? "--no-motion" : "in motion");
    RunOptions options = adieu_in_dir(kBin + "/adieu", Pace::Own);
    if (no_motion) options.argv.push_back("--no-motion");
    PtyProgram program(options);
    const auto opening = frames_in_motion(program, found, goodbye_screen());
    ASSERT_TRUE(wait_for_screen(program, first_bars_screen()));
    for (int page = 1; page <= 3; ++page) {
      ASSERT_TRUE(wait_for_screen(program, panel_page(page)));
      program.type("n");
    }
    const auto second = frames_in_motion(program, panel_page(3), kIntroduction);
    if (no_motion) {
      EXPECT_TRUE(opening.empty()) << opening.size() << " frames of the opening split";
      EXPECT_TRUE(second.empty()) << second.size() << " frames of the second split";
    } else {
      EXPECT_GT(opening.size(), 1u);
      EXPECT_GT(second.size(), 1u);
    }
    program.press_escape();
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_TRUE(program.status().exited);
    EXPECT_EQ(program.status().code, 0);
  }
}

// zanplay --no-motion passes the option on to the adieu it starts at G; without it adieu slides.
TEST_F(AdieuE2eTest, ZanplayPassesNoMotionOnToAdieu) {
  ASSERT_TRUE(write_bytes(dir_ / "MARK.ZAN", "123456"));
  for (const bool no_motion : {true, false}) {
    SCOPED_TRACE(no_motion ? "--no-motion" : "in motion");
    RunOptions options;
    options.argv = {kBin + "/zanplay", "--pace", "0"};
    if (no_motion) options.argv.push_back("--no-motion");
    options.unset_env = {"ZAN_PACE_US"};  // adieu at its own pace
    options.cwd = dir_.string();
    options.capture_stderr = true;
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("June 1991")) << program.screen_text();
    program.type(" ");
    ASSERT_TRUE(program.wait_for_text("  G  Graduate: take leave with adieu"));
    program.type("g");
    // The menu as adieu finds it. Without motion adieu's first frame can come in the same read
    // as the echo of G, so the parted or the goodbye screen may be the first one seen.
    std::array<std::string, 24> parted;
    parted.fill(kBlankRow);
    std::array<std::string, 24> menu;
    ASSERT_TRUE(program.wait_for([&] {
      menu = shown_rows(program);
      return program.screen_text().find("Your choice? G") != std::string::npos || menu == parted ||
             menu == goodbye_screen();
    })) << program.screen_text();
    const auto opening = frames_in_motion(program, menu, goodbye_screen());
    if (no_motion) {
      EXPECT_TRUE(opening.empty()) << opening.size() << " frames of the opening split"
                                   << (opening.empty() ? "" : "\n" + joined(opening.front()));
    } else {
      EXPECT_GT(opening.size(), 1u);
    }
    ASSERT_TRUE(wait_for_screen(program, panel_page(1), std::nullopt));
    program.type("abc");
    ASSERT_TRUE(wait_for_screen(program, kIntroduction, std::nullopt));
    program.press_escape();
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_EQ(program.status().code, 0) << program.stderr_text();
  }
}

// From zanplay's menu: G gives the terminal back and execs the adieu beside zanplay, which plays
// in the same directory with the passport there, or with a new one when there was none.
TEST_F(AdieuE2eTest, ZanplayGraduatesIntoAdieu) {
  struct Case {
    const char* name;
    std::optional<std::string> mark;
  };
  const Case cases[] = {{"a new passport", std::nullopt}, {"the passport there", "654321"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "MARK.ZAN");
    if (c.mark) {
      ASSERT_TRUE(write_bytes(dir_ / "MARK.ZAN", *c.mark));
    }
    RunOptions options;
    options.argv = {kBin + "/zanplay", "--pace", "0"};
    options.env = {{"ZAN_PACE_US", "0"}};  // for the adieu it hands over to
    options.cwd = dir_.string();
    options.capture_stderr = true;
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("June 1991")) << program.screen_text();
    program.type(" ");  // away from the title
    ASSERT_TRUE(program.wait_for_text("  G  Graduate: take leave with adieu"));
    program.type("g");

    ASSERT_TRUE(program.wait_for_text("Hit a key to continue...")) << program.screen_text();
    const std::string passport = read_bytes(dir_ / "MARK.ZAN");
    ASSERT_EQ(passport.size(), 6u);
    if (c.mark) {
      EXPECT_EQ(passport, *c.mark);
    } else {
      EXPECT_EQ(passport.find_first_not_of("0123456789"), std::string::npos) << passport;
    }
    // Nothing is said of the passport while adieu runs: it would slide the notice away unread.
    EXPECT_EQ(program.stderr_text().find("MARK.ZAN"), std::string::npos) << program.stderr_text();
    ASSERT_TRUE(wait_for_screen(program, panel_page(1, passport), std::nullopt));
    program.type("abc");
    ASSERT_TRUE(wait_for_screen(program, kIntroduction, std::nullopt));
    program.press_escape();
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_TRUE(program.status().exited);
    EXPECT_EQ(program.status().code, 0);
    EXPECT_EQ(program.stderr_text().find("Credit"), std::string::npos);
    // Once adieu has ended, the notice of a new passport, where the player can read it.
    const std::string notice =
        "zanplay: no MARK.ZAN here; wrote one with passport number " + passport + "\n";
    if (c.mark) {
      EXPECT_EQ(program.stderr_text().find("MARK.ZAN"), std::string::npos);
    } else {
      EXPECT_TRUE(program.stderr_text().ends_with(notice)) << program.stderr_text();
    }
  }
}

// zanplay waits for the adieu it started, and a Ctrl-C pressed, a SIGTERM or a SIGHUP sent to
// zanplay ends the wait at once: adieu ends too (its terminal given back), then zanplay as adieu
// ended, by the same signal (a hang-up: input closed, status 1), and nothing is left on the
// terminal.
TEST_F(AdieuE2eTest, ASignalToZanplayEndsTheAdieuItWaitsFor) {
  ASSERT_TRUE(write_bytes(dir_ / "MARK.ZAN", "123456"));
  struct Case {
    const char* what;
    int signal;  // sent to zanplay alone, or 0: Ctrl-C typed
    int ended_by;
    int code;  // when it ends by itself
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, SIGTERM, 0},
      {"Ctrl-C", 0, SIGINT, 0},
      {"SIGHUP", SIGHUP, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions options;
    options.argv = {kBin + "/zanplay", "--pace", "0"};
    options.env = {{"ZAN_PACE_US", "0"}};
    options.cwd = dir_.string();
    options.capture_stderr = true;
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("June 1991")) << program.screen_text();
    program.type(" ");
    ASSERT_TRUE(program.wait_for_text("  G  Graduate: take leave with adieu"));
    program.type("g");
    ASSERT_TRUE(program.wait_for_text("Hit a key to continue...")) << program.screen_text();
    if (c.signal != 0) {
      program.send_signal(c.signal);
    } else {
      program.send("\x03");
    }
    ASSERT_TRUE(program.wait_for_exit());
    if (c.ended_by != 0) {
      EXPECT_FALSE(program.status().exited);
      EXPECT_EQ(program.status().signal, c.ended_by);
    } else {
      EXPECT_TRUE(program.status().exited);
      EXPECT_EQ(program.status().code, c.code);
    }
    // adieu gave the terminal back before it ended: its hidden cursor is shown again, the modes
    // are the shell's.
    EXPECT_TRUE(program.cursor_visible());
    EXPECT_TRUE(zan::e2e::same_modes(program.terminal_modes(), program.initial_modes()));
  }
}

// zanplay started with SIGCHLD ignored (as some shells and services start programs) still
// reports the status adieu ended with: its own, ended by Esc, by a Ctrl-C or by an error.
TEST_F(AdieuE2eTest, ZanplayStartedWithSigchldIgnoredEndsAsAdieuEnded) {
  struct Case {
    const char* what;
    bool mark_a_directory;
    const char* keys;  // typed at adieu's first page
    int ended_by;
    int code;
    const char* said;
  };
  const Case cases[] = {
      {"Esc", false, "\x1b", 0, 0, ""},
      {"Ctrl-C", false, "\x03", SIGINT, 0, ""},
      {"an error", true, "", 0, 2, "adieu: MARK.ZAN: cannot open: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "MARK.ZAN");
    if (c.mark_a_directory) {
      fs::create_directory(dir_ / "MARK.ZAN");
    } else {
      ASSERT_TRUE(write_bytes(dir_ / "MARK.ZAN", "123456"));
    }
    RunOptions options;
    options.argv = {"/usr/bin/env", "--ignore-signal=CHLD", kBin + "/zanplay", "--pace", "0"};
    options.env = {{"ZAN_PACE_US", "0"}};
    options.cwd = dir_.string();
    options.capture_stderr = true;
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_text("June 1991")) << program.screen_text();
    program.type(" ");
    ASSERT_TRUE(program.wait_for_text("  G  Graduate: take leave with adieu"));
    program.type("g");
    if (!c.mark_a_directory) {
      ASSERT_TRUE(program.wait_for_text("Hit a key to continue...")) << program.screen_text();
      if (std::string_view(c.keys) == "\x1b") {
        program.type("abc");  // through the review to its end, where Esc ends adieu
        ASSERT_TRUE(wait_for_screen(program, kIntroduction, std::nullopt));
      }
      program.send(c.keys);
    }
    ASSERT_TRUE(program.wait_for_exit());
    if (c.ended_by != 0) {
      EXPECT_FALSE(program.status().exited);
      EXPECT_EQ(program.status().signal, c.ended_by);
    } else {
      EXPECT_TRUE(program.status().exited);
      EXPECT_EQ(program.status().code, c.code);
    }
    EXPECT_NE(program.stderr_text().find(c.said), std::string::npos) << program.stderr_text();
    EXPECT_EQ(program.stderr_text().find("cannot wait"), std::string::npos)
        << program.stderr_text();
  }
}

// A wait for adieu that the system refuses (here a preloaded waitpid that reaps adieu, then
// fails) is said, status 1: adieu's end is not known, so it is no success.
TEST_F(AdieuE2eTest, ZanplaySaysAWaitForAdieuThatFails) {
  ASSERT_TRUE(write_bytes(dir_ / "MARK.ZAN", "123456"));
  RunOptions options;
  options.argv = {kBin + "/zanplay", "--pace", "0"};
  // The shim comes before the sanitizers' run-time in the sanitizers' build, which they allow.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env = {{"ZAN_PACE_US", "0"},
                 {"LD_PRELOAD", std::string(ZAN_TEST_BIN_DIR) + "/waitpid_fails.so"},
                 {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
  options.cwd = dir_.string();
  options.capture_stderr = true;
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for_text("June 1991")) << program.screen_text();
  program.type(" ");
  ASSERT_TRUE(program.wait_for_text("  G  Graduate: take leave with adieu"));
  program.type("g");
  ASSERT_TRUE(program.wait_for_text("Hit a key to continue...")) << program.screen_text();
  program.type("abc");
  ASSERT_TRUE(wait_for_screen(program, kIntroduction, std::nullopt));
  program.press_escape();
  ASSERT_TRUE(program.wait_for_exit());
  EXPECT_TRUE(program.status().exited);
  EXPECT_EQ(program.status().code, 1);
  EXPECT_TRUE(
      program.stderr_text().ends_with("\nzanplay: cannot wait for adieu: Invalid argument\n"))
      << program.stderr_text();
}

}  // namespace
