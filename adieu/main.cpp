// adieu, the graduation program: binds zanlib.exe for its one routine, INT86, and plays the
// graduation sequence on the terminal's screen as it finds it. It takes no arguments; --help
// and --version answer and end, anything else is a usage error, all before the terminal or
// the library is touched.
#include <cstdio>
#include <cstring>

#include "graduation.h"
#include "zan/runtime.h"
#include "zan/version.h"
#include "zan/zanlib.h"
#include "zan/zanlib_build.h"

namespace {

constexpr const char* kUsage =
    "usage: adieu [--help | --version]\n"
    "Takes leave of a player who has finished the game: reads the passport number from\n"
    "MARK.ZAN in the current directory and shows it on the screen the terminal shows.\n"
    "  --help     show this text and end\n"
    "  --version  show the version and the zanlib.exe build it needs, and end\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::printf("adieu %s (zanlib.exe build %s)\n", ZAN_VERSION, ZANLIB_BUILD_ID);
      return 0;
    }
    std::fprintf(stderr, "adieu: %s %s\n%s",
                 argc == 2 && argv[1][0] == '-' ? "unknown option" : "takes no arguments:", argv[1],
                 kUsage);
    return 2;
  }
  return zan::run_main("adieu", [] {
    const zan::Library library = zan::bind_zanlib("adieu", ZANLIB_BUILD_ID);
    const zan::Int86Routine int86 =
        library.routine<void(std::int16_t&, zan::Registers&, zan::Registers&)>("INT86");
    return zan::run_program("adieu", [int86]() -> int { zan::Graduation(int86).run(); });
  });
}
