// Open files as the platform hands them out: a handle (a descriptor on POSIX) held as a plain
// number, one owner that closes it on every path, and one loop that writes a whole buffer, for
// the numbered files, the terminal console and the binding (the owner alone for the library
// seal, which is also built into tools of its own). Errors are std::error_code values of the
// system's category.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <system_error>

namespace zan::detail {

// The platform's handle of an open file; kNoFile for none.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// Closes `handle`, saying nothing of a failure.
void close_handle(FileHandle handle);
// The program's standard error, for messages written before any console runs.
FileHandle standard_error();
// The error of the system's error number `error` (an errno value on POSIX).
std::error_code system_error_code(int error);
// The error the system's last call left (errno on POSIX).
std::error_code last_system_error();

// Closes its handle on every path, including a constructor that throws.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(FileHandle handle) : handle_(handle) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = other.release();
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  FileHandle get() const { return handle_; }
  explicit operator bool() const { return handle_ >= 0; }
  FileHandle release() {
    const FileHandle handle = handle_;
    handle_ = kNoFile;
    return handle;
  }
  void reset(FileHandle handle = kNoFile) {
    if (handle_ >= 0 && handle_ != handle) close_handle(handle_);
    handle_ = handle;
  }

 private:
  FileHandle handle_ = kNoFile;
};

struct WriteOptions {
  // The write itself, answering as the system's does (how many bytes it took, or -1 with the
  // reason where the system keeps it); the system's when empty (tests put a failing one in its
  // place).
  std::function<std::ptrdiff_t(FileHandle handle, const void* data, std::size_t size)> write;
  // Asked whenever a write is interrupted (by a signal) or `wake_fd` becomes readable while
  // waiting for room: false gives the write up. Empty: always go on.
  std::function<bool()> keep_going;
  // A handle whose readability ends a wait for room early to ask `keep_going` (the console's
  // signal pipe; `keep_going` must drain it), or kNoFile.
  FileHandle wake_fd = kNoFile;
  // For a non-blocking handle that takes nothing: how long to wait for room in all, in
  // milliseconds, before giving up; -1 waits for as long as `keep_going` allows.
  int wait_ms = -1;
};

// Writes all of `bytes` to `handle`, going on after short writes and interrupted ones. Returns no
// error when everything was written, otherwise the reason it stopped: the write's, EIO for a
// write that took nothing, ECANCELED when `keep_going` said no, ETIMEDOUT when `wait_ms` ran out.
std::error_code write_all(FileHandle handle, std::string_view bytes,
                          const WriteOptions& options = {});

}  // namespace zan::detail
