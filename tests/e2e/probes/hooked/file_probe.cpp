// A small program of the end-to-end tests' own, on the tests' build of libzanrt: its platform
// fault hook makes the open of a numbered file wait in the kernel, as an open on a hung file
// system does, until a signal interrupts it; the tests send one there.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "file_io.h"
#include "test_hooks.h"
#include "zan/runtime.h"

namespace {

// A FIFO of the probe's own that no program ever opens to write: its open waits for good.
constexpr const char* kHungFifo = "HUNG.FIFO";

}  // namespace

int main() {
  if (::mkfifo(kHungFifo, 0600) != 0 && errno != EEXIST) return 9;
  zan::detail::file_io().open = [](const char* /*path*/, int flags) {
    return ::open(kHungFifo, flags & ~O_NONBLOCK);
  };
  return zan::run_program("file_probe", []() -> int {
    zan::MOVE_CURSOR(1, 1);
    zan::PRINT_TEXT("opening", zan::LineEnd::Stay);
    zan::present();
    zan::OPEN_FILE(1, "KEYS.ZAN", zan::FileMode::Input);
    zan::MOVE_CURSOR(2, 1);
    zan::PRINT_TEXT("opened", zan::LineEnd::Stay);
    zan::READ_KEYS(1);
    return 0;
  });
}
