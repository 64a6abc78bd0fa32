// --replay and --verify: the game run again from a recording, on its keys, in a scratch
// directory that holds the recording's KEYS.ZAN and MARK.ZAN and nothing of the player's.
#include "rerun.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cast_file.h"
#include "daily.h"
#include "graduate.h"
#include "graduation.h"
#include "menu.h"
#include "plain_number.h"
#include "routines.h"
#include "sha256.h"
#include "zan/console.h"
#include "zan/errors.h"
#include "zan/recording.h"
#include "zan/runtime.h"
#include "zan/version.h"
#include "zan/zanlib.h"
#include "zan/zanlib_build.h"

namespace zanplay {
namespace {

namespace fs = std::filesystem;

std::string seconds(long long us) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%06lld", us / 1'000'000, us % 1'000'000);
  return text;
}

// The keys of a recording in their order, each with its event: the keys after a marker `paste`
// up to the next marker were pasted.
struct Feed {
  struct Entry {
    zan::Key key;
    long long gap_us = 0;  // how long the player took over it: from the event before it
  };
  std::vector<Entry> keys;
  std::size_t next = 0;
  bool ran_out = false;  // the program asked for a key after the last one
};

std::shared_ptr<Feed> keys_of(const std::string& name, const CastFile& cast) {
  auto feed = std::make_shared<Feed>();
  bool in_paste = false;
  long long before = 0;
  for (const CastEvent& event : cast.events) {
    if (event.code == "m") in_paste = event.text == "paste";
    if (event.code == "i") {
      const auto keys = keys_of_text(event.text, in_paste);
      if (!keys) {
        throw zan::CannotRun(name + " line " + std::to_string(event.line) +
                             ": an \"i\" event that is no key: " + shown(event.text));
      }
      for (std::size_t k = 0; k < keys->size(); ++k) {
        feed->keys.push_back({(*keys)[k], k == 0 ? event.time_us - before : 0});
      }
    }
    before = event.time_us;
  }
  return feed;
}

// The player of --replay: the recorded gaps and pauses waited through at a speed the player sets
// with + and - (from 1/16 to 16 times), space to pause and go on, Esc or q to end. The keys are
// read from the terminal, which the console below it has made raw; none of them reaches the game.
class Player {
 public:
  Player() {
    fd_ = ::open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0 && ::isatty(STDIN_FILENO)) fd_ = ::dup(STDIN_FILENO);
  }
  ~Player() {
    if (fd_ >= 0) ::close(fd_);
  }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  bool ended() const { return ended_; }

  // Waits `us` of the recording's time through `sleep` (the console's own wait, which sees to
  // the signals and a resize as the game's pauses do), in slices, taking the player's keys
  // between them; ends the program (as END_PROGRAM does) on Esc or q.
  void wait(long long us, const std::function<void(long long)>& sleep) {
    constexpr long long kSliceUs = 20'000;
    double left_us = static_cast<double>(us > 0 ? us : 0);
    while (paused_ || left_us > 0) {
      const long long slice =
          paused_ ? kSliceUs : std::min(kSliceUs, static_cast<long long>(left_us / speed()) + 1);
      const auto start = std::chrono::steady_clock::now();
      sleep(slice);
      if (!paused_) {
        left_us -=
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count() *
            speed();
      }
      if (fd_ < 0) continue;
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, 0);
      if (ready > 0 && (p.revents & POLLIN) != 0) take_controls();
      if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        // No terminal to take keys from: the replay goes on to its end, unpaused.
        ::close(fd_);
        fd_ = -1;
        paused_ = false;
      }
    }
  }

 private:
  double speed() const { return shift_ >= 0 ? double(1 << shift_) : 1.0 / double(1 << -shift_); }

  void take_controls() {
    char bytes[64];
    const ssize_t n = ::read(fd_, bytes, sizeof bytes);
    if (n <= 0) return;
    const std::string_view got(bytes, static_cast<std::size_t>(n));
    // An Esc alone ends; an escape sequence (an arrow, a function key) is another key.
    if (got == "\x1b" || got == "q" || got == "Q") {
      ended_ = true;
      throw zan::ProgramEnd(0);
    }
    if (got[0] == '\x1b') return;
    for (const char c : got) {
      if (c == ' ') paused_ = !paused_;
      if (c == '+' && shift_ < 4) ++shift_;
      if (c == '-' && shift_ > -4) --shift_;
    }
  }

  int fd_ = -1;
  int shift_ = 0;
  bool paused_ = false;
  bool ended_ = false;
};

// The console a game runs again in: the console below it presents, the keys come from the
// recording (at its pace, when there is a player), and a key asked for after the last one is
// the end of input.
class FeedConsole final : public zan::ForwardingConsole {
 public:
  FeedConsole(std::unique_ptr<zan::Console> wrapped, std::shared_ptr<Feed> feed,
              std::shared_ptr<Player> player)
      : ForwardingConsole(std::move(wrapped)), feed_(std::move(feed)), player_(std::move(player)) {}

  zan::Key read_key(zan::Screen& screen) override {
    wrapped().present(screen);
    if (feed_->next == feed_->keys.size()) {
      feed_->ran_out = true;
      throw zan::InputClosed("input closed");
    }
    const Feed::Entry& entry = feed_->keys[feed_->next];
    if (player_) player_->wait(entry.gap_us, sleep_in(screen));
    ++feed_->next;
    return entry.key;
  }

  void wait_us(zan::Screen& screen, long long us) override {
    if (!player_) {
      ForwardingConsole::wait_us(screen, us);
      return;
    }
    player_->wait(us, sleep_in(screen));
  }

 private:
  std::function<void(long long)> sleep_in(zan::Screen& screen) {
    return [this, &screen](long long us) { wrapped().wait_us(screen, us); };
  }

  std::shared_ptr<Feed> feed_;
  std::shared_ptr<Player> player_;
};

// A directory of the game's own for the run: made private (mkdtemp), given the recording's
// KEYS.ZAN and MARK.ZAN, made the current directory, and removed with all the game wrote there
// afterwards, the current directory put back.
class Scratch {
 public:
  explicit Scratch(const zan::RecordingHeader& header) {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    std::string pattern = ((error ? fs::path("/tmp") : base) / "zanplay-replay-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw zan::CannotRun("cannot make a scratch directory " + pattern + ": " +
                           std::strerror(errno));
    }
    dir_ = pattern;
    back_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    try {
      write("KEYS.ZAN", header.keys_zan);
      write("MARK.ZAN", header.mark_zan);
      if (back_ < 0 || ::chdir(dir_.c_str()) != 0) {
        throw zan::CannotRun("cannot work in " + dir_ + ": " + std::strerror(errno));
      }
    } catch (...) {
      remove();
      throw;
    }
  }
  ~Scratch() {
    if (back_ >= 0) {
      if (::fchdir(back_) != 0) std::perror("zanplay: cannot go back to the directory");
      ::close(back_);
    }
    remove();
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

 private:
  void write(const char* name, const std::optional<std::string>& bytes) {
    if (!bytes) return;
    const std::string path = dir_ + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    out.close();
    if (!out) throw zan::CannotRun("cannot write " + path + ": " + std::strerror(errno));
  }
  void remove() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string dir_;
  int back_ = -1;
};

// The version and build the recording was made by, against this program's: a game is played
// again only by the same program and routine library.
// The page's recordings say "linked": its routines are linked into it from this version's
// sources, as zanlib.exe's are built.
void check_maker(const std::string& name, const zan::RecordingHeader& header) {
  constexpr std::string_view kPageBuild = "linked";
  const bool same_build = header.build == ZANLIB_BUILD_ID || header.build == kPageBuild;
  if (header.program_version == ZAN_VERSION && same_build) return;
  throw zan::CannotRun(name + ": made by zan " + header.program_version + " (build " +
                       header.build + "); this is zan " + ZAN_VERSION + " (build " +
                       ZANLIB_BUILD_ID + "), which cannot play it again");
}

// That the proof is of this very file and of a game at the table of its day.
void check_proof(const std::string& name, const std::string& bytes,
                 const zan::RecordingHeader& header, const Proof& proof) {
  const std::string digest = sha256_hex(bytes);
  if (digest != proof.sha256) {
    throw zan::CannotRun(name + ": not the recording of this proof (its SHA-256 is " + digest +
                         ")");
  }
  const bool daily = header.program == "zanplay" &&
                     header.routines == std::vector<std::string>{std::string(kDailyRoutine)} &&
                     header.credit == kDailyCredit && header.seed == daily_seed(proof.date);
  if (!daily) throw zan::CannotRun(name + ": not a game at the daily table of " + proof.date);
}

struct Ended {
  float credit = 0;
  int status = 0;
};

// The game of the recording's header run again in the consoles `make_console` makes (one for
// zanplay's part, one for adieu's), `at_adieu` called between the two parts of a graduation.
Ended run_again(const zan::Library& library, const zan::RecordingHeader& header,
                const zan::ConsoleFactory& make_console, const std::function<void()>& at_adieu) {
  zan::seed_random(header.seed);
  zan::set_pause_step_us(header.pace_us);
  Ended ended;
  ended.credit = static_cast<float>(header.credit);
  // Input that ends is the end of the recording: the caller says so, not the program.
  const auto until_input_ends = [](const std::function<void()>& part) {
    return [part]() -> int {
      try {
        part();
      } catch (const zan::InputClosed&) {
      }
      return 0;
    };
  };
  if (header.program == "zanplay") {
    std::vector<Callable> routines;
    for (const auto& name : header.routines) routines.emplace_back(library, name);
    bool graduate = false;
    const bool offer_graduate = adieu_beside().has_value();
    ended.status = zan::run_program("zanplay", make_console, until_input_ends([&] {
                                      if (routines.empty()) {
                                        graduate = run_menu(library, ended.credit,
                                                            offer_graduate) == MenuEnd::Graduate;
                                      } else {
                                        for (const auto& routine : routines) {
                                          routine.call(ended.credit);
                                        }
                                      }
                                    }));
    if (ended.status != 0 || !graduate) return ended;
    at_adieu();
    // adieu starts as a program of its own: a fresh screen, the keys typing nothing.
    zan::screen().reset();
    for (int key = 1; key <= zan::kFunctionKeys; ++key) zan::DEFINE_KEY(key, "");
    zan::drop_typed_text();
  }
  using Int86 = void(std::int16_t&, zan::Registers&, zan::Registers&);
  const zan::Int86Routine int86 = library.routine<Int86>("INT86");
  ended.status = zan::run_program("adieu", make_console,
                                  until_input_ends([int86] { zan::Graduation(int86).run(); }));
  return ended;
}

// What the run wrote, from its start.
std::string all_of(int fd) {
  std::string bytes;
  char buffer[65536];
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  return bytes;
}

// Where a difference's texts begin, after what is said of it: they go on lines of their own as
// they are (escaped), however long.
constexpr char kTexts = '\n';

struct Compared;
std::string event_shown(const Compared& event);

// An event as it is compared: a key by what it is (a key that types nothing is one whatever the
// terminal sent for it; the headless console below a run tells no more), and the keys of a
// pasted line as one event, however many events they were written as (one, from a terminal
// console that holds pastes; one each, from the headless one).
struct Compared {
  const CastEvent* event = nullptr;
  std::string code;
  std::string what;  // the text, or for keys what they are
  std::string text;  // as written, the line's keys joined
};

std::vector<Compared> compared(const std::vector<CastEvent>& events) {
  std::vector<Compared> out;
  bool in_paste = false;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t paste_line = kNone;  // the event of the pasted line being read
  for (const CastEvent& event : events) {
    Compared c{&event, event.code, event.text, event.text};
    if (event.code == "m") {
      in_paste = event.text == "paste";
      paste_line = kNone;
    } else if (event.code == "i") {
      const auto keys = keys_of_text(event.text, in_paste);
      c.what = keys ? std::string() : "?" + event.text;
      for (const zan::Key& key : keys.value_or(std::vector<zan::Key>{})) {
        c.what += std::to_string(static_cast<int>(key.kind)) + ":" + std::to_string(key.code) + ";";
      }
      if (in_paste && paste_line != kNone) {
        out[paste_line].what += c.what;
        out[paste_line].text += c.text;
        continue;
      }
      if (in_paste) paste_line = out.size();
    }
    out.push_back(std::move(c));
  }
  return out;
}

std::string event_shown(const Compared& event) {
  return "[\"" + event.code + "\", " + shown(event.text) + "]";
}

// The first event where the run differs from the recording, said; nothing when none does.
std::optional<std::string> first_difference(const std::string& name, const CastFile& cast,
                                            const std::vector<CastEvent>& run_events) {
  const std::vector<Compared> recorded = compared(cast.events);
  const std::vector<Compared> run = compared(run_events);
  for (std::size_t i = 0; i < recorded.size() || i < run.size(); ++i) {
    if (i == recorded.size()) {
      return name + ": recording ends at line " + std::to_string(cast.last_line) +
             (cast.cut_short ? " (the line after it is cut short)" : "") +
             "; the game goes on there";
    }
    const CastEvent& want = *recorded[i].event;
    const std::string where =
        name + " line " + std::to_string(want.line) + " (at " + seconds(want.time_us) + " s): ";
    if (i < run.size() && recorded[i].code == run[i].code && recorded[i].what == run[i].what) {
      continue;
    }
    if (want.code == "i") {
      return where + "an \"i\" event the program never asks for: " + shown(recorded[i].text);
    }
    if (i == run.size()) return where + "the game has ended before this event";
    return where + "the first event that differs" + std::string(1, kTexts) +
           "  recorded: " + event_shown(recorded[i]) + "\n  replayed: " + event_shown(run[i]) +
           "\n";
  }
  if (cast.cut_short) {
    return name + ": recording ends at line " + std::to_string(cast.last_line) +
           " (the line after it is cut short)";
  }
  return std::nullopt;
}

// A file of the memory's own for the run's events, open for writing.
int memory_file() {
  const int fd = ::memfd_create("zanplay-verify", MFD_CLOEXEC);
  if (fd < 0) throw zan::CannotRun(std::string("cannot verify: ") + std::strerror(errno));
  return fd;
}

}  // namespace

int verify_recording(const std::string& path, const std::optional<std::string>& proof_text) {
  std::optional<Proof> proof;
  if (proof_text) {
    proof = parse_proof(*proof_text);
    if (!proof) {
      throw zan::CannotRun("--proof: not a proof line (zan daily DATE credit C sha256 HEX): " +
                           shown(*proof_text));
    }
  }
  const std::string bytes = read_cast_bytes(path);
  const CastFile cast = parse_cast(path, bytes);
  if (proof) check_proof(path, bytes, cast.header, *proof);
  check_maker(path, cast.header);
  const std::shared_ptr<Feed> feed = keys_of(path, cast);
  const zan::Library library = zan::bind_zanlib("zanplay", ZANLIB_BUILD_ID);

  const int fd = memory_file();
  const int kept = ::dup(fd);
  if (kept < 0) throw zan::CannotRun(std::string("cannot verify: ") + std::strerror(errno));
  std::string written;
  Ended ended;
  {
    const std::shared_ptr<zan::Recording> recording = zan::Recording::adopt(fd, 0);
    const zan::ConsoleFactory keys = [feed]() -> std::unique_ptr<zan::Console> {
      return std::make_unique<FeedConsole>(std::make_unique<zan::HeadlessConsole>(), feed, nullptr);
    };
    const Scratch scratch(cast.header);
    ended = run_again(library, cast.header, zan::recording_console(keys, recording),
                      [&] { recording->mark("adieu"); });
  }
  written = all_of(kept);
  ::close(kept);
  const std::vector<CastEvent> run = parse_events("the run", written);
  if (const auto difference = first_difference(path, cast, run)) {
    const std::size_t texts = difference->find(kTexts);
    if (texts == std::string::npos) throw zan::CannotRun(*difference);
    std::fputs(zan::fit_message("zanplay: " + difference->substr(0, texts + 1)).c_str(), stderr);
    std::fputs(difference->substr(texts + 1).c_str(), stderr);
    std::fflush(stderr);
    return 1;
  }
  if (ended.status != 0) {
    throw zan::CannotRun(path + ": the game ended with status " + std::to_string(ended.status));
  }
  const std::string credit = plain_number(ended.credit);
  if (proof && proof->credit != credit) {
    throw zan::CannotRun(path + ": the proof claims credit " + proof->credit +
                         "; the game ends with credit " + credit);
  }
  std::printf("verified: %zu events, credit %s\n", cast.events.size(), credit.c_str());
  if (proof) {
    std::printf("the proof holds: the daily table of %s, credit %s\n", proof->date.c_str(),
                credit.c_str());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int replay_recording(const std::string& path) {
  const CastFile cast = read_cast(path);
  check_maker(path, cast.header);
  const std::shared_ptr<Feed> feed = keys_of(path, cast);
  const zan::Library library = zan::bind_zanlib("zanplay", ZANLIB_BUILD_ID);
  const auto player = std::make_shared<Player>();
  const zan::ConsoleFactory console = [feed, player]() -> std::unique_ptr<zan::Console> {
    return std::make_unique<FeedConsole>(zan::terminal_console(), feed, player);
  };
  Ended ended;
  {
    const Scratch scratch(cast.header);
    ended = run_again(library, cast.header, console, [] {});
  }
  if (player->ended()) return 0;
  if (feed->ran_out || cast.cut_short) {
    std::fprintf(stderr, "zanplay: recording ends at line %d\n", cast.last_line);
    return 1;
  }
  return ended.status;
}

}  // namespace zanplay
