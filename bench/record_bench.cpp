// What --record costs, in the pseudo-terminal: a seeded sitting at the Banker's table played
// with and without it, by the same player on the same keys. The bytes the player's terminal is
// sent (the same, byte for byte), zanplay's CPU over a long sitting (the runs taken in turns,
// the medians compared), and the file's size beside the bytes the terminal was sent.
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "bench.h"
#include "pty_harness.h"

namespace zan::bench {
namespace {

using e2e::PtyProgram;
using e2e::RunOptions;

constexpr int kCpuHands = 100;
constexpr int kCpuRuns = 9;               // of each, taken in turns
constexpr double kMaxCpuGrowth = 1.05;    // with --record over without
constexpr double kMaxFileOverSent = 3.0;  // a whole game's recording over the terminal's bytes

void expect(bool held, const std::string& what) {
  if (!held) throw std::runtime_error(what);
}

std::string message_row(const PtyProgram& program) {
  std::string text = program.row_text(23);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

struct Sitting {
  std::string sent;  // every byte the player's terminal was sent
  double cpu_s = 0;  // zanplay's user and system time
  std::uintmax_t file_bytes = 0;
};

// A sitting of `hands` hands, seeded, at pace `pace`: 50 on each stake, a third card every
// other hand, again until the last; recorded to `record` unless it is empty. Each answer is
// typed once the question is on the message row and the program has written all it will
// before reading it.
Sitting play(const Paths& paths, const ScratchDir& dir, int hands, int pace,
             const std::string& record) {
  RunOptions options;
  options.argv = {paths.zanplay(),     "--seed", "1989", "--credit", "1000000", "--pace",
                  std::to_string(pace)};
  if (!record.empty())
    options.argv.insert(options.argv.end(), {"--record", record, "--record-force"});
  options.argv.push_back("BACC");
  options.cwd = dir.path().string();
  PtyProgram program(options);
  std::string answered;
  int played = 0;
  while (played < hands) {
    std::string message;
    const bool asked = program.wait_for([&] {
      message = message_row(program);
      return message != answered && (message == "'How much do you wish to bet?'" ||
                                     message == "'Another card, Yes or No?'" ||
                                     message == "'Do you want to play again, yes?'");
    });
    expect(asked, "zanplay asked nothing after \"" + answered + "\": " + program.screen_text());
    program.drain();
    answered = message;
    if (message == "'How much do you wish to bet?'") {
      program.type("50\r");
    } else if (message == "'Another card, Yes or No?'") {
      program.type(played % 2 == 0 ? "y" : "n");
    } else {
      ++played;
      program.type(played < hands ? "y" : "n");
    }
  }
  expect(program.wait_for_exit(), "zanplay did not end");
  expect(program.status().exited && program.status().code == 0,
         "zanplay failed: " + program.screen_text());
  Sitting sitting{program.output(), program.status().cpu_seconds, 0};
  if (!record.empty()) sitting.file_bytes = std::filesystem::file_size(record);
  return sitting;
}

}  // namespace

std::vector<Figure> record_figures(const Paths& paths) {
  expect(::access(paths.zanplay().c_str(), X_OK) == 0, paths.zanplay() + " is not built");
  ScratchDir dir;
  const std::string file = (dir.path() / "game.cast").string();
  std::vector<Figure> figures;

  // One game, and twenty, at the game's own pace: what the terminal is sent, and the file.
  for (const int hands : {1, 20}) {
    const Sitting plain = play(paths, dir, hands, 100, "");
    const Sitting recorded = play(paths, dir, hands, 100, file);
    const std::string games = hands == 1 ? "a whole game" : std::to_string(hands) + " games";
    figures.push_back({"--record: bytes sent to the player's terminal, " + games + " of BACC",
                       std::to_string(recorded.sent.size()) + " B with, " +
                           std::to_string(plain.sent.size()) + " B without" +
                           (recorded.sent == plain.sent ? " (the same bytes)" : " (they differ)"),
                       "the same bytes", recorded.sent == plain.sent, ""});
    const double ratio =
        static_cast<double>(recorded.file_bytes) / static_cast<double>(recorded.sent.size());
    figures.push_back({"--record: the recording of " + games + " of BACC over the bytes sent",
                       "x" + fixed(ratio, 2) + " (" + std::to_string(recorded.file_bytes) +
                           " B file, " + std::to_string(recorded.sent.size()) + " B sent)",
                       hands == 1 ? "<= x" + fixed(kMaxFileOverSent, 0) : "(no goal)",
                       hands != 1 || ratio <= kMaxFileOverSent, ""});
  }

  // CPU over a long sitting at pace 0, where the game's own work is all there is to measure.
  std::vector<double> plain_ms;
  std::vector<double> recorded_ms;
  for (int run = 0; run < kCpuRuns; ++run) {
    for (const bool recorded : run % 2 == 0 ? std::vector{false, true} : std::vector{true, false}) {
      const Sitting s = play(paths, dir, kCpuHands, 0, recorded ? file : "");
      (recorded ? recorded_ms : plain_ms).push_back(s.cpu_s * 1000);
    }
  }
  const double with = median(recorded_ms);
  const double without = median(plain_ms);
  const double growth = with / without;
  figures.push_back({"--record: zanplay's CPU over " + std::to_string(kCpuHands) +
                         " games of BACC at pace 0 (medians of " + std::to_string(kCpuRuns) + ")",
                     "+" + fixed((growth - 1) * 100, 1) + " % (" + fixed(with, 1) + " ms with, " +
                         fixed(without, 1) + " ms without)",
                     "<= +" + fixed((kMaxCpuGrowth - 1) * 100, 0) + " %", growth <= kMaxCpuGrowth,
                     ""});
  return figures;
}

}  // namespace zan::bench
