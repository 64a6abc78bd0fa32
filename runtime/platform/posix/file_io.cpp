// The real system calls behind the replaceable table of the writes of whole files, and the
// reads and looks of the files through it.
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

int fd_of(FileHandle file) {
  return static_cast<int>(file);
}

// Shared by the table's fstat and by status_of, so both judge a file alike. A size that isn't
// positive becomes 0, as the field is unsigned.
FileStatus status_from(const struct stat& st) {
  FileStatus status;
  status.kind = S_ISREG(st.st_mode)   ? FileStatus::Kind::regular
                : S_ISDIR(st.st_mode) ? FileStatus::Kind::directory
                                      : FileStatus::Kind::other;
  status.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  status.device = static_cast<std::uint64_t>(st.st_dev);
  status.inode = static_cast<std::uint64_t>(st.st_ino);
  status.modified_s = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  status.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return status;
}

FileIo system_io() {
  FileIo io;
  io.write = [](FileHandle file, const void* data, std::size_t size) {
    return ::write(fd_of(file), data, size);
  };
  io.fsync = [](FileHandle file) { return ::fsync(fd_of(file)); };
  io.close = [](FileHandle file) { return ::close(fd_of(file)); };
  io.rename = [](FileHandle dir, const char* from, const char* to) {
    return ::renameat(fd_of(dir), from, fd_of(dir), to);
  };
  io.link = [](FileHandle dir, const char* from, const char* to) {
    // An absolute `from` is a path under /proc/self/fd, which is a symbolic link: it has to be
    // followed so that the open file itself gets the new name. Any other name is taken within
    // `dir` and a link there isn't followed.
    return ::linkat(fd_of(dir), from, fd_of(dir), to, from[0] == '/' ? AT_SYMLINK_FOLLOW : 0);
  };
  io.create_unnamed = [](FileHandle dir) -> FileHandle {
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
    // The owner closes the unnamed file on the early return below, and the file then vanishes, as
    // no name leads to it.
    UniqueHandle file(::openat(fd_of(dir), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!file) return -1;
    const std::string self = "/proc/self/fd/" + std::to_string(file.get());
    // The later link goes through this path, so without /proc the file could never be given a
    // name; it is refused before anything is written to it.
    if (::access(self.c_str(), F_OK) != 0) return -1;
    return file.release();
#else
    static_cast<void>(dir);
    // The call fails the way a file system without O_TMPFILE does, so the caller handles both
    // alike.
    errno = EOPNOTSUPP;
    return -1;
#endif
  };
  io.open = [](const char* path, int flags) -> FileHandle { return ::open(path, flags); };
  io.before_open = [](std::string_view /*name*/, bool /*reading*/) {};
  io.fstat = [](FileHandle file, FileStatus* status) {
    struct stat st {};
    if (::fstat(fd_of(file), &st) != 0) return -1;
    *status = status_from(st);
    return 0;
  };
  io.read = [](FileHandle file, void* into, std::size_t size) {
    return ::read(fd_of(file), into, size);
  };
  io.pread = [](FileHandle file, void* into, std::size_t size, std::int64_t offset) {
    return ::pread(fd_of(file), into, size, static_cast<off_t>(offset));
  };
  io.create_or_truncate = [](const char* path) -> FileHandle {
    // The process's umask narrows the 0666: with a umask of 022 a new file gets 0644. A file that
    // is already there keeps its mode.
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  };
  io.create_exclusive = [](const char* path) -> FileHandle {
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  };
  io.pwrite = [](FileHandle file, const void* data, std::size_t size, std::int64_t offset) {
    return ::pwrite(fd_of(file), data, size, static_cast<off_t>(offset));
  };
  return io;
}

// The static inside the function is built at the first call, so a check can be set or asked from
// another file's static initialisation too.
std::function<void()>& interruption_check() {
  static std::function<void()> check;
  return check;
}

}  // namespace

void set_interruption_check(std::function<void()> check) {
  interruption_check() = std::move(check);
}

void check_interruption() {
  // An empty function means no check is set. A check that is set may end the program, so callers
  // hold nothing half done that needs this to return.
  if (const std::function<void()>& check = interruption_check()) check();
}

// One table for the whole process, handed out by reference: a function replaced in it takes effect
// at the next call made through it.
FileIo& active_file_io() {
  static FileIo io = system_io();
  return io;
}

void restore_file_io() {
  // Assigns into the same object, so references to the table stay good while every replaced
  // function is dropped.
  active_file_io() = system_io();
}

// Asks the system directly rather than the table, and follows symbolic links. `status` is left
// untouched on failure.
std::error_code status_of(const std::string& path, FileStatus& status) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return last_system_error();
  status = status_from(st);
  return {};
}

UniqueHandle open_to_read(const std::string& path, std::error_code& error) {
  error.clear();
  FileHandle opened = -1;
  do {
    opened = active_file_io().open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (opened < 0 && errno == EINTR);
  UniqueHandle file(opened);
  if (!file) {
    error = last_system_error();
    return file;
  }
  FileStatus status;
  // Only a directory is refused. If fstat itself fails the file is still handed back, with `error`
  // clear.
  if (active_file_io().fstat(file.get(), &status) == 0 &&
      status.kind == FileStatus::Kind::directory) {
    // Closing first leaves the returned owner empty, so a caller can test either the owner or
    // `error`.
    file.reset();
    error = system_error_code(EISDIR);
  }
  return file;
}

OpenedToRead open_regular_to_read(const std::string& path) {
  OpenedToRead opened;
  FileHandle handle = -1;
  for (;;) {
    handle = active_file_io().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // Leaves the loop with a descriptor or a lasting error; only an interrupted open goes on to
    // the check and another try.
    if (handle >= 0 || errno != EINTR) break;
    check_interruption();
  }
  if (handle < 0) {
    opened.error = last_system_error();
    return opened;
  }
  UniqueHandle file(handle);
  // Looks at the open descriptor, not at the path again, so the status belongs to the very file
  // that will be read even if the name has since been given to another. `file` closes it on each
  // refusal below.
  if (active_file_io().fstat(file.get(), &opened.status) != 0) {
    opened.error = last_system_error();
    return opened;
  }
  if (opened.status.kind == FileStatus::Kind::directory) {
    opened.error = system_error_code(EISDIR);
    return opened;
  }
  if (opened.status.kind != FileStatus::Kind::regular) {
    // `error` stays clear here, so a caller must look at `not_regular` as well to tell this
    // refusal from an opened file.
    opened.not_regular = true;
    return opened;
  }
  // Reads of a regular file never wait on a writer; the flag goes all the same.
  const int flags = ::fcntl(fd_of(file.get()), F_GETFL);
  // Puts back all the other status flags as they were read. A failure is let pass, since the file
  // can be read either way.
  if (flags >= 0) ::fcntl(fd_of(file.get()), F_SETFL, flags & ~O_NONBLOCK);
  // The descriptor is handed over only after every test has passed, so an owner that isn't empty
  // means a regular file.
  opened.file = std::move(file);
  return opened;
}

UniqueHandle open_to_write(const std::string& path, std::error_code& error) {
  error.clear();
  // With neither O_CREAT nor O_TRUNC, a missing file is an error and the bytes already in the file
  // stay.
  UniqueHandle file(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (!file) error = last_system_error();
  return file;
}

// Reads with pread from offset 0 and on, so the descriptor's own position neither matters nor
// moves. `bytes` doubles as the count of what has been read, and hence as the next offset.
std::error_code read_whole(FileHandle file, std::string& bytes, std::size_t limit) {
  FileIo& io = active_file_io();
  bytes.clear();
  FileStatus status;
  if (io.fstat(file, &status) != 0) return last_system_error();
  // Refuses before any memory is taken; the reserve below is therefore at most `limit`.
  if (status.size > limit) return system_error_code(EFBIG);
  // The size only guesses the room: the reads go on to the end, and stop one byte past `limit`,
  // and the room grows to `limit` at most (an empty string's reserve takes exactly what it asks).
  std::string room;
  room.reserve(static_cast<std::size_t>(status.size));
  bytes.swap(room);
  char chunk[kWholeReadChunk];
  for (;;) {
    // The extra byte is how a file that grew, or whose size was told too small, is found out. With
    // a limit of 100,000 the first read asks for 65,536 and the second for 34,465; if both come
    // back full, the total is 100,001 and the file is refused.
    const std::size_t ask = std::min(sizeof chunk, limit + 1 - bytes.size());
    const std::ptrdiff_t n = io.pread(file, chunk, ask, static_cast<std::int64_t>(bytes.size()));
    if (n == 0) return {};
    if (n < 0) {
      // Nothing was appended, so the next round asks for the same offset again.
      if (errno == EINTR) continue;
      return last_system_error();
    }
    const std::size_t got = static_cast<std::size_t>(n);
    if (bytes.size() + got > limit) {
      bytes = std::string();
      return system_error_code(EFBIG);
    }
    // Grows by doubling to keep the copying low, but never past `limit`: a capacity of 65,536
    // under a limit of 100,000 becomes 100,000, not 131,072. The test above has already shown that
    // the new total fits in `limit`.
    if (bytes.size() + got > bytes.capacity()) {
      std::string more;
      more.reserve(std::min(std::max(2 * bytes.capacity(), bytes.size() + got), limit));
      more.append(bytes);
      bytes.swap(more);
    }
    // There is room by now, so the append doesn't reallocate and can't pick a larger capacity of
    // its own.
    bytes.append(chunk, got);
  }
}

// One successful read is enough, so `got` may be less than `size` before the end of the file. For
// a `size` above 0, no error and a `got` of 0 mean the end.
std::error_code read_some(FileHandle file, char* into, std::size_t size, std::size_t& got) {
  got = 0;
  for (;;) {
    const std::ptrdiff_t n = active_file_io().read(file, into, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return {};
    }
    if (errno != EINTR) return last_system_error();
    check_interruption();
  }
}

std::error_code read_at(FileHandle file, char* into, std::size_t size, std::uint64_t offset,
                        std::size_t& got) {
  got = 0;
  for (;;) {
    const std::ptrdiff_t n =
        active_file_io().pread(file, into, size, static_cast<std::int64_t>(offset));
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return {};
    }
    if (errno != EINTR) return last_system_error();
    // Comes before the retry, so that a signal meant to end the program isn't swallowed by the
    // loop.
    check_interruption();
  }
}

// A single pwrite, with no loop: fewer bytes than asked may be written without an error, and an
// interruption is reported as one. The caller compares `written` with the size.
std::error_code write_at(FileHandle file, std::uint64_t offset, std::string_view bytes,
                         std::size_t& written) {
  written = 0;
  const ssize_t n = ::pwrite(fd_of(file), bytes.data(), bytes.size(), static_cast<off_t>(offset));
  if (n < 0) return last_system_error();
  written = static_cast<std::size_t>(n);
  return {};
}

// Calls the system's fsync directly, so a failing one put into the table doesn't reach it.
std::error_code sync_file(FileHandle file) {
  return ::fsync(fd_of(file)) == 0 ? std::error_code() : last_system_error();
}

}  // namespace zan::detail
