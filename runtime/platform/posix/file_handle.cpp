// Descriptors: their close, standard error, errno as an error, and the write loop.
#include "file_handle.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace zan::detail {
namespace {

// Counts on the monotonic clock, so a change of the system's date can't move a deadline made from
// it. 2 s and 500,000,000 ns give 2500.
long long now_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

}  // namespace

void close_handle(FileHandle handle) {
  ::close(static_cast<int>(handle));
}

FileHandle standard_error() {
  return STDERR_FILENO;
}

std::error_code system_error_code(int error) {
  return {error, std::system_category()};
}

// Must come right after the call that failed, since another call in between may change errno.
std::error_code last_system_error() {
  return system_error_code(errno);
}

std::error_code write_all(FileHandle handle, std::string_view bytes, const WriteOptions& options) {
  const int fd = static_cast<int>(handle);
  // One deadline covers the whole buffer, not each wait; -1 stands for no limit.
  const long long deadline = options.wait_ms >= 0 ? now_ms() + options.wait_ms : -1;
  while (!bytes.empty()) {
    const ssize_t n = options.write ? options.write(fd, bytes.data(), bytes.size())
                                    : ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return system_error_code(EIO);
    if (errno == EINTR) {
      if (options.keep_going && !options.keep_going()) return system_error_code(ECANCELED);
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) return last_system_error();
    // Full: wait for room, or for the wake descriptor, or for the time to run out.
    int timeout = -1;
    // The time left is worked out afresh on each round. With a wait of 500 ms, a first wait that
    // used 200 leaves a timeout of 300; a poll that times out returns to the write, and if that
    // still takes nothing, the next round ends here.
    if (deadline >= 0) {
      const long long left = deadline - now_ms();
      if (left <= 0) return system_error_code(ETIMEDOUT);
      timeout = static_cast<int>(left);
    }
    pollfd fds[2] = {{fd, POLLOUT, 0}, {static_cast<int>(options.wake_fd), POLLIN, 0}};
    // Without `keep_going` there is nobody to ask, so the wake descriptor is left out and its
    // revents stays 0.
    const bool wakes = options.wake_fd >= 0 && options.keep_going;
    const int ready = ::poll(fds, wakes ? 2 : 1, timeout);
    if (ready < 0 && errno != EINTR) return last_system_error();
    // A signal or the wake descriptor ended the wait. If the answer is to go on, the loop tries
    // the write again, which also brings out whatever error poll saw on `fd`.
    if ((ready < 0 || fds[1].revents != 0) && options.keep_going && !options.keep_going()) {
      return system_error_code(ECANCELED);
    }
  }
  return {};
}

}  // namespace zan::detail
