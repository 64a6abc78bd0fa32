// Asciinema's own tools agree with our recordings: `asciinema cat FILE` (Debian's asciinema,
// which ./zan test installs) run in the pseudo-terminal as a person runs it writes exactly the
// "o" events, in order, and leaves the screen they make. asciinema cat puts the terminal in raw
// mode before it writes, so no line end is translated on the way: the bytes the terminal is sent
// are compared whole. Every recording kept in tests/fixtures/recordings/ is played, and two made
// here by this build: a whole game, and one cut short by a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "support/banker.h"
#include "support/cast_file.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;
using zan::e2e::PtyProgram;
using zan::e2e::RunOptions;
using zan::test::Cast;

const std::string kBin = ZAN_BIN_DIR;
const fs::path kRecordings = fs::path(ZAN_FIXTURES) / "recordings";

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `name` as found on PATH, or empty.
std::string on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// Bytes as C would write them, for a message.
std::string escaped(const std::string& bytes) {
  std::ostringstream out;
  for (const unsigned char c : bytes) {
    if (c == '\x1b') {
      out << "\\e";
    } else if (c < 0x20 || c == 0x7f) {
      out << "\\x" << std::hex << static_cast<int>(c) << std::dec;
    } else {
      out << c;
    }
  }
  return out.str();
}

// Where two byte strings first part, with a little of each from there; empty when they agree.
std::string first_difference(const std::string& got, const std::string& want) {
  if (got == want) return {};
  const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  const std::size_t at = static_cast<std::size_t>(g - got.begin());
  const std::size_t from = at < 20 ? 0 : at - 20;
  return "at byte " + std::to_string(at) + " of " + std::to_string(want.size()) +
         ":\n  written:  " + escaped(got.substr(from, 60)) +
         "\n  recorded: " + escaped(want.substr(from, 60));
}

class AsciinemaE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = zan::test::make_temp_dir("asciinema_e2e_"); }

  RunOptions zanplay(std::vector<std::string> args) const {
    RunOptions options;
    options.argv = {kBin + "/zanplay"};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.cwd = dir_.string();
    options.capture_stderr = true;
    return options;
  }

  // A seeded game at the Banker's table recorded by this build: one stake, no third card, no
  // second hand; or ended by SIGTERM at the stake's question.
  fs::path record(const std::string& name, bool cut_short) const {
    const fs::path file = dir_ / name;
    PtyProgram program(zanplay({"--seed", "1", "--pace", "0", "--record", file.string(), "BACC"}));
    const auto at = [&](const std::string& message) {
      return program.wait_for([&] { return zan::test::trimmed(program.row_text(23)) == message; });
    };
    EXPECT_TRUE(at(zan::test::kStakePrompt)) << program.screen_text() << program.stderr_text();
    if (cut_short) {
      program.type("10");
      EXPECT_TRUE(program.wait_for_text(zan::test::kStakePrompt + " 10"));
      program.send_signal(SIGTERM);
    } else {
      program.type("100");
      program.press_enter();
      EXPECT_TRUE(at(zan::test::kCardPrompt)) << program.screen_text();
      program.type("n");
      EXPECT_TRUE(at(zan::test::kAgainPrompt)) << program.screen_text();
      program.type("n");
    }
    EXPECT_TRUE(program.wait_for_exit());
    return file;
  }

  fs::path dir_;
};

TEST_F(AsciinemaE2eTest, CatWritesTheOutputEventsOfEveryRecording) {
  const std::string asciinema = on_path("asciinema");
  ASSERT_FALSE(asciinema.empty()) << "asciinema is not installed: ./zan test installs it";

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kRecordings)) {
    if (entry.path().extension() == ".cast") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  // The four kept: a game of BACC, a key edit, the title and a graduation.
  for (const char* kept : {"bacc.cast", "keys.cast", "title.cast", "graduation.cast"}) {
    EXPECT_NE(std::find(files.begin(), files.end(), kRecordings / kept), files.end()) << kept;
  }
  files.push_back(record("game.cast", false));
  files.push_back(record("cut.cast", true));

  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const Cast cast = zan::test::parse_cast(read_all(file));
    const std::string want = zan::test::output_of(cast);
    ASSERT_FALSE(want.empty());

    RunOptions options;
    options.argv = {asciinema, "cat", file.string()};
    options.cwd = dir_.string();
    // asciinema keeps an install id in its configuration directory, made on every run.
    options.env = {{"ASCIINEMA_CONFIG_HOME", (dir_ / "asciinema").string()}};
    options.capture_stderr = true;
    PtyProgram cat(options);
    ASSERT_TRUE(cat.wait_for_exit()) << cat.stderr_text();
    EXPECT_TRUE(cat.status().exited);
    EXPECT_EQ(cat.status().code, 0) << cat.stderr_text();
    EXPECT_EQ(cat.stderr_text(), "");

    EXPECT_EQ(first_difference(cat.output(), want), "");
    const std::vector<std::string> rows = zan::test::played_rows(cast);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(cat.row_text(r), rows[r - 1]) << "row " << r;
  }
}

}  // namespace
