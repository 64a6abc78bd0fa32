// Reading zanplay's command line: every value is checked in full, nothing is half-understood.
#include "options.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "daily.h"

namespace zanplay {
namespace {

// strtof stops at the first character it can't use, so `end` must reach the end of the text: "12x"
// is refused, while "1e3" is read whole as 1000. strtof would also skip leading white space, hence
// the test of the first character.
float credit_value(const std::string& text) {
  // strtof sets errno only on failure, so an ERANGE left by an earlier call would refuse a good
  // number.
  errno = 0;
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || std::isspace(text.front()) != 0) {
    throw UsageError("--credit: not a number: " + text);
  }
  // "inf" and "nan" are read whole and without ERANGE, so they need the test for a finite value.
  if (errno == ERANGE || !std::isfinite(value)) {
    throw UsageError("--credit: out of range: " + text);
  }
  return value;
}

template <class Int>
Int whole_value(const std::string& option, const std::string& text) {
  Int value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // For a signed Int from_chars would take "-5", so the sign is tested here. On overflow `ptr`
  // still passes all the digits, so a number merely too long falls through to "too large", while
  // the same digits followed by "x" are no number.
  if (text.empty() || text.front() == '-' || ec == std::errc::invalid_argument || ptr != last) {
    throw UsageError(option + ": not a whole number of 0 or more: " + text);
  }
  if (ec == std::errc::result_out_of_range) throw UsageError(option + ": too large: " + text);
  return value;
}

}  // namespace

// One pass stores the values, a repeated option replacing the earlier value; rules between options
// wait until after the loop, so their order on the command line doesn't matter.
Options parse_options(const std::vector<std::string>& args) {
  Options options;
  bool only_routines = false;
  // The credit has a default, so "--credit 1000" can be told from no option only by this flag.
  bool credit_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (only_routines || arg.empty() || arg.front() != '-') {
      options.routines.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_routines = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      continue;
    }
    if (arg == "--no-motion") {
      options.no_motion = true;
      continue;
    }
    if (arg == "--no-ask") {
      options.no_ask = true;
      continue;
    }
    if (arg == "--save-on-hangup") {
      options.save_on_hangup = true;
      continue;
    }
    if (arg == "--reader") {
      options.reader = true;
      continue;
    }
    if (arg == "--version") {
      options.version = true;
      continue;
    }
    // The day must be joined by "=": in "--daily 2024-05-01" the date becomes a routine, which the
    // check after the loop refuses.
    if (arg == "--daily" || arg.rfind("--daily=", 0) == 0) {
      if (arg == "--daily") {
        options.daily = "";
      } else {
        options.daily = daily_date(arg.substr(8));
        if (!options.daily) throw UsageError("--daily: not a day YYYY-MM-DD: " + arg.substr(8));
      }
      continue;
    }
    if (arg == "--record-force") {
      options.record_force = true;
      continue;
    }
    // An option with a value must be listed here and have its own branch below, since the last
    // branch takes whatever is left as --pace.
    if (arg != "--credit" && arg != "--record" && arg != "--seed" && arg != "--pace" &&
        arg != "--replay" && arg != "--verify" && arg != "--proof") {
      throw UsageError("unknown option " + arg);
    }
    if (i + 1 == args.size()) throw UsageError(arg + " needs a value");
    // The next argument is the value even if it begins with a dash, and the loop then skips it.
    const std::string& value = args[++i];
    if (arg == "--credit") {
      options.credit = credit_value(value);
      credit_given = true;
    } else if (arg == "--record") {
      if (value.empty()) throw UsageError("--record needs a file name");
      options.record = value;
    } else if (arg == "--proof") {
      options.proof = value;
    } else if (arg == "--replay" || arg == "--verify") {
      if (value.empty()) throw UsageError(arg + " needs a file name");
      (arg == "--replay" ? options.replay : options.verify) = value;
    } else if (arg == "--seed") {
      options.seed = whole_value<std::uint64_t>(arg, value);
    } else {
      options.pace_us = whole_value<long long>(arg, value);
    }
  }
  if (options.record_force && !options.record) throw UsageError("--record-force without --record");
  if (options.proof && !options.verify) throw UsageError("--proof without --verify");
  if (options.daily && (options.seed || credit_given || !options.routines.empty())) {
    // Everyone plays the day's table on the same terms.
    throw UsageError("--daily deals its own cards: no --seed, --credit or routine");
  }
  if (options.replay || options.verify) {
    // The recording's header says everything else.
    const std::string mode = options.replay ? "--replay" : "--verify";
    // --proof and --record-force need no test here: the checks above already tie them to --verify
    // and --record.
    const bool alone = !(options.replay && options.verify) && options.routines.empty() &&
                       !options.record && !options.seed && !options.pace_us && !credit_given &&
                       !options.no_motion;
    if (!alone) throw UsageError(mode + " takes the recording's file and nothing else");
  }
  return options;
}

}  // namespace zanplay
