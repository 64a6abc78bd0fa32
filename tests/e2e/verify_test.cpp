// zanplay --verify and --replay on recordings that the real programs made in the pseudo-terminal:
// a game, a key edit, a graduation and adieu's own verify; a recording edited by hand fails at
// its first differing event; bad files are refused naming their line; a replay shows the game's
// screens in the terminal and leaves the files of the directory it runs in as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "pty_harness.h"
#include "support/banker.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "zan/version.h"
#include "zan/zanlib_build.h"

namespace {

namespace fs = std::filesystem;
using zan::e2e::PtyProgram;
using zan::e2e::RunOptions;
using zan::test::kAgainPrompt;
using zan::test::kCardPrompt;
using zan::test::kStakePrompt;
using zan::test::make_temp_dir;
using zan::test::read_bytes;
using zan::test::trimmed;
using zan::test::write_bytes;

const std::string kBin = ZAN_BIN_DIR;

// A message as one line: fit_message's indented continuation lines joined again.
std::string one_line(std::string text) {
  for (std::size_t at; (at = text.find("\n  ")) != std::string::npos;) text.replace(at, 3, " ");
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// zanplay with `args` in `cwd`, no terminal (standard input /dev/null), `env` added.
Ran run_zanplay(const std::vector<std::string>& args, const std::string& cwd,
                const std::vector<std::string>& env = {}) {
  int out[2];
  int err[2];
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::setsid();  // no controlling terminal
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<std::string> words = {kBin + "/zanplay"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  Ran ran;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&ran.out, &ran.err};
  int open_ends = 2;
  while (open_ends > 0 && ::poll(fds, 2, 60'000) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_ends;
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ran;
}

RunOptions program_in(const std::string& program, const std::string& dir,
                      const std::vector<std::string>& args) {
  RunOptions options;
  options.argv = {kBin + "/" + program};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.cwd = dir;
  options.capture_stderr = true;
  options.env = {{"ZAN_PACE_US", "0"}};  // adieu's pace, at G too
  return options;
}

// Waits for `text` on the bottom row, then lets the terminal settle.
bool at_prompt(PtyProgram& program, const std::string& text) {
  const bool reached = program.wait_for([&] { return trimmed(program.row_text(23)) == text; });
  program.drain();
  return reached;
}

// A seeded game at the Banker's table recorded in `dir` (stake 100, no third card, no second
// game): the file, and the credit zanplay said at the end.
std::pair<fs::path, std::string> record_bacc(const fs::path& dir) {
  const fs::path file = dir / "bacc.cast";
  PtyProgram program(program_in("zanplay", dir.string(),
                                {"--seed", "1", "--pace", "0", "--record", file.string(), "BACC"}));
  EXPECT_TRUE(at_prompt(program, kStakePrompt)) << program.screen_text() << program.stderr_text();
  program.type("100");
  program.press_enter();
  EXPECT_TRUE(at_prompt(program, kCardPrompt)) << program.screen_text();
  program.type("n");
  EXPECT_TRUE(at_prompt(program, kAgainPrompt)) << program.screen_text();
  program.type("n");
  EXPECT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();
  const std::string screen = program.screen_text();
  const auto at = screen.find("Credit: ");
  EXPECT_NE(at, std::string::npos) << screen;
  const std::string credit =
      at == std::string::npos ? "" : trimmed(screen.substr(at + 8, screen.find('\n', at) - at - 8));
  return {file, credit};
}

// A game whose stake is typed with keys that type nothing between (Alt and a key, sent together
// and apart, an arrow) and pasted (a bracketed paste, one "i" event of its line).
fs::path record_paste_and_alt(const fs::path& dir) {
  const fs::path file = dir / "paste.cast";
  RunOptions options = program_in(
      "zanplay", dir.string(), {"--seed", "1", "--pace", "0", "--record", file.string(), "BACC"});
  options.env.push_back({"ESCDELAY", "5000"});  // the key after an Esc is in time however slow
  PtyProgram program(options);
  EXPECT_TRUE(at_prompt(program, kStakePrompt)) << program.screen_text() << program.stderr_text();
  program.send("1");
  EXPECT_TRUE(program.wait_for_text(kStakePrompt + " 1"));
  program.send("\x1bx");
  program.drain();
  program.send("\x1b");
  ::poll(nullptr, 0, 20);
  program.send("\xc3\xa9");
  program.drain();
  program.send("\x1b[B");
  program.drain();
  program.send("\x1b[200~00\x1b[201~");
  EXPECT_TRUE(program.wait_for_text(kStakePrompt + " 100")) << program.screen_text();
  program.press_enter();
  EXPECT_TRUE(at_prompt(program, kCardPrompt)) << program.screen_text();
  program.type("n");
  EXPECT_TRUE(at_prompt(program, kAgainPrompt)) << program.screen_text();
  program.type("n");
  EXPECT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();
  const std::string bytes = read_bytes(file.string());
  EXPECT_NE(bytes.find(", \"i\", \"00\"]"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find(", \"i\", \"\\u001bx\"]"), std::string::npos) << bytes;
  return file;
}

// Key 2 set to 150 in the editor from the menu, then quitting: KEYS.ZAN in `dir` is saved.
fs::path record_key_edit(const fs::path& dir) {
  const fs::path file = dir / "keys.cast";
  PtyProgram program(program_in("zanplay", dir.string(),
                                {"--seed", "3", "--pace", "0", "--record", file.string()}));
  EXPECT_TRUE(program.wait_for_text("June 1991")) << program.screen_text() << program.stderr_text();
  program.type(" ");
  EXPECT_TRUE(program.wait_for_text("Your choice?")) << program.screen_text();
  program.type("k");
  EXPECT_TRUE(program.wait_for_text("exit, then press Return.")) << program.screen_text();
  program.type("2");
  program.press_enter();
  EXPECT_TRUE(program.wait_for_text("KEY 2 - ")) << program.screen_text();
  program.type("150");
  program.press_enter();
  EXPECT_TRUE(program.wait_for_text("Please enter 1-10, or 0 to")) << program.screen_text();
  program.type("0");
  program.press_enter();
  program.drain();
  // Taken by the menu once the editor has left.
  program.type("q");
  EXPECT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();
  return file;
}

// From zanplay's menu to G, adieu's pages and Esc at its last prompt.
fs::path record_graduation(const fs::path& dir) {
  EXPECT_TRUE(write_bytes((dir / "MARK.ZAN").string(), "654321"));
  const fs::path file = dir / "graduation.cast";
  PtyProgram program(
      program_in("zanplay", dir.string(), {"--pace", "0", "--record", file.string()}));
  EXPECT_TRUE(program.wait_for_text("June 1991")) << program.screen_text() << program.stderr_text();
  program.type(" ");
  EXPECT_TRUE(program.wait_for_text("  G  Graduate: take leave with adieu"));
  program.type("g");
  EXPECT_TRUE(program.wait_for_text("654321")) << program.screen_text();
  program.type("abc");
  EXPECT_TRUE(program.wait_for_text("The Academy of Quillmere")) << program.screen_text();
  program.press_escape();
  EXPECT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();
  return file;
}

fs::path record_adieu(const fs::path& dir) {
  EXPECT_TRUE(write_bytes((dir / "MARK.ZAN").string(), "123456"));
  const fs::path file = dir / "adieu.cast";
  PtyProgram program(program_in("adieu", dir.string(), {"--record", file.string()}));
  EXPECT_TRUE(program.wait_for_text("123456")) << program.screen_text() << program.stderr_text();
  program.type("abc");
  EXPECT_TRUE(program.wait_for_text("The Academy of Quillmere")) << program.screen_text();
  program.press_escape();
  EXPECT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();
  return file;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The line of the first "o" event holding `text`, from 1; 0 when none does.
std::size_t line_holding(const std::vector<std::string>& lines, const std::string& text) {
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].find("\"o\"") != std::string::npos && lines[i].find(text) != std::string::npos) {
      return i + 1;
    }
  }
  return 0;
}

// An event's line with its time made `us` microseconds.
std::string at_time(const std::string& line, long long us) {
  char text[32];
  std::snprintf(text, sizeof text, "[%lld.%06lld", us / 1'000'000, us % 1'000'000);
  return text + line.substr(line.find(','));
}

class VerifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("verify_e2e_");
    scratch_ = make_temp_dir("verify_scratch_");
  }

  // zanplay --verify FILE (and more), its scratch directories made under scratch_.
  Ran verify(const fs::path& file, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--verify", file.string()};
    args.insert(args.end(), more.begin(), more.end());
    return run_zanplay(args, dir_.string(), {"TMPDIR=" + scratch_.string()});
  }

  fs::path dir_;
  fs::path scratch_;
};

// Each recording the programs make verifies: the events counted, the credit the game ended
// with; the scratch directory is gone afterwards and the recording's directory is as it was.
TEST_F(VerifyTest, RecordingsOfEachKindVerify) {
  const auto [bacc, credit] = record_bacc(dir_);
  ASSERT_FALSE(credit.empty());
  fs::create_directory(dir_ / "keys");
  fs::create_directory(dir_ / "graduation");
  fs::create_directory(dir_ / "adieu");
  struct Case {
    const char* what;
    fs::path file;
    std::string credit;
  };
  fs::create_directory(dir_ / "paste");
  const Case cases[] = {
      {"a game at the Banker's table", bacc, credit},
      {"a stake pasted, with Alt keys and an arrow", record_paste_and_alt(dir_ / "paste"), credit},
      {"a key edit from the menu", record_key_edit(dir_ / "keys"), "1000"},
      {"a graduation from the menu", record_graduation(dir_ / "graduation"), "1000"},
      {"adieu's own", record_adieu(dir_ / "adieu"), "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = read_bytes(c.file.string());
    const std::vector<std::string> names = names_in(c.file.parent_path());
    const Ran ran = verify(c.file);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "verified: " + std::to_string(lines_of(before).size() - 1) +
                           " events, credit " + c.credit + "\n")
        << ran.err;
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(read_bytes(c.file.string()), before);
    EXPECT_EQ(names_in(c.file.parent_path()), names);
    EXPECT_TRUE(names_in(scratch_).empty());
  }
}

// An event edited by hand, a starting credit claimed that was not, a key changed: each fails
// at its first differing event, naming its line and time and showing both texts, escaped.
TEST_F(VerifyTest, ATamperedRecordingFailsAtItsFirstDifferingEvent) {
  const fs::path file = record_bacc(dir_).first;
  const std::vector<std::string> lines = lines_of(read_bytes(file.string()));
  const std::size_t card_line = line_holding(lines, "Another card");
  ASSERT_GT(card_line, 0u);
  std::size_t last_key = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(", \"i\", \"n\"]") != std::string::npos) last_key = i + 1;
  }
  ASSERT_GT(last_key, 0u);
  struct Case {
    const char* what;
    std::function<void(std::vector<std::string>&)> edit;
    std::size_t line;  // of the event said to differ
    std::string recorded;
  };
  const Case cases[] = {
      {"a screen's text",
       [&](auto& l) {
         auto& line = l[card_line - 1];
         line.replace(line.find("Another"), 7, "Anuther");
       },
       card_line, "Anuther card"},
      {"the starting credit",
       [](auto& l) { l[0].replace(l[0].find("\"credit\": 1000"), 14, "\"credit\": 9000"); }, 2,
       "CREDIT: 9000"},
      {"the last key (yes, another game)",
       [&](auto& l) {
         auto& line = l[last_key - 1];
         line.replace(line.find("\"n\"]"), 4, "\"y\"]");
       },
       last_key + 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> edited = lines;
    c.edit(edited);
    const fs::path tampered = dir_ / "tampered.cast";
    ASSERT_TRUE(write_bytes(tampered.string(), joined(edited)));
    const Ran ran = verify(tampered);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "");
    const std::string said = one_line(ran.err);
    const std::string time = edited[c.line - 1].substr(1, edited[c.line - 1].find(',') - 1);
    EXPECT_EQ(
        said.rfind("zanplay: " + tampered.string() + " line " + std::to_string(c.line) + " (at " +
                       time + " s): the first event that differs recorded: [\"o\", ",
                   0),
        0u)
        << ran.err;
    EXPECT_NE(said.find(" replayed: [\"o\", "), std::string::npos) << ran.err;
    EXPECT_NE(said.find(c.recorded), std::string::npos) << ran.err;
    // Escaped: no control character of a screen reaches the terminal that shows the message.
    EXPECT_EQ(said.find('\x1b'), std::string::npos);
  }
}

// Bad files: each refused with status 1 and the reason, naming the line where there is one.
TEST_F(VerifyTest, BadFilesAreRefusedNamingTheLine) {
  const fs::path file = record_bacc(dir_).first;
  const std::vector<std::string> lines = lines_of(read_bytes(file.string()));
  ASSERT_GT(lines.size(), 8u);
  const std::string header = lines[0];
  std::size_t first_key = 0;
  while (first_key < lines.size() && lines[first_key].find("\"i\"") == std::string::npos) {
    ++first_key;
  }
  ASSERT_LT(first_key, lines.size());
  const auto with = [&](std::size_t at, const std::string& line) {
    std::vector<std::string> out = lines;
    out[at] = line;
    return joined(out);
  };
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string h = header;
    h.replace(h.find(from), from.size(), to);
    return with(0, h);
  };
  std::vector<std::string> early = lines;
  early[5] = "[99.000000" + early[5].substr(early[5].find(','));
  std::vector<std::string> extra_key = lines;
  extra_key.insert(extra_key.begin() + static_cast<long>(first_key) + 1, lines[first_key]);
  struct Case {
    const char* what;
    std::string bytes;
    std::string said;
  };
  const std::string name = (dir_ / "bad.cast").string();
  const Case cases[] = {
      {"not JSON", with(2, "[0.5, \"o\", \"cut"), name + " line 3: not JSON: a string not closed"},
      {"no recording", "{\"version\": 2}\n", name + " line 1: not a recording of zanplay or adieu"},
      {"a newer version", replaced("\"version\": 2", "\"version\": 3"),
       name + " line 1: asciicast version 3, newer than zanplay reads (version 2)"},
      {"an event out of order", joined(early),
       name + " line 7: an event out of order (at " + lines[6].substr(1, lines[6].find(',') - 1) +
           " s, after one at 99.000000 s)"},
      {"a key the program never asks for", joined(extra_key),
       name + " line " + std::to_string(first_key + 2) + " (at " +
           lines[first_key].substr(1, lines[first_key].find(',') - 1) +
           " s): an \"i\" event the program never asks for: \"1\""},
      {"cut short in its last line", joined(lines).substr(0, joined(lines).size() - 9),
       name + ": recording ends at line " + std::to_string(lines.size() - 1)},
      {"another routine library",
       replaced(std::string("\"build\": \"") + ZANLIB_BUILD_ID, "\"build\": \"0123abcd"),
       name + ": made by zan " + ZAN_VERSION + " (build 0123abcd)"},
      {"another version",
       replaced(std::string("\"program_version\": \"") + ZAN_VERSION, "\"program_version\": \"0.9"),
       name + ": made by zan 0.9 (build " + ZANLIB_BUILD_ID + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write_bytes(name, c.bytes));
    const Ran ran = verify(name);
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_EQ(ran.out, "");
    EXPECT_NE(one_line(ran.err).find(c.said), std::string::npos) << ran.err;
  }
  {
    SCOPED_TRACE("over 64 MB");
    const fs::path large = dir_ / "large.cast";
    ASSERT_TRUE(write_bytes(large.string(), header + "\n"));
    fs::resize_file(large, 64ull * 1024 * 1024 + 1);
    const Ran ran = verify(large);
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_NE(one_line(ran.err).find(large.string() +
                                     ": too large (67108865 bytes; a recording is at most 64 MB)"),
              std::string::npos)
        << ran.err;
  }
}

// A replay in the terminal runs the game again from the recording: its screens show, and the
// KEYS.ZAN of the directory it runs in, another than the recording's, is left byte for byte.
TEST_F(VerifyTest, AReplayShowsTheGameAndLeavesTheFilesAsTheyWere) {
  fs::create_directory(dir_ / "recorded");
  const fs::path file = record_key_edit(dir_ / "recorded");
  ASSERT_NE(read_bytes((dir_ / "recorded" / "KEYS.ZAN").string()).find("150\r\n"),
            std::string::npos);
  // The recording's times, which only pace a replay, all 0: it plays at once, however long the
  // recording took; but for the key list after the edit, which stays 3 s before the 0 that
  // leaves it, so that the terminal is read while it shows (at once, the menu and the end could
  // come in the same read as the list, and cover it).
  std::vector<std::string> lines = lines_of(read_bytes(file.string()));
  std::size_t leaving = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].find(R"("i", "0"])") != std::string::npos) leaving = i;
  }
  ASSERT_GT(leaving, 0u) << "no 0 typed in the key editor";
  for (std::size_t i = 1; i < lines.size(); ++i) {
    lines[i] = at_time(lines[i], i < leaving ? 0 : 3'000'000);
  }
  ASSERT_TRUE(write_bytes(file.string(), joined(lines)));
  fs::create_directory(dir_ / "here");
  const std::string keys = "MYOWNTEXT\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
  ASSERT_TRUE(write_bytes((dir_ / "here" / "KEYS.ZAN").string(), keys));
  RunOptions options = program_in("zanplay", (dir_ / "here").string(), {"--replay", file.string()});
  options.env.push_back({"TMPDIR", scratch_.string()});
  PtyProgram program(options);
  // The recording's own keys, not these, with key 2 edited as it was.
  ASSERT_TRUE(program.wait_for_text("F2  150")) << program.screen_text() << program.stderr_text();
  EXPECT_FALSE(program.shows("MYOWNTEXT")) << program.screen_text();
  ASSERT_TRUE(program.wait_for_exit()) << program.screen_text();
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();
  EXPECT_TRUE(program.shows("Credit 1000. Your choice? Q")) << program.screen_text();
  EXPECT_EQ(read_bytes((dir_ / "here" / "KEYS.ZAN").string()), keys);
  EXPECT_EQ(names_in(dir_ / "here"), std::vector<std::string>{"KEYS.ZAN"});
  EXPECT_TRUE(names_in(scratch_).empty());
}

// A recording cut short replays to its last whole event, then says where it ends.
TEST_F(VerifyTest, ACutRecordingReplaysToItsLastWholeEvent) {
  const fs::path file = record_bacc(dir_).first;
  std::vector<std::string> lines = lines_of(read_bytes(file.string()));
  std::size_t card = line_holding(lines, "Another card");
  ASSERT_GT(card, 0u);
  lines.resize(card);
  for (std::size_t i = 1; i < lines.size(); ++i) lines[i] = at_time(lines[i], 0);
  const fs::path cut = dir_ / "cut.cast";
  ASSERT_TRUE(write_bytes(cut.string(), joined(lines) + "[0.000000, \"i\", \"n"));
  PtyProgram program(program_in("zanplay", dir_.string(), {"--replay", cut.string()}));
  ASSERT_TRUE(program.wait_for_exit()) << program.screen_text();
  EXPECT_EQ(program.status().code, 1);
  EXPECT_EQ(trimmed(program.row_text(23)), kCardPrompt) << program.screen_text();
  EXPECT_NE(
      program.stderr_text().find("zanplay: recording ends at line " + std::to_string(card) + "\n"),
      std::string::npos)
      << program.stderr_text();
}

// A graduation replayed: zanplay's part, then adieu's in the same terminal, on its keys.
TEST_F(VerifyTest, AGraduationReplaysIntoAdieu) {
  fs::create_directory(dir_ / "recorded");
  const fs::path file = record_graduation(dir_ / "recorded");
  std::vector<std::string> lines = lines_of(read_bytes(file.string()));
  for (std::size_t i = 1; i < lines.size(); ++i) lines[i] = at_time(lines[i], 0);
  ASSERT_TRUE(write_bytes(file.string(), joined(lines)));
  RunOptions options = program_in("zanplay", dir_.string(), {"--replay", file.string()});
  options.env.push_back({"TMPDIR", scratch_.string()});
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for_exit()) << program.screen_text();
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();
  EXPECT_TRUE(program.shows("Please type R to review this Introduction, or ESC to exit..."))
      << program.screen_text();
  EXPECT_NE(program.output().find("654321"), std::string::npos);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"recorded"});
  EXPECT_TRUE(names_in(scratch_).empty());
}

// The player's own keys: space pauses the replay where it is, and q ends it.
TEST_F(VerifyTest, SpacePausesAReplayAndQEndsIt) {
  const fs::path file = record_bacc(dir_).first;
  // A second before each key, so that the replay waits there, whatever the recording took.
  std::vector<std::string> lines = lines_of(read_bytes(file.string()));
  long long offset = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].find(", \"i\", ") != std::string::npos) offset += 1'000'000;
    lines[i] = at_time(lines[i], offset);
  }
  const fs::path slow = dir_ / "slow.cast";
  ASSERT_TRUE(write_bytes(slow.string(), joined(lines)));
  PtyProgram program(program_in("zanplay", dir_.string(), {"--replay", slow.string()}));
  ASSERT_TRUE(at_prompt(program, kStakePrompt)) << program.screen_text() << program.stderr_text();
  program.type(" ");
  // Paused: three of the recording's seconds later, nothing of the stake is typed yet.
  program.wait_for([] { return false; }, std::chrono::milliseconds(3000));
  EXPECT_EQ(trimmed(program.row_text(23)), kStakePrompt) << program.screen_text();
  program.type(" ");
  ASSERT_TRUE(program.wait_for_text(kStakePrompt + " 1")) << program.screen_text();
  program.type("q");
  ASSERT_TRUE(program.wait_for_exit(std::chrono::milliseconds(3000))) << program.screen_text();
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();
  EXPECT_FALSE(program.shows(kCardPrompt)) << program.screen_text();

  // A signal while the replay waits, paused, ends it as it ends the game, the terminal given back.
  PtyProgram stopped(program_in("zanplay", dir_.string(), {"--replay", slow.string()}));
  ASSERT_TRUE(at_prompt(stopped, kStakePrompt)) << stopped.screen_text() << stopped.stderr_text();
  stopped.type(" ");
  stopped.drain();
  stopped.send_signal(SIGTERM);
  ASSERT_TRUE(stopped.wait_for_exit(std::chrono::milliseconds(3000))) << stopped.screen_text();
  EXPECT_TRUE(stopped.status().signalled);
  EXPECT_EQ(stopped.status().signal, SIGTERM);
  EXPECT_TRUE(zan::e2e::same_modes(stopped.terminal_modes(), stopped.initial_modes()));
}

// The daily table of `date` played in `dir` with `keys` (a stake, then two answers): the
// recording, and the proof line zanplay said at the end (the screen's rows joined where the
// terminal wrapped it).
std::pair<fs::path, std::string> play_daily(const fs::path& dir, const std::string& date,
                                            const std::string& stake) {
  PtyProgram program(program_in("zanplay", dir.string(), {"--pace", "0", "--daily=" + date}));
  EXPECT_TRUE(at_prompt(program, kStakePrompt)) << program.screen_text() << program.stderr_text();
  program.type(stake);
  program.press_enter();
  EXPECT_TRUE(at_prompt(program, kCardPrompt)) << program.screen_text();
  program.type("n");
  EXPECT_TRUE(at_prompt(program, kAgainPrompt)) << program.screen_text();
  program.type("n");
  EXPECT_TRUE(program.wait_for_exit());
  EXPECT_EQ(program.status().code, 0) << program.stderr_text();
  std::string proof;
  for (int r = 1; r <= program.rows(); ++r) {
    const std::string row = trimmed(program.row_text(r));
    if (row.rfind("zan daily ", 0) == 0) {
      proof = row + (r < program.rows() ? trimmed(program.row_text(r + 1)) : "");
    }
  }
  EXPECT_FALSE(proof.empty()) << program.screen_text();
  return {dir / ("daily-" + date + ".cast"), proof};
}

std::string header_field(const fs::path& file, const std::string& name) {
  const std::string header = lines_of(read_bytes(file.string())).at(0);
  const auto at = header.find("\"" + name + "\": ");
  if (at == std::string::npos) return "";
  const auto from = at + name.size() + 4;
  return header.substr(from, header.find_first_of(",}", from) - from);
}

// The SHA-256 of a file as coreutils' sha256sum gives it.
std::string sha256sum(const fs::path& file) {
  std::string out;
  if (std::FILE* pipe = ::popen(("sha256sum '" + file.string() + "'").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    ::pclose(pipe);
  }
  return out.substr(0, out.find(' '));
}

// The daily table: the same day deals the same cards whoever plays it, another day others; the
// proof line names the day, the credit and the recording's SHA-256, and verifies with the
// recording; a proof claiming another credit, another day or another file fails.
TEST_F(VerifyTest, TheDailyTableDealsTheDaysCardsAndItsProofVerifies) {
  for (const char* name : {"first", "second", "other"}) fs::create_directory(dir_ / name);
  const auto [file, proof] = play_daily(dir_ / "first", "2027-01-04", "100");
  const auto second = play_daily(dir_ / "second", "2027-01-04", "50").first;
  const auto other = play_daily(dir_ / "other", "2027-01-05", "100").first;
  const std::string seed = header_field(file, "seed");
  EXPECT_EQ(header_field(second, "seed"), seed);
  EXPECT_NE(header_field(other, "seed"), seed);
  EXPECT_EQ(header_field(file, "routines"), "[\"BACC\"]");
  EXPECT_EQ(header_field(file, "credit"), "1000");
  // The deal: the first two screens, before any key, the same for the same day.
  const auto deal = [](const fs::path& f) {
    const auto lines = lines_of(read_bytes(f.string()));
    return std::vector<std::string>{lines.at(1).substr(lines.at(1).find(',')),
                                    lines.at(2).substr(lines.at(2).find(','))};
  };
  EXPECT_EQ(deal(second), deal(file));

  const std::size_t from = proof.find(" credit ") + 8;
  const std::string credit = proof.substr(from, proof.find(" sha256 ") - from);
  EXPECT_EQ(proof, "zan daily 2027-01-04 credit " + credit + " sha256 " + sha256sum(file));
  EXPECT_TRUE(credit == "900" || credit == "1100") << proof;
  {
    const Ran ran = verify(file, {"--proof", proof});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out,
              "verified: " + std::to_string(lines_of(read_bytes(file.string())).size() - 1) +
                  " events, credit " + credit +
                  "\nthe proof holds: the daily table of 2027-01-04, credit " + credit + "\n");
  }
  const std::string claimed = credit == "900" ? "1100" : "900";
  std::string more = proof;
  more.replace(more.find(" credit " + credit), 8 + credit.size(), " credit " + claimed);
  std::string another_day = proof;
  another_day.replace(another_day.find("2027-01-04"), 10, "2027-01-05");
  struct Case {
    const char* what;
    fs::path file;
    std::string proof;
    std::string said;
  };
  const Case cases[] = {
      {"a credit claimed", file, more,
       file.string() + ": the proof claims credit " + claimed + "; the game ends with credit " +
           credit},
      {"another day", file, another_day,
       file.string() + ": not a game at the daily table of 2027-01-05"},
      {"another recording", second, proof,
       second.string() + ": not the recording of this proof (its SHA-256 is " + sha256sum(second) +
           ")"},
      {"no proof", file, "zan daily 2027-01-04 credit " + credit,
       "--proof: not a proof line (zan daily DATE credit C sha256 HEX)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ran ran = verify(c.file, {"--proof", c.proof});
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_EQ(ran.out, "");
    EXPECT_NE(one_line(ran.err).find(c.said), std::string::npos) << ran.err;
  }
  // A day that is none is refused before anything runs.
  const Ran ran = run_zanplay({"--daily=2027-02-29"}, dir_.string());
  EXPECT_EQ(ran.status, 2);
  EXPECT_EQ(ran.err.rfind("zanplay: --daily: not a day YYYY-MM-DD: 2027-02-29\n", 0), 0u)
      << ran.err;
}

}  // namespace
