// What the benchmarks of zan_bench share: where the programs are, a scratch directory, the
// figures they produce and the small statistics they need.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace zan::bench {

// The programs measured, all beside zan_bench in DIR/bin (the probe where the build put it).
struct Paths {
  std::string bin;
  std::string probe;
  std::string adieu() const { return bin + "/adieu"; }
  std::string zanplay() const { return bin + "/zanplay"; }
  std::string floor() const { return bin + "/zan_floor"; }
  // The peers: programs written with ncurses that draw what ours draw.
  std::string peer(const std::string& name) const { return bin + "/peer_" + name; }
};

// One line of the table: what was measured, the value as shown, the goal, and whether it met it.
struct Figure {
  std::string name;
  std::string value;
  std::string goal;
  bool met = false;
  std::string note;  // why a figure could not be taken, or what it is made of
};

// A directory of its own under the system's temporary directory, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

double median(std::vector<double> values);
double percentile(std::vector<double> values, double fraction);
double seconds_since(std::chrono::steady_clock::time_point start);
// CPU seconds (user + system) of every child reaped so far.
double children_cpu_seconds();
// Reads the one line /usr/bin/time -o wrote; empty when there is none.
std::string read_first_line(const std::filesystem::path& file);
std::string fixed(double value, int decimals);

// The groups of figures, each a list of table lines.
std::vector<Figure> adieu_figures(const Paths& paths);
std::vector<Figure> startup_figures(const Paths& paths);
std::vector<Figure> title_figures(const Paths& paths);
std::vector<Figure> echo_figures(const Paths& paths);
std::vector<Figure> zanplay_memory_figures(const Paths& paths);
std::vector<Figure> bacc_figures(const Paths& paths, const std::string& self);
// What --record costs: the terminal's bytes, the file's size and zanplay's CPU.
std::vector<Figure> record_figures(const Paths& paths);

// The child side of the card-table figures: plays `games` games headless, seeded, pace 0, and
// prints "GAMES SECONDS MAXRSS_KB". Returns the exit status.
int play_bacc_games(int games);

}  // namespace zan::bench
