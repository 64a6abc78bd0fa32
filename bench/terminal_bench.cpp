// The terminal console against the clock and its peers, in the pseudo-terminal: start-up and
// peak memory of zanplay MIN beside the floor (a program with our dependencies that draws
// nothing) and dialog's one-line infobox, the title's bytes beside ncurses, key to echo in
// READ_LINE, and zanplay's peak memory over a few games.
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "bench.h"
#include "library_seal.h"
#include "pty_harness.h"

namespace zan::bench {
namespace {

using e2e::PtyProgram;
using e2e::RunOptions;
using namespace std::chrono_literals;

constexpr int kStartupRounds = 200;  // of each program, taken in turns
constexpr int kPeakRuns = 5;
constexpr int kSealChecks = 1000;
constexpr double kMaxSealShare = 0.05;  // of zanplay's whole start-up
constexpr double kMaxOverFloor = 1.05;
constexpr double kMaxOverFloorKb = 0.2 * 1024;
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

struct Exit {
  double wall_s = 0;  // from the fork to the exit, as the harness saw it
  double cpu_s = 0;   // the program's own user and system time
};

// One run to its end, timed from the fork that starts the program, not from the terminal's
// set-up before it.
Exit run_to_exit(const RunOptions& options) {
  PtyProgram program(options);
  expect(program.wait_for_exit(), options.argv[0] + " did not end");
  expect(program.status().exited && program.status().code == 0,
         options.argv[0] + " failed: " + program.screen_text());
  return {std::chrono::duration<double>(program.ended_at() - program.forked_at()).count(),
          program.status().cpu_seconds};
}

// Every byte a program writes from its start to its end.
std::size_t bytes_to_exit(const RunOptions& options) {
  PtyProgram program(options);
  expect(program.wait_for_exit(), options.argv[0] + " did not end");
  expect(program.status().exited && program.status().code == 0,
         options.argv[0] + " failed: " + program.screen_text());
  return program.bytes_written();
}

// Peak memory in KB of one run under /usr/bin/time, the median of a few.
double peak_kb(const RunOptions& options, const ScratchDir& dir) {
  const std::string timing = (dir.path() / "time.txt").string();
  RunOptions timed = options;
  timed.argv.insert(timed.argv.begin(), {"/usr/bin/time", "-f", "%M", "-o", timing});
  std::vector<double> peaks;
  for (int i = 0; i < kPeakRuns; ++i) {
    run_to_exit(timed);
    long kb = 0;
    std::istringstream(read_first_line(timing)) >> kb;
    expect(kb > 0, "no peak memory for " + options.argv[0]);
    peaks.push_back(static_cast<double>(kb));
  }
  return median(peaks);
}

struct Started {
  RunOptions options;
  std::vector<double> wall_ms;
  std::vector<double> cpu_ms;
};

}  // namespace

// zanplay MIN, the floor and dialog in rounds, the order reversed every other round, so that
// each of them starts as often before as after each other one.
std::vector<Figure> startup_figures(const Paths& paths) {
  for (const std::string& program : {paths.zanplay(), paths.floor()}) {
    expect(::access(program.c_str(), X_OK) == 0, program + " is not built");
  }
  expect(::access("/usr/bin/dialog", X_OK) == 0, "/usr/bin/dialog is missing (Debian dialog)");
  expect(::access("/usr/bin/time", X_OK) == 0, "/usr/bin/time is missing (Debian package time)");
  ScratchDir dir;
  dir.write("KEYS.ZAN", keys_file());
  Started ours, floor, dialog;
  ours.options.argv = {paths.zanplay(), "--pace", "0", "MIN"};
  floor.options.argv = {paths.floor()};
  dialog.options.argv = {"/usr/bin/dialog", "--infobox", "Hello from the card table", "3", "40"};
  Started* const programs[] = {&ours, &floor, &dialog};
  for (Started* p : programs) {
    p->options.cwd = dir.path().string();
    run_to_exit(p->options);  // from the page cache
  }
  for (int round = 0; round < kStartupRounds; ++round) {
    for (int i = 0; i < 3; ++i) {
      Started& p = *programs[round % 2 == 0 ? i : 2 - i];
      const Exit exit = run_to_exit(p.options);
      p.wall_ms.push_back(exit.wall_s * 1000);
      p.cpu_ms.push_back(exit.cpu_s * 1000);
    }
  }
  auto line = [&](const char* what, auto times) {
    const double z = median(times(ours));
    const double f = median(times(floor));
    const double d = median(times(dialog));
    const double ratio = z / f;
    return Figure{std::string("start-up ") + what +
                      ": zanplay --pace 0 MIN over the floor (medians of " +
                      std::to_string(kStartupRounds) + " rounds)",
                  "x" + fixed(ratio, 3) + " (" + fixed(z, 3) + " ms, floor " + fixed(f, 3) +
                      " ms); x" + fixed(z / d, 2) + " dialog (" + fixed(d, 3) + " ms)",
                  "<= x" + fixed(kMaxOverFloor, 2) + " the floor", ratio <= kMaxOverFloor, ""};
  };
  std::vector<Figure> figures;
  figures.push_back(line("wall", [](const Started& p) { return p.wall_ms; }));
  figures.push_back(line("CPU", [](const Started& p) { return p.cpu_ms; }));

  // The binding reads the whole library file and checks its checksum before loading it: that
  // part of the start-up alone, from the page cache as above.
  const std::string library = paths.bin + "/zanlib.exe";
  std::vector<double> checks;
  for (int i = 0; i < kSealChecks; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const bool intact = zan::detail::read_seal(library).intact();
    checks.push_back(seconds_since(start) * 1000);
    expect(intact, library + " is not sealed");
  }
  const double check_ms = median(checks);
  const double start_ms = median(ours.wall_ms);
  figures.push_back({"start-up: checking zanlib.exe's checksum (median of " +
                         std::to_string(kSealChecks) + ", " +
                         std::to_string(std::filesystem::file_size(library) / 1024) + " KB)",
                     fixed(check_ms * 1000, 1) + " us (" + fixed(check_ms / start_ms * 100, 1) +
                         " % of zanplay's start-up)",
                     "< 5 % of it", check_ms < kMaxSealShare * start_ms, ""});

  const double z_kb = peak_kb(ours.options, dir);
  const double f_kb = peak_kb(floor.options, dir);
  const double d_kb = peak_kb(dialog.options, dir);
  figures.push_back(
      {"peak memory: zanplay --pace 0 MIN over the floor (/usr/bin/time %M, medians of " +
           std::to_string(kPeakRuns) + ")",
       "+" + fixed((z_kb - f_kb) / 1024, 2) + " MB (" + fixed(z_kb / 1024, 2) + " MB, floor " +
           fixed(f_kb / 1024, 2) + " MB, dialog " + fixed(d_kb / 1024, 2) + " MB)",
       "<= floor + 0.2 MB", z_kb - f_kb <= kMaxOverFloorKb, ""});
  return figures;
}

// MIN's title from zanplay beside an ncurses program drawing the same, in the terminal's default
// colours and on a screen cleared white on black.
std::vector<Figure> title_figures(const Paths& paths) {
  for (const std::string& program : {paths.zanplay(), paths.peer("ncurses_title")}) {
    expect(::access(program.c_str(), X_OK) == 0, program + " is not built");
  }
  ScratchDir dir;
  dir.write("KEYS.ZAN", keys_file());
  RunOptions ours;
  ours.argv = {paths.zanplay(), "--pace", "0", "MIN"};
  ours.cwd = dir.path().string();
  RunOptions in_default;
  in_default.argv = {paths.peer("ncurses_title"), "default"};
  RunOptions in_white = in_default;
  in_white.argv.back() = "white";
  const std::size_t z = bytes_to_exit(ours);
  const std::size_t d = bytes_to_exit(in_default);
  const std::size_t w = bytes_to_exit(in_white);
  return {{"title bytes: zanplay --pace 0 MIN, start to end",
           std::to_string(z) + " B; ncurses " + std::to_string(d) + " B in default colours (x" +
               fixed(static_cast<double>(z) / static_cast<double>(d), 2) + "), " +
               std::to_string(w) + " B cleared white on black (x" +
               fixed(static_cast<double>(z) / static_cast<double>(w), 2) + ")",
           "<= ncurses in default colours", z <= d, ""}};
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
