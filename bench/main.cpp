// zan_bench: measures the programs as a player's terminal sees them and prints every figure
// beside its goal, all in one run so that ratios are taken on the same machine at the same time.
//   zan_bench [adieu|startup|title|echo|memory|bacc|record]...   the groups (default: all)
//   zan_bench bacc-games N                          one headless card-table run (a child)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "bench.h"

namespace {

using zan::bench::Figure;

// Reads the link Linux keeps to the running executable, so the result does not depend on the
// working directory or argv[0]. A failed read gives an empty string instead of throwing.
std::string self_path() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

void print_table(const std::vector<Figure>& figures) {
  std::cout << "\n| figure | measured | goal | met |\n|---|---|---|---|\n";
  for (const Figure& f : figures) {
    std::cout << "| " << f.name << " | " << f.value << " | " << f.goal << " | "
              << (f.met ? "yes" : "**no**") << " |\n";
  }
  // The blank line goes out once, before the first note, so that the list does not run on from the
  // table's last row.
  bool notes = false;
  for (const Figure& f : figures) {
    if (f.note.empty()) continue;
    if (!notes) std::cout << "\n";
    notes = true;
    std::cout << "- " << f.name << ": " << f.note << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Handled before the group check, which would refuse this word. Without its count it falls
  // through to the usage message.
  if (args.size() == 2 && args[0] == "bacc-games") {
    return zan::bench::play_bacc_games(std::atoi(args[1].c_str()));
  }
  const std::set<std::string> known = {"adieu",  "startup", "title", "echo",
                                       "memory", "bacc",    "record"};
  // As a set, a group named twice runs once, and the order of the arguments has no effect: the
  // calls below fix it.
  std::set<std::string> groups(args.begin(), args.end());
  for (const auto& g : groups) {
    if (!known.contains(g)) {
      std::cerr << "usage: zan_bench [adieu|startup|title|echo|memory|bacc|record]...\n";
      return 2;
    }
  }
  if (groups.empty()) groups = known;

  const std::string self = self_path();
  zan::bench::Paths paths;
  // The directory this program runs from; startup_figures looks for zanlib.exe there.
  paths.bin = std::filesystem::path(self).parent_path().string();
  paths.probe = ZAN_PROBE;

  std::vector<Figure> figures;
  // A group that throws loses the figures it had gathered and leaves one unmet row with the reason
  // as its note; the later groups still run.
  auto run = [&](const std::string& group, auto measure) {
    if (!groups.contains(group)) return;
    std::cerr << "zan_bench: " << group << "...\n";
    try {
      for (Figure& f : measure()) figures.push_back(std::move(f));
    } catch (const std::exception& e) {
      figures.push_back({group, "not measured", "", false, e.what()});
    }
  };
  run("adieu", [&] { return zan::bench::adieu_figures(paths); });
  run("startup", [&] { return zan::bench::startup_figures(paths); });
  run("title", [&] { return zan::bench::title_figures(paths); });
  run("echo", [&] { return zan::bench::echo_figures(paths); });
  run("memory", [&] { return zan::bench::zanplay_memory_figures(paths); });
  run("bacc", [&] { return zan::bench::bacc_figures(paths, self); });
  run("record", [&] { return zan::bench::record_figures(paths); });
  print_table(figures);

  // One unmet figure makes the exit status 1. A figure without a goal must therefore arrive as
  // met, as record_figures does for its twenty-game file ratio.
  bool all_met = true;
  for (const Figure& f : figures) all_met = all_met && f.met;
  return all_met ? 0 : 1;
}
