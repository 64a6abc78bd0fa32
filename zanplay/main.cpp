// zanplay, the stand-in for the game's main program: binds zanlib.exe, then calls the routines
// named on the command line, or offers its menu, and says the credit at the end; or, when the
// player graduates from the menu, hands over to adieu.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "daily.h"
#include "graduate.h"
#include "menu.h"
#include "options.h"
#include "plain_number.h"
#include "rerun.h"
#include "routines.h"
#include "sha256.h"
#include "starter_keys.h"
#include "zan/recording.h"
#include "zan/runtime.h"
#include "zan/version.h"
#include "zan/zanlib.h"
#include "zan/zanlib_build.h"

namespace {

// stdio rather than iostreams, whose start-up every run would pay for; each line within the 80
// columns.
void say(std::FILE* stream, const std::string& text) {
  std::fputs(zan::fit_message(text).c_str(), stream);
  std::fflush(stream);
}

// The answer to --help or --version, or the credit at the end. A write that fails (a full disk,
// standard output closed) is said and is status 1, as the coreutils have it: a script must not take
// a lost answer for one given.
int answer(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  say(stderr, std::string("zanplay: write error: ") + std::strerror(errno) + "\n");
  return 1;
}

// The menu starts with the title; otherwise only the routines named can touch the key file.
bool uses_key_file(const zan::Library& library, const std::vector<zanplay::Callable>& routines) {
  if (routines.empty()) return library.has("MIN") || library.has("KEYS");
  for (const auto& routine : routines) {
    if (routine.name() == "MIN" || routine.name() == "KEYS") return true;
  }
  return false;
}

// The bytes of `name` in the current directory, or nothing when it cannot be read.
std::optional<std::string> file_bytes(const char* name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Everything after the options inside the program's guard: a failure is said as "zanplay: ..."
// with its status (1: the library not bound, no terminal, input closed; 2: anything else, the
// usage among them).
int play(const std::vector<std::string>& args) {
  zanplay::Options options = zanplay::parse_options(args);
  if (options.help) return answer(std::string(zanplay::kUsage));
  if (options.version) {
    return answer(std::string("zanplay ") + ZAN_VERSION + " (zanlib.exe build " + ZANLIB_BUILD_ID +
                  ")\n");
  }
  if (options.verify) return zanplay::verify_recording(*options.verify, options.proof);
  if (options.replay) return zanplay::replay_recording(*options.replay);

  // The daily table: the day's deal at the Banker's, on the same terms for all, recorded.
  std::optional<std::string> daily;
  if (options.daily) {
    daily = options.daily->empty() ? zanplay::today_utc() : *options.daily;
    options.seed = zanplay::daily_seed(*daily);
    options.credit = zanplay::kDailyCredit;
    options.routines = {std::string(zanplay::kDailyRoutine)};
    if (!options.record) options.record = "daily-" + *daily + ".cast";
  }

  // The recording's file is made first, so that a refusal leaves everything else as it was.
  std::shared_ptr<zan::Recording> recording;
  if (options.record) recording = zan::Recording::create(*options.record, options.record_force);

  // Before the terminal starts: the binding may have to ask where the library is, unless the
  // player cannot be asked (--no-ask).
  const zan::Library library =
      zan::bind_zanlib("zanplay", ZANLIB_BUILD_ID,
                       options.no_ask ? zan::WhenMissing::Refuse : zan::WhenMissing::Ask);
  std::vector<zanplay::Callable> routines;
  for (const auto& name : options.routines) routines.emplace_back(library, name);

  // The title and the key editor read KEYS.ZAN, the game's data: a directory without one gets
  // a starter file before either runs, unless there is no terminal and so nothing will run. On
  // the terminal the title would clear the notice at once, so there it waits until the terminal
  // is given back.
  std::string starter_notice;
  if (uses_key_file(library, routines) && zan::terminal_available() &&
      zanplay::write_starter_keys()) {
    // One line of the 80 columns.
    starter_notice = "zanplay: no KEYS.ZAN here; wrote one with ten starter keys (F1 LOOK, ...)\n";
    if (!isatty(STDERR_FILENO)) {
      say(stderr, starter_notice);
      starter_notice.clear();
    }
  }

  if (options.pace_us) zan::set_pause_step_us(*options.pace_us);
  zan::set_save_on_hangup(options.save_on_hangup);
  std::optional<std::uint64_t> seed = options.seed;
  // A recorded game is played again from its seed: one is chosen when none was given.
  if (recording && !seed)
    seed = (std::uint64_t{std::random_device{}()} << 32) | std::random_device{}();
  if (seed) zan::seed_random(*seed);
  float credit = options.credit;
  if (recording) {
    zan::RecordingHeader header;
    header.program = "zanplay";
    header.program_version = ZAN_VERSION;
    header.build = ZANLIB_BUILD_ID;
    header.seed = *seed;
    header.credit = credit;
    header.pace_us = zan::pause_step_us();
    header.routines = options.routines;
    header.keys_zan = file_bytes("KEYS.ZAN");
    recording->start(header);
  }
  const std::optional<std::string> adieu = zanplay::adieu_beside();
  bool graduate = false;
  // ZAN_READER=1 asks for the reader console as --reader does: a setting of the player's, read
  // here and by adieu only.
  const char* reader_setting = std::getenv("ZAN_READER");
  const bool reader =
      options.reader || (reader_setting != nullptr && std::string_view(reader_setting) == "1");
  if (reader) zan::set_narration(true);
  const zan::ConsoleFactory shown = reader ? zan::reader_console() : zan::ConsoleFactory{};
  const zan::ConsoleFactory console = recording ? zan::recording_console(shown, recording) : shown;
  const auto body = [&] {
    if (routines.empty()) {
      graduate =
          zanplay::run_menu(library, credit, adieu.has_value()) == zanplay::MenuEnd::Graduate;
    } else {
      for (const auto& routine : routines) routine.call(credit);
    }
    return 0;
  };
  const int status =
      console ? zan::run_program("zanplay", console, body) : zan::run_program("zanplay", body);
  // The terminal is given back by now: adieu starts on the screen the menu left, and slides
  // away whatever the terminal shows, so the notices wait until it has ended.
  if (status == 0 && graduate) {
    std::string notices = starter_notice;
    try {
      if (const auto passport = zanplay::write_passport()) {
        notices += "zanplay: no MARK.ZAN here; wrote one with passport number " + *passport + "\n";
      }
      std::vector<std::string> adieu_args;
      if (recording) {
        // One recording of the whole graduation: MARK.ZAN into its header, a marker, and the
        // file and its time line handed to adieu, which writes the rest.
        if (const auto mark = file_bytes("MARK.ZAN")) recording->add_mark_zan(*mark);
        recording->mark("adieu");
        adieu_args = {"--record-fd", std::to_string(recording->fd()), "--record-time",
                      std::to_string(recording->time_us())};
      }
      if (options.no_motion) adieu_args.push_back("--no-motion");
      if (options.no_ask) adieu_args.push_back("--no-ask");
      if (reader) adieu_args.push_back("--reader");
      const int adieu_status = zanplay::run_adieu(*adieu, adieu_args);
      say(stderr, notices);
      return zanplay::end_as(adieu_status);
    } catch (const zan::RuntimeError&) {
      say(stderr, notices);  // first the notices, then the guard says what went wrong
      throw;
    }
  }
  if (!starter_notice.empty()) say(stderr, starter_notice);
  if (status == 0 && daily) {
    // The proof: the day, the credit and the recording's SHA-256, which --verify checks.
    const auto bytes = file_bytes(options.record->c_str());
    if (!bytes) throw zan::CannotRun("cannot read the recording " + *options.record);
    const std::string proof =
        zanplay::proof_line({*daily, zanplay::plain_number(credit), zanplay::sha256_hex(*bytes)});
    return answer("Credit: " + zanplay::plain_number(credit) + "\nRecorded in " + *options.record +
                  "; its proof:\n" + proof + "\n");
  }
  if (status == 0) return answer("Credit: " + zanplay::plain_number(credit) + "\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return zan::run_main("zanplay", [&] { return play(args); });
}
