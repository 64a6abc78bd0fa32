// adieu, the graduation program: binds zanlib.exe for its one routine, INT86, and plays the
// graduation sequence on the terminal's screen as it finds it. Its one option is --no-motion;
// --help and --version answer and end, anything else is a usage error, all before the terminal
// or the library is touched.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "graduation.h"
#include "zan/runtime.h"
#include "zan/version.h"
#include "zan/zanlib.h"
#include "zan/zanlib_build.h"

namespace {

constexpr const char* kUsage =
    "usage: adieu [--help | --version]\n"
    "       adieu --no-motion\n"
    "Takes leave of a player who has finished the game: shows the passport number\n"
    "from MARK.ZAN in the current directory on the screen the terminal shows.\n"
    "  --no-motion  the screen parts at once, each split one frame; the pauses keep\n"
    "               their lengths\n"
    "  --help       show this text and end\n"
    "  --version    show the version and the zanlib.exe build it needs\n";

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

}  // namespace

int main(int argc, char** argv) {
  const bool no_motion = argc == 2 && std::strcmp(argv[1], "--no-motion") == 0;
  if (argc > 1 && !no_motion) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return answer(kUsage);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      return answer(std::string("adieu ") + ZAN_VERSION + " (zanlib.exe build " + ZANLIB_BUILD_ID +
                    ")\n");
    }
    say(std::string("adieu: ") +
        (argc == 2 && argv[1][0] == '-' ? "unknown option " : "takes no arguments: ") + argv[1] +
        "\n" + kUsage);
    return 2;
  }
  if (no_motion) zan::set_motion(false);
  return zan::run_main("adieu", [] {
    using Int86 = void(std::int16_t&, zan::Registers&, zan::Registers&);
    const zan::Library library =
        zan::bind_zanlib("adieu", ZANLIB_BUILD_ID, {zan::uses<Int86>("INT86")});
    const zan::Int86Routine int86 = library.routine<Int86>("INT86");
    return zan::run_program("adieu", [int86]() -> int { zan::Graduation(int86).run(); });
  });
}
