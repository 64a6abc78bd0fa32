// zan_seal FILE...: writes each routine library file's checksum into its seal note. The build
// and `cmake --install` run it; a packager runs it again after anything that rewrites the file
// (strip, objcopy), as the last step before the file is shipped.
#include <cstdio>
#include <string>

#include "library_seal.h"
#include "zan/errors.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: zan_seal FILE...\n", stderr);
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    try {
      zan::detail::write_seal(argv[i]);
    } catch (const zan::RuntimeError& e) {
      std::fprintf(stderr, "zan_seal: %s\n", e.what());
      status = 1;
    }
  }
  return status;
}
