// adieu, the graduation program: binds zanlib.exe for its one routine, INT86, and plays the
// graduation sequence on the terminal's screen as it finds it. It takes no arguments but
// --no-motion, --no-ask, --reader and a recording's; --help and --version answer and end,
// anything else is a usage error, all before the terminal or the library is touched. Only
// --record makes it write a file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "graduation.h"
#include "zan/recording.h"
#include "zan/runtime.h"
#include "zan/version.h"
#include "zan/zanlib.h"
#include "zan/zanlib_build.h"

namespace {

constexpr const char* kUsage =
    "usage: adieu [--help | --version]\n"
    "       adieu [--no-motion] [--no-ask] [--reader]\n"
    "             [--record FILE [--record-force]]\n"
    "Takes leave of a player who has finished the game: shows the passport number\n"
    "from MARK.ZAN in the current directory on the screen the terminal shows.\n"
    "  --no-motion     the screen parts at once, each split one frame; the pauses\n"
    "                  keep their lengths\n"
    "  --no-ask        never ask where zanlib.exe is: without it, say so and end\n"
    "                  (status 1)\n"
    "  --reader        for screen readers and braille: the graduation told in\n"
    "                  plain lines of words, no screen drawn (or ZAN_READER=1)\n"
    "  --help          show this text and end\n"
    "  --version       show the version and the zanlib.exe build it needs\n"
    "  --record FILE   record the graduation to FILE (asciicast v2), never over\n"
    "                  a file there already; the one option that writes a file;\n"
    "                  shared, it shows the key texts and the passport number\n"
    "  --record-force  record over a FILE that is there\n";

// A message on standard error, each line within the 80 columns.
void say(const std::string& text) {
  std::fputs(zan::fit_message(text).c_str(), stderr);
  std::fflush(stderr);
}

// The answer to --help or --version. A write that fails (a full disk, standard output closed)
// is said and is status 1, as the coreutils have it.
int answer(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  say(std::string("adieu: write error: ") + std::strerror(errno) + "\n");
  return 1;
}

// A recording's options: --record FILE [--record-force], or --record-fd N --record-time US from
// zanplay, which hands over its own recording at a graduation.
struct RecordOptions {
  std::optional<std::string> file;
  bool force = false;
  bool no_motion = false;
  bool no_ask = false;
  bool reader = false;
  std::optional<int> fd;
  long long time_us = 0;
};

// A whole number of 0 or more, or nothing.
std::optional<long long> whole_number(const char* text) {
  if (*text == '\0') return std::nullopt;
  long long value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || value > 100'000'000'000'000) return std::nullopt;
    value = value * 10 + (*c - '0');
  }
  return value;
}

// The arguments as recording options, or the reason they are not.
std::optional<std::string> parse_record(int argc, char** argv, RecordOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--record-force") {
      options.force = true;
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
    if (arg == "--reader") {
      options.reader = true;
      continue;
    }
    if (arg != "--record" && arg != "--record-fd" && arg != "--record-time") {
      // --help and --version answer only alone.
      const bool option = arg[0] == '-' && arg != "--help" && arg != "--version";
      return (option ? "unknown option " : "takes no arguments: ") + arg;
    }
    if (i + 1 == argc) return arg + " needs a value";
    const char* value = argv[++i];
    if (arg == "--record") {
      if (*value == '\0') return std::string("--record needs a file name");
      options.file = value;
      continue;
    }
    const auto number = whole_number(value);
    if (!number) return arg + ": not a whole number of 0 or more: " + value;
    if (arg == "--record-fd") {
      if (*number > 1'000'000) return arg + ": too large: " + value;
      options.fd = static_cast<int>(*number);
    } else {
      options.time_us = *number;
    }
  }
  if (options.force && !options.file) return std::string("--record-force without --record");
  if (options.file && options.fd) return std::string("--record and --record-fd together");
  return std::nullopt;
}

std::optional<std::string> file_bytes(const char* name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return answer(kUsage);
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    return answer(std::string("adieu ") + ZAN_VERSION + " (zanlib.exe build " + ZANLIB_BUILD_ID +
                  ")\n");
  }
  RecordOptions record;
  if (const auto reason = parse_record(argc, argv, record)) {
    say(std::string("adieu: ") + *reason + "\n" + kUsage);
    return 2;
  }
  if (record.no_motion) zan::set_motion(false);
  // ZAN_READER=1 asks for the reader console as --reader does: read here and by zanplay only.
  const char* reader_setting = std::getenv("ZAN_READER");
  const bool reader =
      record.reader || (reader_setting != nullptr && std::string_view(reader_setting) == "1");
  if (reader) zan::set_narration(true);
  return zan::run_main("adieu", [&] {
    std::shared_ptr<zan::Recording> recording;
    if (record.file) {
      recording = zan::Recording::create(*record.file, record.force);
      const std::uint64_t seed =
          (std::uint64_t{std::random_device{}()} << 32) | std::random_device{}();
      zan::seed_random(seed);
      zan::RecordingHeader header;
      header.program = "adieu";
      header.program_version = ZAN_VERSION;
      header.build = ZANLIB_BUILD_ID;
      header.seed = seed;
      header.pace_us = zan::pause_step_us();
      header.keys_zan = file_bytes("KEYS.ZAN");
      header.mark_zan = file_bytes("MARK.ZAN");
      recording->start(header);
    } else if (record.fd) {
      recording = zan::Recording::adopt(*record.fd, record.time_us);
    }
    using Int86 = void(std::int16_t&, zan::Registers&, zan::Registers&);
    const zan::Library library =
        zan::bind_zanlib("adieu", ZANLIB_BUILD_ID, {zan::uses<Int86>("INT86")},
                         record.no_ask ? zan::WhenMissing::Refuse : zan::WhenMissing::Ask);
    const zan::Int86Routine int86 = library.routine<Int86>("INT86");
    const auto body = [int86]() -> int { zan::Graduation(int86).run(); };
    const zan::ConsoleFactory shown = reader ? zan::reader_console() : zan::ConsoleFactory{};
    if (recording) return zan::run_program("adieu", zan::recording_console(shown, recording), body);
    if (reader) return zan::run_program("adieu", shown, body);
    return zan::run_program("adieu", body);
  });
}
