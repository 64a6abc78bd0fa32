// zanplay's command line: the starting credit, the seed, the pause step and the routines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zan/runtime.h"

namespace zanplay {

inline constexpr std::string_view kUsage =
    "usage: zanplay [--credit N] [--seed N] [--pace MICROSECONDS] [ROUTINE ...]\n"
    "               [--no-motion] [--no-ask] [--save-on-hangup] [--reader]\n"
    "       zanplay --record FILE [--record-force] [OPTION ...] [ROUTINE ...]\n"
    "       zanplay --daily[=YYYY-MM-DD] [--pace MICROSECONDS] [--record FILE]\n"
    "       zanplay --replay FILE | --verify FILE [--proof LINE]\n"
    "       zanplay --help | --version\n"
    "  --credit N           the starting credit (default 1000)\n"
    "  --seed N             reseed the random sequence, to play a game again\n"
    "  --pace MICROSECONDS  the length of one pause step (default 100; 0 for none)\n"
    "  --no-motion          reduced motion, passed on to adieu at G: its screen parts\n"
    "                       at once, each split one frame; the pauses keep their\n"
    "                       lengths\n"
    "  --no-ask             never ask where zanlib.exe is (nor adieu at G): without\n"
    "                       it, say so and end (status 1)\n"
    "  --save-on-hangup     a hang-up in the key editor saves the keys changed (a\n"
    "                       text half typed is dropped); without it, nothing is saved\n"
    "  --reader             for screen readers and braille: the game told in plain\n"
    "                       lines of words, no screen drawn (or ZAN_READER=1);\n"
    "                       passed on to adieu at G\n"
    "  --record FILE        record the game to FILE (asciicast v2, as asciinema\n"
    "                       plays it), never over a file there already; shared, it\n"
    "                       shows the key texts and, after G, the passport number\n"
    "  --record-force       record over a FILE that is there\n"
    "  --replay FILE        play the recording FILE again here, the game run again on\n"
    "                       its keys at its pace: space pauses, + and - change the\n"
    "                       speed, Esc or q ends\n"
    "  --verify FILE        run the recording FILE again without a terminal and\n"
    "                       compare the screens; says \"verified: N events, credit C\"\n"
    "                       or the first event that differs (status 1)\n"
    "  --proof LINE         with --verify: check a daily game's proof line too\n"
    "  --daily[=YYYY-MM-DD] the day's table (UTC): the same deal at the Banker's for\n"
    "                       all, credit 1000, recorded (to daily-DATE.cast unless\n"
    "                       --record names a file), then a proof line to check\n"
    "  ROUTINE              routines of zanlib.exe to call in turn (BACC, ...), in\n"
    "                       any case; without any, a menu\n"
    "  -h, --help           show this text and end\n"
    "  --version            show the version and the zanlib.exe build it needs\n";

// A command line that does not follow the usage. zanplay's one error of its own: its message is
// the reason, then the usage, so that the program's guard says both (status 2, as for every
// run-time error); reason() is the reason alone.
class UsageError : public zan::RuntimeError {
 public:
  explicit UsageError(const std::string& reason)
      : zan::RuntimeError(reason + "\n" + std::string(kUsage.substr(0, kUsage.size() - 1))),
        reason_(reason) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

struct Options {
  float credit = 1000;
  std::optional<std::uint64_t> seed;
  std::optional<long long> pace_us;   // the run-time's own step unless given
  bool no_motion = false;             // passed on to adieu
  bool no_ask = false;                // zanlib.exe missing: refused, not asked for; also adieu's
  bool save_on_hangup = false;        // a hang-up in the key editor leaves it, saving
  bool reader = false;                // the reader console, passed on to adieu
  std::optional<std::string> record;  // the file to record the game to
  bool record_force = false;
  std::optional<std::string> replay;  // a recording to play again in the terminal
  std::optional<std::string> verify;  // a recording to run again headless and compare
  std::optional<std::string> proof;   // a daily game's proof line, for --verify to check
  // The daily table: its day (YYYY-MM-DD), empty for today's (UTC).
  std::optional<std::string> daily;
  bool help = false;
  bool version = false;
  std::vector<std::string> routines;
};

// The arguments after the program's name. Throws UsageError.
Options parse_options(const std::vector<std::string>& args);

}  // namespace zanplay
