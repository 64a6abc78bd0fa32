// The real system calls behind the replaceable table of the writes of whole files.
#include "file_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

namespace zan::detail {

namespace {

// A routine library is read in pieces of this size.
constexpr std::size_t kWholeReadChunk = 1 << 16;

FileIo system_io() {
  FileIo io;
  io.write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); };
  io.fsync = [](int fd) { return ::fsync(fd); };
  io.close = [](int fd) { return ::close(fd); };
  io.rename = [](int dir_fd, const char* from, const char* to) {
    return ::renameat(dir_fd, from, dir_fd, to);
  };
  io.link = [](int dir_fd, const char* from, const char* to) {
    return ::linkat(dir_fd, from, dir_fd, to, from[0] == '/' ? AT_SYMLINK_FOLLOW : 0);
  };
  io.create_unnamed = [](int dir_fd) {
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
    UniqueFd fd(::openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!fd) return -1;
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    if (::access(self.c_str(), F_OK) != 0) return -1;
    return fd.release();
#else
    static_cast<void>(dir_fd);
    errno = EOPNOTSUPP;
    return -1;
#endif
  };
  io.open = [](const char* path, int flags) { return ::open(path, flags); };
  io.before_open = [](std::string_view /*name*/, bool /*reading*/) {};
  io.fstat = [](int fd, struct stat* st) { return ::fstat(fd, st); };
  io.read = [](int fd, void* into, std::size_t size) { return ::read(fd, into, size); };
  io.pread = [](int fd, void* into, std::size_t size, off_t offset) {
    return ::pread(fd, into, size, offset);
  };
  io.create_or_truncate = [](const char* path) {
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  };
  io.create_exclusive = [](const char* path) {
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  };
  io.pwrite = [](int fd, const void* data, std::size_t size, off_t offset) {
    return ::pwrite(fd, data, size, offset);
  };
  return io;
}

std::function<void()>& interruption_check() {
  static std::function<void()> check;
  return check;
}

}  // namespace

void set_interruption_check(std::function<void()> check) {
  interruption_check() = std::move(check);
}

void check_interruption() {
  if (const std::function<void()>& check = interruption_check()) check();
}

FileIo& active_file_io() {
  static FileIo io = system_io();
  return io;
}

void restore_file_io() {
  active_file_io() = system_io();
}

UniqueFd open_to_read(const std::string& path) {
  int opened = -1;
  do {
    opened = active_file_io().open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (opened < 0 && errno == EINTR);
  UniqueFd fd(opened);
  struct stat st {};
  if (fd && active_file_io().fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
    fd.reset();
    errno = EISDIR;
  }
  return fd;
}

OpenedToRead open_regular_to_read(const std::string& path) {
  OpenedToRead opened;
  int fd = -1;
  for (;;) {
    fd = active_file_io().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0 || errno != EINTR) break;
    check_interruption();
  }
  if (fd < 0) {
    opened.error = errno;
    return opened;
  }
  UniqueFd file(fd);
  if (active_file_io().fstat(file.get(), &opened.st) != 0) {
    opened.error = errno;
    return opened;
  }
  if (S_ISDIR(opened.st.st_mode)) {
    opened.error = EISDIR;
    return opened;
  }
  if (!S_ISREG(opened.st.st_mode)) {
    opened.not_regular = true;
    return opened;
  }
  // Reads of a regular file never wait on a writer; the flag goes all the same.
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  opened.fd = std::move(file);
  return opened;
}

UniqueFd open_to_write(const std::string& path) {
  return UniqueFd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
}

int read_whole(int fd, std::string& bytes, std::size_t limit) {
  FileIo& io = active_file_io();
  bytes.clear();
  struct stat st {};
  if (io.fstat(fd, &st) != 0) return errno;
  if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > limit) return EFBIG;
  // The size only guesses the room: the reads go on to the end, and stop one byte past `limit`,
  // and the room grows to `limit` at most (an empty string's reserve takes exactly what it asks).
  std::string room;
  room.reserve(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
  bytes.swap(room);
  char chunk[kWholeReadChunk];
  for (;;) {
    const std::size_t ask = std::min(sizeof chunk, limit + 1 - bytes.size());
    const ssize_t n = io.pread(fd, chunk, ask, static_cast<off_t>(bytes.size()));
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    const std::size_t got = static_cast<std::size_t>(n);
    if (bytes.size() + got > limit) {
      bytes = std::string();
      return EFBIG;
    }
    if (bytes.size() + got > bytes.capacity()) {
      std::string more;
      more.reserve(std::min(std::max(2 * bytes.capacity(), bytes.size() + got), limit));
      more.append(bytes);
      bytes.swap(more);
    }
    bytes.append(chunk, got);
  }
}

ssize_t read_some(int fd, char* into, std::size_t size) {
  for (;;) {
    const ssize_t got = active_file_io().read(fd, into, size);
    if (got >= 0 || errno != EINTR) return got;
    check_interruption();
  }
}

ssize_t read_at(int fd, char* into, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t got = active_file_io().pread(fd, into, size, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
    check_interruption();
  }
}

ssize_t write_at(int fd, std::uint64_t offset, std::string_view bytes) {
  return ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
}

int sync_file(int fd) {
  return ::fsync(fd) == 0 ? 0 : errno;
}

}  // namespace zan::detail
