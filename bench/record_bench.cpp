// What --record costs, in the pseudo-terminal: a seeded sitting at the Banker's table played
// with and without it, by the same player on the same keys. The bytes the player's terminal is
// sent (the same, byte for byte), zanplay's CPU over a long sitting (the runs taken in turns,
// the medians compared), the file's size beside the bytes the terminal was sent, and the time
// `zanplay --verify` takes over the file beside the time the game took.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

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
constexpr int kVerifyRuns = 9;
constexpr double kMinVerifySpeed = 100;  // the recording's own length over --verify's time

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

// The time of a recording's last event, in seconds: how long it lasts.
double recording_length(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  std::string last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  expect(last.size() > 1 && last[0] == '[', file + " ends in no event");
  return std::stod(last.substr(1));
}

// `zanplay --verify FILE` run to its end, its standard output kept: the wall time from the
// spawn to the exit.
double verify_seconds(const Paths& paths, const std::string& file, std::string& said) {
  int out[2];
  expect(::pipe(out) == 0, "no pipe");
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string program = paths.zanplay();
  std::string option = "--verify";
  std::string path = file;
  char* argv[] = {program.data(), option.data(), path.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  said.clear();
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  if (spawned == 0) ::waitpid(pid, &status, 0);
  const double seconds = seconds_since(start);
  expect(spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0,
         "zanplay --verify " + file + " failed: " + said);
  return seconds;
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
    if (hands == 1) continue;

    // The same recording checked: --verify runs the game again headless, without its pauses.
    const std::string name = "--verify of the recording of " + games + " of BACC (median of " +
                             std::to_string(kVerifyRuns) + ")";
    const std::string goal = ">= x" + fixed(kMinVerifySpeed, 0);
    try {
      const double length = recording_length(file);
      std::vector<double> times;
      std::string said;
      for (int run = 0; run < kVerifyRuns; ++run) {
        times.push_back(verify_seconds(paths, file, said));
      }
      const double seconds = median(times);
      if (!said.empty() && said.back() == '\n') said.pop_back();
      figures.push_back({name,
                         fixed(seconds * 1000, 1) + " ms for " + fixed(length, 1) + " s: x" +
                             fixed(length / seconds, 0) + " real time (\"" + said + "\")",
                         goal, length / seconds >= kMinVerifySpeed, ""});
    } catch (const std::exception& e) {
      figures.push_back({name, "not measured", goal, false, e.what()});
    }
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
