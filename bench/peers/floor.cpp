// The floor of start-up: what a C++ program with our dependencies costs before it draws
// anything. The shared libstdc++, libzanrt, zanlib.exe bound and checked as a game program binds
// it, the locale and the terminal's description loaded; then it ends.
#include <clocale>
#include <cstdio>

#include "zan/runtime.h"
#include "zan/zanlib.h"
#include "zan/zanlib_build.h"
// clang-format off
#include <term.h>
// clang-format on

int main() {
  std::setlocale(LC_ALL, "");
  return zan::run_main("zan_floor", [] {
    const zan::Library library = zan::bind_zanlib("zan_floor", ZANLIB_BUILD_ID);
    int error = 0;
    if (setupterm(nullptr, 1, &error) != 0) {
      std::fputs("zan_floor: no terminal description\n", stderr);
      return 1;
    }
    return 0;
  });
}
