// The terminal console against the clock, in the pseudo-terminal: start-up of zanplay MIN beside
// dialog's one-line infobox, key to echo in READ_LINE, and zanplay's peak memory.
#include <unistd.h>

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

constexpr int kStartupRuns = 100;  // of each program, taken in turns
constexpr int kEchoKeys = 200;
constexpr int kLineKeys = 50;  // keys typed on one line before Enter starts the next
constexpr double kMaxEchoMs = 2;
constexpr double kMaxPeakKb = 8 * 1024;

void expect(bool held, const std::string& what) {
  if (!held) throw std::runtime_error(what);
}

std::string keys_file() {
  std::string bytes;
  for (int n = 1; n <= 10; ++n) bytes += "KEY" + std::to_string(n) + "\r\n";
  return bytes;
}

// Seconds from the start of the program's process to its exit, as the terminal sees them.
double time_to_exit(const RunOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  PtyProgram program(options);
  expect(program.wait_for_exit(), options.argv[0] + " did not end");
  const double seconds = seconds_since(start);
  expect(program.status().exited && program.status().code == 0,
         options.argv[0] + " failed: " + program.screen_text());
  return seconds;
}

}  // namespace

std::vector<Figure> startup_figures(const Paths& paths) {
  expect(::access(paths.zanplay().c_str(), X_OK) == 0, paths.zanplay() + " is not built");
  expect(::access("/usr/bin/dialog", X_OK) == 0, "/usr/bin/dialog is missing (Debian dialog)");
  ScratchDir dir;
  dir.write("KEYS.ZAN", keys_file());
  RunOptions zanplay;
  zanplay.argv = {paths.zanplay(), "--pace", "0", "MIN"};
  zanplay.cwd = dir.path().string();
  RunOptions dialog;
  dialog.argv = {"/usr/bin/dialog", "--infobox", "Hello from the card table", "3", "40"};
  dialog.cwd = dir.path().string();

  time_to_exit(zanplay);  // both from the page cache
  time_to_exit(dialog);
  std::vector<double> ours;
  std::vector<double> theirs;
  for (int i = 0; i < kStartupRuns; ++i) {
    ours.push_back(time_to_exit(zanplay));
    theirs.push_back(time_to_exit(dialog));
  }
  const double ours_ms = median(ours) * 1000;
  const double theirs_ms = median(theirs) * 1000;
  const double ratio = ours_ms / theirs_ms;
  return {
      {"start-up: zanplay --pace 0 MIN against dialog --infobox (medians of " +
           std::to_string(kStartupRuns) + ")",
       fixed(ratio, 2) + " (" + fixed(ours_ms, 2) + " ms against " + fixed(theirs_ms, 2) + " ms)",
       "<= 1.00", ratio <= 1.0, ""}};
}

std::vector<Figure> echo_figures(const Paths& paths) {
  expect(::access(paths.probe.c_str(), X_OK) == 0, paths.probe + " is not built");
  RunOptions options;
  options.argv = {paths.probe, "line"};
  PtyProgram program(options);
  expect(program.wait_for_text("reading"), "the probe did not start");

  // Each line's letter differs from the one before, so a cell shows the new key only once it came.
  std::vector<double> ms;
  for (int i = 0; i < kEchoKeys; ++i) {
    const int line = i / kLineKeys;
    const int col = i % kLineKeys + 1;
    if (col == 1 && line > 0) {
      program.press_enter();
      const std::string shown(kLineKeys, static_cast<char>('a' + (line - 1) % 26));
      expect(program.wait_for([&] { return program.row_text(2).starts_with(shown); }),
             "the line was not read");
    }
    const std::string key(1, static_cast<char>('a' + line % 26));
    const auto start = std::chrono::steady_clock::now();
    program.type(key);
    expect(program.wait_for([&] { return program.cell(3, col).text == key; }), "no echo");
    ms.push_back(seconds_since(start) * 1000);
  }
  const double at_median = median(ms);
  return {{"key to echo in READ_LINE (median of " + std::to_string(kEchoKeys) + " keys)",
           fixed(at_median, 3) + " ms (90th percentile " + fixed(percentile(ms, 0.9), 3) + " ms)",
           "< 2 ms", at_median < kMaxEchoMs, ""}};
}

// zanplay showing the title, then three games at the card table and the way out.
std::vector<Figure> zanplay_memory_figures(const Paths& paths) {
  expect(::access(paths.zanplay().c_str(), X_OK) == 0, paths.zanplay() + " is not built");
  ScratchDir dir;
  dir.write("KEYS.ZAN", keys_file());
  const std::string timing = (dir.path() / "time.txt").string();
  RunOptions options;
  options.argv = {"/usr/bin/time", "-f", "%M",     "-o", timing, paths.zanplay(),
                  "--pace",        "0",  "--seed", "7",  "MIN",  "BACC"};
  options.cwd = dir.path().string();
  {
    PtyProgram program(options);
    for (int game = 0; game < 3; ++game) {
      expect(program.wait_for_text("'How much do you wish to bet?'"), "no stake prompt");
      program.type("50");
      program.press_enter();
      expect(program.wait_for_text("'Another card, Yes or No?'"), "no card prompt");
      program.type("n");
      expect(program.wait_for_text("'Do you want to play again, yes?'"), "no play-again prompt");
      program.type(game < 2 ? "y" : "n");
    }
    expect(program.wait_for_exit(), "zanplay did not end");
    expect(program.status().exited && program.status().code == 0, "zanplay failed");
  }
  long peak_kb = 0;
  std::istringstream(read_first_line(timing)) >> peak_kb;
  return {{"zanplay: peak memory, MIN and three games of BACC (/usr/bin/time %M)",
           fixed(static_cast<double>(peak_kb) / 1024, 1) + " MB", "<= 8 MB",
           peak_kb > 0 && peak_kb <= kMaxPeakKb, ""}};
}

}  // namespace zan::bench
