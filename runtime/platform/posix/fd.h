// File descriptors: one owner that closes its descriptor on every path, and one loop that
// writes a whole buffer, for the numbered files, the terminal console and the binding (the
// owner alone for the library seal, which is also built into tools of its own).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string_view>

namespace zan::detail {

// Closes its descriptor on every path, including a constructor that throws.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct WriteOptions {
  // The write itself; the system's when empty (tests put a failing one in its place).
  std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
  // Asked whenever a write is interrupted (EINTR) or `wake_fd` becomes readable while waiting
  // for room: false gives the write up. Empty: always go on.
  std::function<bool()> keep_going;
  // A descriptor whose readability ends a wait for room early to ask `keep_going` (the
  // console's signal pipe; `keep_going` must drain it), or -1.
  int wake_fd = -1;
  // For a non-blocking descriptor that takes nothing (EAGAIN): how long to wait for room in all,
  // in milliseconds, before giving up; -1 waits for as long as `keep_going` allows.
  int wait_ms = -1;
};

// Writes all of `bytes` to `fd`, going on after short writes and interrupted ones. Returns 0 when
// everything was written, otherwise the reason it stopped: the write's errno, EIO for a write that
// took nothing, ECANCELED when `keep_going` said no, ETIMEDOUT when `wait_ms` ran out.
int write_all(int fd, std::string_view bytes, const WriteOptions& options = {});

}  // namespace zan::detail
