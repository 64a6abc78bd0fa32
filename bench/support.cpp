// The small helpers of the benchmarks: scratch directories, medians, clocks and CPU of children.
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "bench.h"

namespace zan::bench {

ScratchDir::ScratchDir() {
  // mkdtemp overwrites the six X's in place, so the string must be writable and afterwards holds
  // the real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "zan_bench_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // With an error_code, remove_all reports failure without throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
  // The temporary stream closes at the end of this statement, so a program started next finds the
  // bytes in place.
  std::ofstream(path_ / name, std::ios::binary) << bytes;
}

double median(std::vector<double> values) {
  return percentile(std::move(values), 0.5);
}

double percentile(std::vector<double> values, double fraction) {
  // Without this, size() - 1 would wrap around.
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // A fractional rank, interpolated below: four values at 0.5 give 1.5, halfway between the second
  // and third. The fraction must lie in 0 to 1.
  const double at = fraction * static_cast<double>(values.size() - 1);
  const auto low = static_cast<std::size_t>(std::floor(at));
  const auto high = static_cast<std::size_t>(std::ceil(at));
  return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double children_cpu_seconds() {
  // A running total over children already waited for, so one child's share is the difference of
  // two readings.
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A missing or empty file gives an empty string, which peak_kb parses as 0 and rejects.
std::string read_first_line(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace zan::bench
