// adieu in the pseudo-terminal, as a player runs it on the screen the game left: the bytes of
// one pass and of the opening split (beside an ncurses program making the same split), the same
// pass with every frame sent whole, CPU over wall time for a run with one review, and its peak
// memory (/usr/bin/time); the pass where the terminal answers as xterm itself (rep after any
// glyph) beside the one where it does not, and the time to the panel on a 9600-baud line beside
// a fast one.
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
constexpr int kSlowLineBytesPerSecond = 960;  // 9600 baud, 10 bits a byte
constexpr double kMaxSlowLineLateS = 1.0;
constexpr int kPanelRuns = 3;
constexpr auto kSlowDeadline = 120s;

// xterm-256color, which the harness's terminal is: the keypad's transmit mode (the last thing
// the console's start sends, before the first request is presented) and the start of a cursor
// move (the goodbye's, the first thing after the split).
constexpr std::string_view kKeypadOn = "\x1b[?1h\x1b=";
// The start-up probe's last request, sent after the modes and before anything is drawn.
constexpr std::string_view kProbeEnd = "\x1b[5n";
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

AdieuRun run_adieu(const Paths& paths, bool full_repaint, bool review,
                   const std::string& version = "") {
  ScratchDir dir;
  dir.write("MARK.ZAN", "123456");
  const std::string timing = (dir.path() / "time.txt").string();
  RunOptions options;
  options.argv = {"/usr/bin/time", "-f", "%M", "-o", timing, paths.adieu()};
  options.cwd = dir.path().string();
  options.screen_before = found_screen();
  if (full_repaint) options.env.push_back({"ZAN_REPAINT", "full"});
  options.version_answer = version;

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
    const auto probe_end = out.find(kProbeEnd, started);
    const auto split_start = probe_end != std::string::npos && probe_end < goodbye
                                 ? probe_end + kProbeEnd.size()
                                 : started + kKeypadOn.size();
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

// Seconds from the fork to the first page's panel whole on the terminal's screen (its "Hit a key
// to continue..."), the terminal taking `bytes_per_second` (0: as fast as it comes), with the
// console coalescing frames as it does on a real terminal.
double seconds_to_panel(const Paths& paths, int bytes_per_second, const std::string& version) {
  ScratchDir dir;
  dir.write("MARK.ZAN", "123456");
  RunOptions options;
  options.argv = {paths.adieu()};
  options.cwd = dir.path().string();
  options.screen_before = found_screen();
  options.every_frame = false;
  options.bytes_per_second = bytes_per_second;
  options.version_answer = version;
  PtyProgram program(options);
  expect(program.wait_for_text("Hit a key to continue...", kSlowDeadline),
         "the panel never showed at " + std::to_string(bytes_per_second) + " B/s");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - program.forked_at())
      .count();
}

}  // namespace

std::vector<Figure> adieu_figures(const Paths& paths) {
  expect(::access(paths.adieu().c_str(), X_OK) == 0, paths.adieu() + " is not built");
  expect(::access("/usr/bin/time", X_OK) == 0, "/usr/bin/time is missing (Debian package time)");
  const AdieuRun normal = run_adieu(paths, false, true);
  const AdieuRun whole = run_adieu(paths, true, false);
  const AdieuRun with_rep = run_adieu(paths, false, false, "XTerm(390)");
  // The time to the panel on each kind of terminal, fast and slow taken in turns.
  struct PanelTimes {
    const char* terminal;
    const char* version;
    double fast = 0;
    double slow = 0;
  };
  PanelTimes panel_times[] = {{"a terminal that answers as xterm", "XTerm(390)"},
                              {"one that does not say what it is", ""}};
  for (PanelTimes& times : panel_times) {
    std::vector<double> fast_s, slow_s;
    for (int i = 0; i < kPanelRuns; ++i) {
      fast_s.push_back(seconds_to_panel(paths, 0, times.version));
      slow_s.push_back(seconds_to_panel(paths, kSlowLineBytesPerSecond, times.version));
    }
    times.fast = median(fast_s);
    times.slow = median(slow_s);
  }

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
  figures.push_back(
      {"adieu: bytes of one pass where the terminal answers as xterm (rep after any glyph)",
       std::to_string(with_rep.pass_bytes) + " B; " + std::to_string(normal.pass_bytes) +
           " B without",
       "fewer", with_rep.pass_bytes < normal.pass_bytes,
       "XTVERSION answered XTerm(390); without: no answer, rep after ASCII only"});
  for (const PanelTimes& times : panel_times) {
    figures.push_back({std::string("adieu: time to the panel, 9600-baud reader against a fast "
                                   "one, ") +
                           times.terminal,
                       fixed(times.slow, 2) + " s; fast " + fixed(times.fast, 2) + " s; +" +
                           fixed(times.slow - times.fast, 2) + " s",
                       "<= +1 s", times.slow - times.fast <= kMaxSlowLineLateS,
                       "median of " + std::to_string(kPanelRuns) +
                           " runs, frames coalesced; 960 B/s read by the terminal"});
  }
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
