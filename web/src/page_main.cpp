// The page's program: zanplay and adieu as one module. zanplay's options come from the page's
// address (the page hands them over as arguments); G leads from the menu into adieu, and after
// its Esc a fresh zanplay starts as when the page opened. Messages that a terminal would show
// after the program go to the page, outside the 80x25 screen. The page is told each zanplay's
// seed as it starts, so that its recorder (web/record/) can play the game again.
#include <emscripten.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "daily.h"
#include "file_io.h"
#include "graduate.h"
#include "graduation.h"
#include "internal.h"
#include "menu.h"
#include "options.h"
#include "plain_number.h"
#include "routines.h"
#include "starter_keys.h"
#include "web_console.h"
#include "zan/runtime.h"
#include "zan/zanlib.h"
#include "zan/zanlib_build.h"

// The page's end: the screen says the game has ended, with a button to play again; where
// zanplay refused an option of the address, `words` are its words and `option` names the option.
// clang-format off
EM_JS(void, zan_page_ended, (const char* words, const char* option), {
  Module.zanPage.ended(UTF8ToString(words), UTF8ToString(option));
});
// A zanplay starts, dealing from the seed `seed` (decimal).
EM_JS(void, zan_page_game_starts, (const char* seed), {
  Module.zanPage.gameStarts(UTF8ToString(seed));
});
// clang-format on

namespace {

constexpr const char* kPassportFile = "MARK.ZAN";
constexpr std::size_t kPassportBytes = 6;

enum class Outcome { Quit, Graduate, Failed };

// The page's console, told by the keyboard service when a line is being read and what the
// function keys type.
std::unique_ptr<zan::Console> make_console() {
  return zan::web::make_console(zan::detail::line_being_read, zan::detail::key_text);
}

Outcome play_zanplay(const zanplay::Options& options, const zan::Library& library) {
  try {
    zan::web::refresh_files();
    if (zanplay::write_starter_keys()) {
      zan::web::tell("zanplay: no KEYS.ZAN here; wrote one with ten starter keys (F1 LOOK, ...)");
    }
  } catch (const zan::RuntimeError& e) {
    zan::web::tell("zanplay: " + std::string(e.what()));
    return Outcome::Failed;
  }
  if (options.pace_us) zan::set_pause_step_us(*options.pace_us);
  zan::set_motion(!options.no_motion);  // for adieu after G, in this module too
  float credit = options.credit;
  // The daily table, as zanplay --daily deals it: the day's seed, the Banker's table at once.
  std::optional<std::string> daily;
  if (options.daily) {
    // The page's script gives the day, today's by the browser's clock for ?daily.
    daily = *options.daily;
    credit = zanplay::kDailyCredit;
  }
  // Every game has a seed, chosen when none was given, so that it can be played again.
  const std::uint64_t seed =
      daily          ? zanplay::daily_seed(*daily)
      : options.seed ? *options.seed
                     : (std::uint64_t{std::random_device{}()} << 32) | std::random_device{}();
  zan::seed_random(seed);
  zan_page_game_starts(std::to_string(seed).c_str());
  if (daily) {
    zan::web::tell("zanplay: the daily table of " + *daily + " (seed " + std::to_string(seed) +
                   ")");
  }
  bool graduate = false;
  const int status = zan::run_program("zanplay", make_console, [&] {
    if (daily) {
      zanplay::Callable(library, zanplay::kDailyRoutine).call(credit);
    } else {
      graduate = zanplay::run_menu(library, credit, true) == zanplay::MenuEnd::Graduate;
    }
    // A save that replaced another tab's KEYS.ZAN is said at once, in the page's own words
    // (zan_storage.js): the key editor's line for the end would say it a second time.
    zan::detail::drop_lines_at_end();
    return 0;
  });
  if (status != 0) return Outcome::Failed;
  if (graduate) return Outcome::Graduate;
  zan::web::tell("Credit: " + zanplay::plain_number(credit));
  return Outcome::Quit;
}

// The passport number, record 1 of MARK.ZAN.
std::string passport_in_file() {
  // C's stdio, not <fstream>: iostreams bring the locale's facets into the page's module.
  std::string passport(kPassportBytes, '\0');
  std::FILE* file = std::fopen(kPassportFile, "rb");
  const std::size_t got =
      file == nullptr ? 0 : std::fread(passport.data(), 1, passport.size(), file);
  if (file != nullptr) std::fclose(file);
  passport.resize(got);
  return passport;
}

bool play_adieu(const zan::Library& library) {
  try {
    zan::web::refresh_files();
    if (const auto passport = zanplay::write_passport()) {
      // Another tab may have stored its passport first: the storage keeps that one, and the
      // file now holds it.
      const std::string kept = passport_in_file();
      if (kept == *passport) {
        zan::web::tell("zanplay: no MARK.ZAN here; wrote one with passport number " + *passport);
      } else {
        zan::web::tell(
            "zanplay: another tab of this page wrote MARK.ZAN first, with passport number " + kept);
      }
    }
  } catch (const zan::RuntimeError& e) {
    zan::web::tell("zanplay: " + std::string(e.what()));
    return false;
  }
  const auto int86 =
      library.routine<void(std::int16_t&, zan::Registers&, zan::Registers&)>("INT86");
  return zan::run_program("adieu", make_console,
                          [int86]() -> int { zan::Graduation(int86).run(); }) == 0;
}

// The option (without its "--") that a usage error's reason begins with, as "--credit: not a
// number: abc" does, or "" where it names none.
std::string option_refused(const std::string& reason) {
  if (reason.rfind("--", 0) != 0) return "";
  const std::size_t end = reason.find_first_of(": ", 2);
  return reason.substr(2, end == std::string::npos ? std::string::npos : end - 2);
}

// zanplay, and after each graduation a fresh zanplay, until the player quits or a run fails.
int play(const zanplay::Options& options, const zan::Library& library) {
  for (;;) {
    const Outcome outcome = play_zanplay(options, library);
    if (outcome == Outcome::Failed) return 2;
    if (outcome == Outcome::Quit) return 0;
    if (!play_adieu(library)) return 2;
    zan::screen().reset();
    zan::web::clear_terminal();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Emscripten starts with a mask of 0777, which would make every new file unreadable; the
  // usual mask of a login makes them as a shell would.
  umask(022);
  zanplay::Options options;
  try {
    options = zanplay::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const zanplay::UsageError& e) {
    const std::string words =
        "zanplay: " + e.reason() + " (the page takes ?seed=N&credit=N&pace=MICROSECONDS)";
    zan::web::tell(words);
    zan::web::tell("The game has ended.");
    zan_page_ended(words.c_str(), option_refused(e.reason()).c_str());
    return 2;
  }
  // Another tab of the page may have changed a file since this one last read it; the page notes
  // which copy of a file the program reads, to tell whether a later save replaces another's.
  zan::detail::active_file_io().before_open = [](std::string_view name, bool reading) {
    zan::web::refresh_files();
    if (reading) zan::web::reading_file(name);
  };
  // The narration goes to the page at every wait, for its live region to speak while the
  // reader is on: the player may turn it on at any moment.
  zan::set_narration(true);
  const zan::Library library = zan::bind_zanlib("zanplay", ZANLIB_BUILD_ID);
  const int status = play(options, library);
  zan::web::tell("The game has ended.");
  zan_page_ended("", "");
  return status;
}
