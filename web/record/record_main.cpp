// zan_record.wasm: a game of the page played again, out of sight, to be saved as a recording
// ("Save recording", zan_recorder.js). zanplay and adieu run as in the page (web/src/
// page_main.cpp), with the page's arguments and the seed it dealt from (the file `seed`), over
// the replay console below wrapped in the recording console, which writes game.cast as zanplay
// --record would: the same screens, so the same "o" events.
//
// The replay console is the page's console without a page: its keys come through the same key
// decoder, fed what the page's console was given, in order (the file `given`): each time it read
// the clock, the time; each piece of input, its bytes. Decoded the same, they are the same keys,
// and where they end input has closed.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "daily.h"
#include "graduate.h"
#include "graduation.h"
#include "internal.h"
#include "key_decoder.h"
#include "menu.h"
#include "options.h"
#include "plain_number.h"
#include "routines.h"
#include "terminal_keys.h"
#include "xterm_caps.h"
#include "zan/errors.h"
#include "zan/recording.h"
#include "zan/runtime.h"
#include "zan/version.h"
#include "zan/zanlib.h"
#include "zan/zanlib_build.h"

namespace {

constexpr const char* kRecordingFile = "game.cast";

// The bytes of the file `name`, or nothing when it cannot be read.
std::optional<std::string> file_bytes(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return std::nullopt;
  std::string bytes;
  char part[4096];
  for (std::size_t got; (got = std::fread(part, 1, sizeof part, file)) > 0;)
    bytes.append(part, got);
  std::fclose(file);
  return bytes;
}

// What the page's console was given, in order: for the clock a byte 1 and a double, for input a
// byte 2, a count of 4 bytes and the bytes (little-endian, as zan_recorder.js writes them).
class Given {
 public:
  explicit Given(std::string bytes) : bytes_(std::move(bytes)) {}

  long long now_us() {
    if (!next(1, 8)) throw zan::InputClosed("input closed");
    double us = 0;
    std::memcpy(&us, bytes_.data() + at_ + 1, sizeof us);
    at_ += 9;
    return static_cast<long long>(us);
  }

  std::string input() {
    if (!next(2, 4)) throw zan::InputClosed("input closed");
    std::uint32_t size = 0;
    std::memcpy(&size, bytes_.data() + at_ + 1, sizeof size);
    at_ += 5;
    if (bytes_.size() - at_ < size) throw zan::InputClosed("input closed");
    std::string piece = bytes_.substr(at_, size);
    at_ += size;
    return piece;
  }

 private:
  // The next answer is of `kind`, with `size` bytes after it at least.
  bool next(char kind, std::size_t size) const {
    return at_ < bytes_.size() && bytes_[at_] == kind && bytes_.size() - at_ > size;
  }

  std::string bytes_;
  std::size_t at_ = 0;
};

Given* g_given = nullptr;

// The page's console (runtime/console/web/web_console.cpp) with its answers from `given`: the
// same reads of the clock and of input, in the same order, into the same decoder.
class ReplayConsole final : public zan::detail::DecodingConsole {
 public:
  ReplayConsole() {
    decoder_.add_keys(zan::detail::key_strings(zan::detail::xterm::description()));
  }

  zan::detail::KeyDecoder& key_decoder() override { return decoder_; }

  void present(zan::Screen& screen) override { screen.take_moves(); }

  zan::Key read_key(zan::Screen& screen) override {
    present(screen);
    for (;;) {
      if (auto key = decoder_.take()) return *key;
      // The page read the clock for the read's time-out.
      if (decoder_.deadline_us() >= 0) g_given->now_us();
      const std::string bytes = g_given->input();
      if (!bytes.empty()) decoder_.feed(bytes, g_given->now_us());
      decoder_.tick(g_given->now_us());
    }
  }

  void wait_us(zan::Screen& screen, long long /*us*/) override { present(screen); }
  void finish(zan::Screen& /*screen*/) override {}

 private:
  zan::detail::KeyDecoder decoder_;
};

zan::ConsoleFactory recorded(const std::shared_ptr<zan::Recording>& recording) {
  // The markers name the questions as zanplay's do (the narration's current one).
  return zan::recording_console_naming(
      []() -> std::unique_ptr<zan::Console> { return std::make_unique<ReplayConsole>(); },
      recording, zan::detail::line_being_read, zan::current_question);
}

}  // namespace

int main(int argc, char** argv) {
  umask(022);
  const zanplay::Options options =
      zanplay::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  Given given(file_bytes("given").value_or(std::string()));
  g_given = &given;
  const std::uint64_t seed = std::strtoull(file_bytes("seed").value_or("0").c_str(), nullptr, 10);
  const zan::Library library = zan::bind_zanlib("zanplay", ZANLIB_BUILD_ID);
  if (options.pace_us) zan::set_pause_step_us(*options.pace_us);
  zan::set_motion(!options.no_motion);
  zan::seed_random(seed);

  const auto recording = zan::Recording::create(kRecordingFile, true);
  zan::RecordingHeader header;
  header.program = "zanplay";
  header.program_version = ZAN_VERSION;
  header.build = ZANLIB_BUILD_ID;
  header.seed = seed;
  // The daily table, as the page played it (page_main.cpp): the Banker's table with its credit.
  const bool daily = options.daily.has_value();
  float credit = daily ? zanplay::kDailyCredit : options.credit;
  header.credit = credit;
  if (daily) header.routines = {std::string(zanplay::kDailyRoutine)};
  header.pace_us = zan::pause_step_us();
  header.keys_zan = file_bytes("KEYS.ZAN");
  recording->start(header);

  bool graduate = false;
  const int status = zan::run_program("zanplay", recorded(recording), [&] {
    if (daily) {
      zanplay::Callable(library, zanplay::kDailyRoutine).call(credit);
    } else {
      graduate = zanplay::run_menu(library, credit, true) == zanplay::MenuEnd::Graduate;
    }
    zan::detail::drop_lines_at_end();
    return 0;
  });
  // The credit the game ended with, for a daily game's proof line.
  if (std::FILE* file = std::fopen("credit", "wb")) {
    const std::string text = zanplay::plain_number(credit);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  if (status != 0 || !graduate) return status;
  // A graduation is one recording, as zanplay hands its own to adieu.
  try {
    zanplay::write_passport();
  } catch (const zan::RuntimeError&) {
    return 2;
  }
  if (const auto mark = file_bytes("MARK.ZAN")) recording->add_mark_zan(*mark);
  recording->mark("adieu");
  const auto int86 =
      library.routine<void(std::int16_t&, zan::Registers&, zan::Registers&)>("INT86");
  return zan::run_program("adieu", recorded(recording),
                          [int86]() -> int { zan::Graduation(int86).run(); });
}
