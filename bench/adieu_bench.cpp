// adieu in the pseudo-terminal, as a player runs it on the screen the game left: the bytes of
// one pass and of the opening split (beside an ncurses program making the same split), the same
// pass with every frame sent whole, CPU over wall time for a run with one review, and its peak
// memory (/usr/bin/time).
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench.h"
#include "pty_harness.h"

namespace zan::bench {
namespace {

using e2e::PtyProgram;
using e2e::RunOptions;
using namespace std::chrono_literals;

constexpr double kMaxPassBytes = 8 * 1024;
constexpr double kMaxSplitStepBytes = 24;
constexpr double kMaxCpuShare = 0.02;
constexpr double kMaxPeakKb = 8 * 1024;
constexpr int kSplitSteps = 12;

// xterm-256color, which the harness's terminal is: the keypad's transmit mode (the last thing
// the console's start sends, before the first request is presented) and the start of a cursor
// move (the goodbye's, the first thing after the split).
constexpr std::string_view kKeypadOn = "\x1b[?1h\x1b=";
constexpr std::string_view kCsi = "\x1b[";

// The shell's screen that adieu slides apart: every row written, row 25 without a line end.
std::string found_screen() {
  std::string bytes;
  for (int r = 1; r <= 25; ++r) {
    std::string text = "text the shell left on row " + std::to_string(r) + " ";
    text.resize(80, '.');
    bytes += text + (r < 25 ? "\r\n" : "");
  }
  return bytes;
}

struct AdieuRun {
  std::size_t pass_bytes = 0;   // start to the first final prompt
  std::size_t split_bytes = 0;  // the opening split alone
  double wall_s = 0;
  double cpu_s = 0;
  long peak_kb = 0;
};

void expect(bool held, const std::string& what) {
  if (!held) throw std::runtime_error("adieu: " + what);
}

// Waits for `text`, then lets the program finish what it writes before its key read.
void wait_settled(PtyProgram& program, std::string_view text) {
  expect(program.wait_for_text(text), "\"" + std::string(text) + "\" never showed");
  program.wait_for([] { return false; }, 30ms);
}

// The three panel pages and the introduction, from the bars to the final prompt.
void panel_to_prompt(PtyProgram& program) {
  wait_settled(program, "Hit a key to continue...");
  program.type("n");
  wait_settled(program, "Having graduated from the world of");
  program.type("n");
  wait_settled(program, "You may like to run a MAGUS program");
  program.type("n");
  wait_settled(program, "Please type R to review this Introduction");
}

AdieuRun run_adieu(const Paths& paths, bool full_repaint, bool review) {
  ScratchDir dir;
  dir.write("MARK.ZAN", "123456");
  const std::string timing = (dir.path() / "time.txt").string();
  RunOptions options;
  options.argv = {"/usr/bin/time", "-f", "%M", "-o", timing, paths.adieu()};
  options.cwd = dir.path().string();
  options.screen_before = found_screen();
  if (full_repaint) options.env.push_back({"ZAN_REPAINT", "full"});

  AdieuRun run;
  const double cpu_before = children_cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  {
    PtyProgram program(options);
    panel_to_prompt(program);
    run.pass_bytes = program.bytes_written();
    const std::string& out = program.output();
    const auto started = out.find(kKeypadOn);
    const auto goodbye = out.find("GOODBYE, MASTER!");
    expect(started != std::string::npos && goodbye != std::string::npos, "no split in the output");
    const auto goodbye_move = out.rfind(kCsi, goodbye);
    const auto split_start = started + kKeypadOn.size();
    expect(goodbye_move != std::string::npos && goodbye_move >= split_start, "split not found");
    run.split_bytes = goodbye_move - split_start;
    if (review) {
      program.type("R");
      panel_to_prompt(program);
    }
    program.press_escape();
    expect(program.wait_for_exit(), "did not end on Esc");
    expect(program.status().exited && program.status().code == 0, "ended with a failure");
    run.wall_s = seconds_since(start);
  }
  run.cpu_s = children_cpu_seconds() - cpu_before;
  std::istringstream(read_first_line(timing)) >> run.peak_kb;
  return run;
}

// The bytes of the peer's split alone: it waits for a byte after drawing its 24 lines and
// again after the 24 requests.
std::size_t ncurses_split_bytes(const Paths& paths, const std::string& mode) {
  RunOptions options;
  options.argv = {paths.peer("ncurses_split"), mode};
  PtyProgram program(options);
  wait_settled(program, "line 24, drawn before the split");
  const std::size_t before = program.bytes_written();
  program.send("n");
  expect(program.wait_for([&] { return !program.shows("line "); }),
         "ncurses " + mode + ": the split did not clear the screen");
  program.wait_for([] { return false; }, 50ms);
  const std::size_t split = program.bytes_written() - before;
  program.send("n");
  expect(program.wait_for_exit(), "ncurses " + mode + " did not end");
  return split;
}

}  // namespace

std::vector<Figure> adieu_figures(const Paths& paths) {
  expect(::access(paths.adieu().c_str(), X_OK) == 0, paths.adieu() + " is not built");
  expect(::access("/usr/bin/time", X_OK) == 0, "/usr/bin/time is missing (Debian package time)");
  const AdieuRun normal = run_adieu(paths, false, true);
  const AdieuRun whole = run_adieu(paths, true, false);

  std::vector<Figure> figures;
  const double ratio =
      static_cast<double>(normal.pass_bytes) / static_cast<double>(whole.pass_bytes);
  figures.push_back({"adieu: bytes of one pass (start to final prompt)",
                     std::to_string(normal.pass_bytes) + " B", "<= 8192 B",
                     normal.pass_bytes <= kMaxPassBytes, ""});
  figures.push_back({"adieu: one pass against every frame sent whole (ZAN_REPAINT=full)",
                     "1/" + fixed(1 / ratio, 1) + " (" + std::to_string(whole.pass_bytes) + " B)",
                     "<= 1/10", ratio <= 0.1, ""});
  const double step = static_cast<double>(normal.split_bytes) / kSplitSteps;
  const std::size_t by_region = ncurses_split_bytes(paths, "region");
  const std::size_t by_windows = ncurses_split_bytes(paths, "windows");
  const double peer_step = static_cast<double>(std::min(by_region, by_windows)) / kSplitSteps;
  figures.push_back(
      {"adieu: bytes per split step (the 24 requests / 12)",
       fixed(step, 1) + " B; ncurses " + fixed(peer_step, 1) + " B; x" + fixed(step / peer_step, 2),
       "<= 24 B", step <= kMaxSplitStepBytes,
       "ncurses: wsetscrreg+wscrl " + std::to_string(by_region) + " B, two scrolling subwindows " +
           std::to_string(by_windows) + " B, idlok on; the better taken"});
  const double share = normal.cpu_s / normal.wall_s;
  figures.push_back({"adieu: CPU over wall, whole run with one review",
                     fixed(share * 100, 2) + " % (" + fixed(normal.cpu_s * 1000, 0) + " ms of " +
                         fixed(normal.wall_s, 2) + " s)",
                     "<= 2 %", share <= kMaxCpuShare, ""});
  figures.push_back({"adieu: peak memory (/usr/bin/time %M)",
                     fixed(static_cast<double>(normal.peak_kb) / 1024, 1) + " MB", "<= 8 MB",
                     normal.peak_kb > 0 && normal.peak_kb <= kMaxPeakKb, ""});
  return figures;
}

}  // namespace zan::bench
