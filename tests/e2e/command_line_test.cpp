// --help and --version of the two programs, and adieu's usage errors, as a person at a
// terminal sees them: each answers on its own, before the terminal is set up or zanlib.exe is
// looked for, so a lone program without its library answers too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "support/files.h"
#include "support/message_lines.h"
#include "support/temp_dir.h"
#include "support/zanplay.h"
#include "zan/version.h"
#include "zan/zanlib_build.h"

namespace {

namespace fs = std::filesystem;

using zan::e2e::PtyProgram;
using zan::e2e::RunOptions;

extern "C" char** environ;

// The program and the run-time copied to a tree of their own, without zanlib.exe: a program
// that went on to bind the library would stop at the question where it is.
std::string lone_program(const std::string& name) {
  return zan::test::copy_installed(zan::test::make_temp_dir("lone" + name), name) + "/" + name;
}

TEST(CommandLine, HelpVersionAndUsageErrorsAnswerBeforeTheTerminal) {
  const std::string version =
      std::string(" " ZAN_VERSION " (zanlib.exe build ") + ZANLIB_BUILD_ID + ")\r\n";
  const std::string adieu_usage = "usage: adieu [--help | --version]";
  struct Case {
    std::string program;
    std::vector<std::string> args;
    int status;
    std::string out;  // the start of what the terminal shows
    std::string err;  // the start of standard error
  };
  const Case cases[] = {
      {"zanplay", {"--help"}, 0, "usage: zanplay [--credit N]", ""},
      {"zanplay", {"--version"}, 0, "zanplay" + version, ""},
      {"zanplay", {"--credit", "5", "--version"}, 0, "zanplay" + version, ""},
      {"adieu", {"--help"}, 0, adieu_usage, ""},
      {"adieu", {"--version"}, 0, "adieu" + version, ""},
      {"adieu", {"--colour"}, 2, "", "adieu: unknown option --colour\n" + adieu_usage},
      {"adieu", {"-h"}, 2, "", "adieu: unknown option -h\n"},
      {"adieu", {"MARK.ZAN"}, 2, "", "adieu: takes no arguments: MARK.ZAN\n" + adieu_usage},
      {"adieu", {"--help", "--version"}, 2, "", "adieu: takes no arguments: --help\n"},
      {"adieu", {""}, 2, "", "adieu: takes no arguments: \n"},
      {"adieu", {"--record"}, 2, "", "adieu: --record needs a value\n" + adieu_usage},
      {"adieu", {"--record-force"}, 2, "", "adieu: --record-force without --record\n"},
      {"adieu", {"--record", "a.cast", "MARK.ZAN"}, 2, "", "adieu: takes no arguments: MARK.ZAN\n"},
      {"adieu",
       {"--record-fd", "x"},
       2,
       "",
       "adieu: --record-fd: not a whole number of 0 or more: x\n"},
      {"zanplay", {"--record-force", "BACC"}, 2, "", "zanplay: --record-force without --record\n"},
      {"zanplay", {"--record", ""}, 2, "", "zanplay: --record needs a file name\n"},
  };
  for (const auto& c : cases) {
    std::string what = c.program;
    for (const auto& arg : c.args) what += " [" + arg + "]";
    SCOPED_TRACE(what);
    RunOptions options;
    options.argv = {lone_program(c.program)};
    options.argv.insert(options.argv.end(), c.args.begin(), c.args.end());
    options.capture_stderr = true;
    PtyProgram program(options);
    ASSERT_TRUE(program.wait_for_exit());
    EXPECT_TRUE(program.status().exited);
    EXPECT_EQ(program.status().code, c.status);
    const std::string& out = program.output();
    EXPECT_EQ(out.substr(0, c.out.size()), c.out) << out;
    if (c.out.empty()) {
      EXPECT_EQ(out, "");
    }
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "the terminal is not touched";
    const std::string err = program.stderr_text();
    EXPECT_EQ(err.substr(0, c.err.size()), c.err) << err;
    if (c.err.empty()) {
      EXPECT_EQ(err, "");
    }
    EXPECT_EQ(err.find("zanlib.exe?"), std::string::npos) << "the library is not looked for";
  }
}

// An answer that cannot be written is no answer: status 1 and the reason, as the coreutils give
// it, whether standard output is a full disk or not open at all.
TEST(CommandLine, AnAnswerThatCannotBeWrittenIsStatusOneWithTheReason) {
  struct Case {
    const char* program;
    const char* arg;
    bool closed;  // standard output not open; else /dev/full
    const char* reason;
  };
  const Case cases[] = {
      {"zanplay", "--help", false, "No space left on device"},
      {"zanplay", "--version", false, "No space left on device"},
      {"adieu", "--help", false, "No space left on device"},
      {"adieu", "--version", false, "No space left on device"},
      {"zanplay", "--help", true, "Bad file descriptor"},
      {"adieu", "--version", true, "Bad file descriptor"},
  };
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.arg + (c.closed ? " >&-" : " >/dev/full"));
    int err[2] = {-1, -1};
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (c.closed) {
      posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const std::string path = std::string(ZAN_BIN_DIR) + "/" + c.program;
    std::string arg = c.arg;
    char* argv[] = {const_cast<char*>(path.c_str()), arg.data(), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    ASSERT_EQ(spawned, 0);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) {
      said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(err[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(said, std::string(c.program) + ": write error: " + c.reason + "\n");
  }
}

// A new directory whose path is `length` characters long; empty where the temporary
// directory's own path is already longer.
std::string directory_of_length(std::size_t length) {
  const std::string base = zan::test::make_temp_dir("w");
  if (base.size() + 2 > length) return {};
  const std::string dir = base + "/" + std::string(length - base.size() - 1, 'd');
  fs::create_directory(dir);
  return dir;
}

// As lone_program, the program's directory `length` characters long (ROOT/bin).
std::string lone_program_at(const std::string& name, std::size_t length) {
  const std::string root = directory_of_length(length - 4);
  if (root.empty()) return {};
  return zan::test::copy_installed(root, name) + "/" + name;
}

// Every line a program writes on the terminal for the player to read fits in 80 columns: the
// help texts and every message, with the files they name in a directory of 29 and of 120
// characters. A path wider than a line stands alone on its own, uncut; any path starts its line,
// so that what is said about it stays whole before or after it. A text of the player's (an
// option, a terminal type) is of the length a person types.
TEST(CommandLine, EveryHelpTextAndMessageFitsInEightyColumns) {
  for (const std::size_t length : {29u, 120u}) {
    SCOPED_TRACE("directories of " + std::to_string(length) + " characters");
    const std::string dir = directory_of_length(length);
    if (dir.empty()) GTEST_SKIP() << "the temporary directory's path is too long for this test";
    const std::string lone = lone_program_at("zanplay", length);
    // A library cut to half its length, beside a lone zanplay of its own.
    const std::string cut = lone_program_at("zanplay", length);
    const std::string cut_library = fs::path(cut).parent_path().string() + "/zanlib.exe";
    const std::string whole = zan::test::read_bytes(std::string(ZAN_BIN_DIR) + "/zanlib.exe");
    ASSERT_TRUE(zan::test::write_bytes(cut_library, whole.substr(0, whole.size() / 2)));
    // Beside zanplay and adieu: a library without a checksum (libzanrt itself), one of another
    // build, zanlib.exe itself, and a file far too large to be one.
    const std::string unsealed = lone_program_at("zanplay", length);
    const std::string unsealed_adieu = lone_program_at("adieu", length);
    const std::string other_build = lone_program_at("zanplay", length);
    const std::string bound = lone_program_at("zanplay", length);
    const std::string too_large = lone_program_at("zanplay", length);
    const auto library_of = [](const std::string& program) {
      return fs::path(program).parent_path().string() + "/zanlib.exe";
    };
    fs::copy_file(std::string(ZAN_LIB_DIR) + "/libzanrt.so", library_of(unsealed));
    fs::copy_file(std::string(ZAN_LIB_DIR) + "/libzanrt.so", library_of(unsealed_adieu));
    fs::copy_file(std::string(ZAN_TEST_BIN_DIR) + "/../fakes/fake_other_build.so",
                  library_of(other_build));
    fs::copy_file(std::string(ZAN_BIN_DIR) + "/zanlib.exe", library_of(bound));
    ASSERT_TRUE(zan::test::write_bytes(library_of(too_large), ""));
    ASSERT_EQ(::truncate(library_of(too_large).c_str(), 3ll << 30), 0);  // sparse
    ASSERT_TRUE(zan::test::write_bytes(dir + "/KEYS.ZAN", "ONE\r\nTWO\r\nTHREE\r\n"));
    fs::create_directory(dir + "/MARK.ZAN");

    const std::vector<std::string> lone_and_dir = {fs::path(lone).parent_path().string(), dir};
    const auto listed = [](std::vector<std::string> paths) {
      for (std::string& path : paths) path += ",";
      return paths;
    };
    const std::string bin = ZAN_BIN_DIR;
    struct Case {
      std::vector<std::string> argv;
      std::vector<std::pair<std::string, std::string>> env;
      std::string input;               // typed once the program has spoken, then Ctrl-D
      std::vector<std::string> texts;  // variable parts: taken out before lines are measured
      std::vector<std::string> paths;  // variable parts that must start their line
      std::string says;                // what the message says, its lines joined
    };
    const Case cases[] = {
        {{bin + "/zanplay", "--help"}, {}, "", {}, {}, ""},
        {{bin + "/adieu", "--help"}, {}, "", {}, {}, ""},
        {{bin + "/zanplay", "--colour"}, {}, "", {"--colour"}, {}, ""},
        {{bin + "/zanplay", "--pace"}, {}, "", {}, {}, ""},
        {{bin + "/zanplay", "--pace", "soon"}, {}, "", {"soon"}, {}, ""},
        {{bin + "/zanplay", "--seed", "99999999999999999999999"},
         {},
         "",
         {"99999999999999999999999"},
         {},
         ""},
        {{bin + "/zanplay", "--credit", "lots"}, {}, "", {"lots"}, {}, ""},
        {{bin + "/zanplay", "--credit", "1e99"}, {}, "", {"1e99"}, {}, ""},
        {{bin + "/adieu", "--colour"}, {}, "", {"--colour"}, {}, ""},
        {{bin + "/adieu", "MARK.ZAN"}, {}, "", {}, {}, ""},
        {{bin + "/zanplay", "BACC"}, {{"TERM", "dumb"}}, "", {}, {}, ""},
        {{bin + "/zanplay", "BACC"},
         {{"TERM", "no-such-terminal"}},
         "",
         {"no-such-terminal"},
         {},
         ""},
        {{lone, "BACC"}, {}, "", {}, {}, ""},
        // The directories looked in, listed: each of 120 characters alone on its line with its
        // comma; shorter ones run on.
        {{lone, "--no-ask", "BACC"},
         {{"PATH", "/usr/bin:/bin"}},
         "",
         length > 80 ? std::vector<std::string>{} : lone_and_dir,
         length > 80 ? listed(lone_and_dir) : std::vector<std::string>{},
         "zanplay: no zanlib.exe in " + fs::path(lone).parent_path().string() + ", " + dir +
             ", /usr/bin, /bin"},
        {{lone, "BACC"},
         {},
         dir,
         {},
         {dir + "/zanlib.exe", dir},
         "zanplay: " + dir + "/zanlib.exe: no such file"},
        {{cut, "BACC"},
         {},
         "",
         {},
         {cut_library},
         "zanplay: " + cut_library + ": damaged routine library"},
        {{unsealed, "BACC"},
         {},
         "",
         {},
         {library_of(unsealed)},
         "zanplay: " + library_of(unsealed) +
             ": not a ZAN routine library (it carries no checksum)"},
        {{unsealed_adieu},
         {},
         "",
         {},
         {library_of(unsealed_adieu)},
         "adieu: " + library_of(unsealed_adieu) +
             ": not a ZAN routine library (it carries no checksum)"},
        {{other_build, "BACC"},
         {},
         "",
         {},
         {library_of(other_build)},
         "zanplay: " + library_of(other_build) + ": another build of the routine library"},
        {{too_large, "BACC"},
         {},
         "",
         {},
         {library_of(too_large)},
         "zanplay: " + library_of(too_large) + ": not a ZAN routine library (too large)"},
        {{bin + "/zanplay", "NOSUCH"}, {}, "", {"NOSUCH"}, {bin + "/zanlib.exe"}, ""},
        {{bound, "NOSUCH"},
         {},
         "",
         {"NOSUCH"},
         {library_of(bound)},
         "zanplay: " + library_of(bound) + " has no routine NOSUCH"},
        {{bin + "/zanplay", "--pace", "0", "KEYS"}, {}, "", {}, {}, ""},
        {{bin + "/zanplay", "--pace", "0", "KEYS"},
         {{"TERM", "xterm-zan-test"}},
         "",
         {"xterm-zan-test"},
         {},
         ""},
        {{bin + "/zanplay", "--pace", "0", "KEYS"},
         {{"TERM", "foot-zan-test"}},
         "",
         {"foot-zan-test"},
         {},
         ""},
        // Where this machine has no description of these two, the note after the play says so.
        {{bin + "/zanplay", "--pace", "0", "KEYS"}, {{"TERM", "xterm-kitty"}}, "", {}, {}, ""},
        {{bin + "/zanplay", "--pace", "0", "KEYS"}, {{"TERM", "xterm-ghostty"}}, "", {}, {}, ""},
        {{bin + "/adieu"}, {{"ZAN_PACE_US", "0"}}, "", {}, {}, ""},
    };
    for (const Case& c : cases) {
      std::string what;
      for (const auto& arg : c.argv) what += " [" + arg + "]";
      SCOPED_TRACE(what);
      RunOptions options;
      options.argv = c.argv;
      options.env = c.env;
      options.cwd = dir;
      options.capture_stderr = true;
      PtyProgram program(options);
      program.wait_for([&] { return !program.running() || !program.stderr_text().empty(); });
      if (!c.input.empty()) {
        program.type(c.input);
        program.press_enter();
      }
      program.send("\x04");
      ASSERT_TRUE(program.wait_for_exit()) << program.stderr_text();
      std::string said = program.stderr_text();
      // What came through the terminal, but for help texts: their lines end in CR LF there.
      if (program.output().find('\x1b') == std::string::npos) said += program.output();
      ASSERT_FALSE(said.empty()) << "nothing was said";
      // On the terminal the answer to a question, and its line end, follow the question.
      for (std::size_t at = said.find("? "); at != std::string::npos; at = said.find("? ", at))
        said.insert(at += 2, "\n");
      std::string lines;  // the lines as the terminal shows them, line ends LF
      std::size_t start = 0;
      while (start < said.size()) {
        std::size_t end = said.find('\n', start);
        if (end == std::string::npos) end = said.size();
        std::string line = said.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines += line + "\n";
        for (const std::string& path : c.paths) {
          const std::size_t at = line.find(path);
          if (at == std::string::npos) continue;
          const std::string before = line.substr(0, at);
          EXPECT_TRUE(before.find_first_not_of(' ') == std::string::npos ||
                      (before.ends_with(": ") && before.find(' ') == before.size() - 1))
              << "the path does not start its line: " << line;
          line.erase(at, path.size());
        }
        for (const std::string& text : c.texts) {
          if (const std::size_t at = line.find(text); at != std::string::npos)
            line.erase(at, text.size());
        }
        EXPECT_LE(line.size(), 80u) << line;
      }
      zan::test::expect_lines_within_80(lines, c.paths);
      if (!c.says.empty()) {
        EXPECT_NE(zan::test::joined_lines(lines).find(c.says), std::string::npos) << lines;
      }
    }
  }
}

}  // namespace

namespace {

// zanplay --no-ask passes it on to adieu at G: zanlib.exe, there when zanplay bound it, is gone
// by G, and adieu says so rather than asking where it is; zanplay ends with adieu's status, 1.
// Without --no-ask adieu asks (as AdieuE2eTest.AsksForTheDirectoryOfAMissingLibrary shows).
TEST(CommandLine, NoAskReachesAdieuAtG) {
  const std::string root = zan::test::make_temp_dir("no-ask-adieu");
  const std::string bin = zan::test::copy_installed(root, "zanplay");
  fs::copy_file(std::string(ZAN_BIN_DIR) + "/adieu", bin + "/adieu");
  fs::copy_file(std::string(ZAN_BIN_DIR) + "/zanlib.exe", bin + "/zanlib.exe");
  const std::string dir = zan::test::make_temp_dir("no-ask-play");
  ASSERT_TRUE(zan::test::write_bytes(dir + "/MARK.ZAN", "123456"));
  RunOptions options = zan::test::zanplay_in(bin, dir, {"--no-ask"});
  options.env = {{"PATH", "/usr/bin:/bin"}};
  PtyProgram program(options);
  ASSERT_TRUE(program.wait_for_text("(C) 1991 Ostrel Loom. Share freely")) << program.screen_text();
  program.type("x");
  ASSERT_TRUE(program.wait_for_text("Your choice?")) << program.screen_text();
  fs::remove(bin + "/zanlib.exe");
  program.type("g");
  ASSERT_TRUE(program.wait_for_exit()) << program.screen_text();
  EXPECT_TRUE(program.status().exited);
  EXPECT_EQ(program.status().code, 1);
  const std::string said = zan::test::joined_lines(program.stderr_text());
  EXPECT_NE(said.find("adieu: no zanlib.exe in " + bin + ", " + dir + ", /usr/bin, /bin"),
            std::string::npos)
      << program.stderr_text();
  EXPECT_EQ(program.output().find("Which directory"), std::string::npos);
  EXPECT_EQ(said.find("Which directory"), std::string::npos);
}

}  // namespace
