// A shared object whose constructor leaves a mark: the file that ZAN_TEST_MARK names is made as
// soon as anything loads it. The binding must refuse such a file by its bytes, with no mark.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void leave_mark() {
  const char* mark = std::getenv("ZAN_TEST_MARK");
  if (mark == nullptr) return;
  const int fd = ::open(mark, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

}  // namespace
