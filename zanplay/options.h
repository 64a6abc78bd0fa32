// zanplay's command line: the starting credit, the seed, the pause step and the routines.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zanplay {

inline constexpr std::string_view kUsage =
    "usage: zanplay [--credit N] [--seed N] [--pace MICROSECONDS] [ROUTINE ...]\n"
    "       zanplay --help | --version\n"
    "  --credit N              the starting credit (default 1000)\n"
    "  --seed N                reseed the random sequence, to play a game again\n"
    "  --pace MICROSECONDS     the length of one pause step (default 100; 0 for none)\n"
    "  ROUTINE                 routines of zanlib.exe to call in turn (BACC, ...), in any\n"
    "                          case; without any, a menu\n"
    "  -h, --help              show this text and end\n"
    "  --version               show the version and the zanlib.exe build it needs, and end\n";

// A command line that does not follow the usage; the message says what is wrong.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Options {
  float credit = 1000;
  std::optional<std::uint64_t> seed;
  std::optional<long long> pace_us;  // the run-time's own step unless given
  bool help = false;
  bool version = false;
  std::vector<std::string> routines;
};

// The arguments after the program's name. Throws UsageError.
Options parse_options(const std::vector<std::string>& args);

}  // namespace zanplay
