// --help and --version of the two programs, and adieu's usage errors, as a person at a
// terminal sees them: each answers on its own, before the terminal is set up or zanlib.exe is
// looked for, so a lone program without its library answers too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty_harness.h"
#include "support/temp_dir.h"
#include "support/zanplay.h"
#include "zan/version.h"
#include "zan/zanlib_build.h"

namespace {

using zan::e2e::PtyProgram;
using zan::e2e::RunOptions;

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

}  // namespace
