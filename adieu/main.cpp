// adieu, the graduation program: binds zanlib.exe for its one routine, INT86, and plays the
// graduation sequence on the terminal's screen as it finds it. It reads no arguments.
#include <cstdio>

#include "graduation.h"
#include "zan/runtime.h"
#include "zan/zanlib.h"
#include "zan/zanlib_build.h"

int main() {
  const zan::Library library = zan::bind_zanlib("adieu", ZANLIB_BUILD_ID);
  zan::Int86Routine int86 = nullptr;
  try {
    int86 = library.routine<void(std::int16_t&, zan::Registers&, zan::Registers&)>("INT86");
  } catch (const zan::RuntimeError& e) {
    std::fprintf(stderr, "adieu: %s\n", e.what());
    return 1;
  }
  return zan::run_program("adieu", [int86]() -> int { zan::Graduation(int86).run(); });
}
