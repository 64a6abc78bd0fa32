// The card table at scale: BACC headless with a seed and pace 0, played by a player that answers
// from the message row, for 100, 1,000 and 10,000 games, each count in a process of its own so
// that its peak memory is its own, each taken many times in turn and the medians compared.
#include <sys/resource.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench.h"
#include "zan/console.h"
#include "zan/runtime.h"
#include "zan/zanlib.h"
#include "zan/zanlib_build.h"

namespace zan::bench {
namespace {

// Kept in ascending order: the growth ratios take the first entry as the fewest games and the last
// as the most.
constexpr int kCounts[] = {100, 1'000, 10'000};
constexpr std::uint64_t kSeed = 1989;
// Ten thousand stakes of 50 come to 500,000, half of this. A float holds whole numbers exactly up
// to 16,777,216, so sums of this size lose nothing to rounding.
constexpr float kStartingCredit = 1'000'000;  // enough for ten thousand lost stakes of 50
constexpr int kRuns = 15;                     // of each count, taken in turns
constexpr double kMaxTimeGrowth = 1.10;       // per game, most games against fewest
constexpr double kMaxMemoryGrowth = 1.05;

// Trailing blanks go so that the text can be compared with a whole prompt. On a blank row the
// search gives npos, npos + 1 wraps to 0, and the erase leaves an empty string.
std::string message_row(const Screen& s) {
  std::string text = s.row_text(23);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

struct Run {
  int games = 0;
  double seconds = 0;
  long peak_kb = 0;
};

// The quotes keep a path with spaces as one word for the shell that popen starts.
Run run_child(const std::string& self, int games) {
  const std::string command = "'" + self + "' bacc-games " + std::to_string(games);
  // pclose runs on every way out, the throws included, and waits for the child, so two measured
  // processes never overlap.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  Run run;
  // The three fields must stay in the order play_bacc_games prints them. A child that failed
  // prints no such line, and one that stopped early reports a smaller count; both end here.
  if (std::fscanf(pipe.get(), "%d %lf %ld", &run.games, &run.seconds, &run.peak_kb) != 3 ||
      run.games != games) {
    throw std::runtime_error("the card table did not play " + std::to_string(games) + " games");
  }
  return run;
}

}  // namespace

int play_bacc_games(int games) {
  const Library library = bind_zanlib("zan_bench", ZANLIB_BUILD_ID);
  auto* bacc = library.routine<void(float&)>("BACC");
  set_pause_step_us(0);
  seed_random(kSeed);
  // The console is handed over to the runtime; the reference stays behind so that the handler can
  // type into it.
  auto owned = std::make_unique<HeadlessConsole>();
  HeadlessConsole& keys = *owned;
  use_console(std::move(owned));

  int played = 0;
  keys.on_read([&](const Screen& s, int /*reads*/) {
    if (keys.keys_left() > 0) return;  // a stake line is still being typed
    const std::string message = message_row(s);
    if (message == "'How much do you wish to bet?'") {
      keys.type("50\r");
    } else if (message == "'Another card, Yes or No?'") {
      // Games are counted from 0: the first, third and later odd ones accept a card whenever it is
      // offered, the others decline, so both paths are timed.
      keys.type(played % 2 == 0 ? "y" : "n");
    } else if (message == "'Do you want to play again, yes?'") {
      // This question marks the end of a game, so the count rises before the answer is chosen.
      // With games = 1, played becomes 1, 1 < 1 is false, and "n" ends the run.
      ++played;
      keys.type(played < games ? "y" : "n");
    } else {
      throw std::runtime_error("a key read under \"" + message + "\"");
    }
  });

  float credit = kStartingCredit;
  // Binding the library and setting up the console are left out of the time, though the peak
  // memory below covers the whole process.
  const auto start = std::chrono::steady_clock::now();
  try {
    bacc(credit);
  } catch (const std::exception& e) {
    // Errors go to standard error because the parent parses standard output. The game in progress
    // is one past those finished.
    std::cerr << "zan_bench: game " << played + 1 << ": " << e.what() << "\n";
    return 1;
  }
  const double seconds = seconds_since(start);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("%d %.6f %ld\n", played, seconds, usage.ru_maxrss);
  return 0;
}

std::vector<Figure> bacc_figures(const Paths& /*paths*/, const std::string& self) {
  constexpr std::size_t kCountsTaken = std::size(kCounts);
  std::vector<double> per_game_us[kCountsTaken];
  std::vector<double> peak_kb[kCountsTaken];
  for (int run = 0; run < kRuns; ++run) {
    for (std::size_t i = 0; i < kCountsTaken; ++i) {
      // Odd runs go backwards (0, 1, 2, then 2, 1, 0), so a machine that slows down or warms up
      // does not always burden the same count.
      const std::size_t at = run % 2 == 0 ? i : kCountsTaken - 1 - i;
      const Run r = run_child(self, kCounts[at]);
      per_game_us[at].push_back(r.seconds * 1e6 / r.games);
      peak_kb[at].push_back(static_cast<double>(r.peak_kb));
    }
  }

  std::string times;
  std::string peaks;
  for (std::size_t i = 0; i < kCountsTaken; ++i) {
    if (!times.empty()) times += ", ";
    if (!peaks.empty()) peaks += ", ";
    times += fixed(median(per_game_us[i]), 2) + " us";
    peaks += fixed(median(peak_kb[i]) / 1024, 2) + " MB";
  }
  // Only the two ends are judged; the middle count is just shown. For example, 2.00 us at 100
  // games and 2.10 us at 10,000 give 1.05, within the limit of 1.10.
  const double time_growth = median(per_game_us[kCountsTaken - 1]) / median(per_game_us[0]);
  const double memory_growth = median(peak_kb[kCountsTaken - 1]) / median(peak_kb[0]);
  return {
      {"BACC headless, time per game at 100 / 1,000 / 10,000 games (medians of " +
           std::to_string(kRuns) + ")",
       times + " (x" + fixed(time_growth, 2) + ")",
       "flat: 10,000 at most x" + fixed(kMaxTimeGrowth, 2) + " of 100",
       time_growth <= kMaxTimeGrowth, ""},
      {"BACC headless, peak memory at 100 / 1,000 / 10,000 games (medians of " +
           std::to_string(kRuns) + ")",
       peaks + " (x" + fixed(memory_growth, 2) + ")",
       "flat: 10,000 at most x" + fixed(kMaxMemoryGrowth, 2) + " of 100",
       memory_growth <= kMaxMemoryGrowth, ""},
  };
}

}  // namespace zan::bench
