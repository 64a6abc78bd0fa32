// The system calls that writing a file whole makes (atomic_file.h: an output file's save, a new
// data file), behind one replaceable table so that tests can make any step fail (a full disk
// part-way, a failing fsync, a file system without hard links) on a real file system;
// and the step before any file is opened, where the page in a browser brings its files up to
// date with the browser's storage, which its other tabs share. Also the plain calls with which the
// numbered files are read, and a routine library's file is read whole and its seal written in
// place, whose reads, sizes and in-memory copy go through the same table: tests count the bytes
// read, make a file's size lie and take the in-memory files away.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "fd.h"

namespace zan::detail {

struct FileIo {
  std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
  std::function<int(int fd)> fsync;
  std::function<int(int fd)> close;
  std::function<int(int dir_fd, const char* from, const char* to)> rename;
  // Links `from` (in the directory, or a path of /proc/self/fd, which is followed) to `to`.
  std::function<int(int dir_fd, const char* from, const char* to)> link;
  // A new file open to write, with no name, in the directory (O_TMPFILE): its descriptor, or -1
  // with errno set where the file system makes none or /proc cannot name it for the link.
  std::function<int(int dir_fd)> create_unnamed;
  // Opens `path` with `flags`, as open(2): the opens of the numbered files to read.
  std::function<int(const char* path, int flags)> open;
  // Called with the bare name before OPEN_FILE opens it, in any mode, and whether that mode only
  // reads it (an input file); nothing by default.
  std::function<void(std::string_view name, bool reading)> before_open;
  // What an opened file's size and kind are said to be (open_to_read, read_whole).
  std::function<int(int fd, struct stat* st)> fstat;
  // The reads of read_some, and of read_at and read_whole.
  std::function<ssize_t(int fd, void* into, std::size_t size)> read;
  std::function<ssize_t(int fd, void* into, std::size_t size, off_t offset)> pread;
  // Makes a file that lives in memory only (memfd_create), for the sealed copy of a routine
  // library that the loader loads (loader.h): a descriptor, or -1 with errno set where the system
  // makes none. The system's when empty (the browser build has none).
  std::function<int(const char* name, unsigned flags)> memfd_create;
  // Opens `path` to write from its start, made where it is not there and emptied where it is,
  // not inherited (output_file.h): a descriptor, or -1 with errno set.
  std::function<int(const char* path)> create_or_truncate;
  // The same, made only where nothing has the name (EEXIST where something has).
  std::function<int(const char* path)> create_exclusive;
  // Writes at `offset` of the file, leaving its position (an output file's write_at).
  std::function<ssize_t(int fd, const void* data, std::size_t size, off_t offset)> pwrite;
};

// The table in use; starts as the real system calls. (The tests reach it through
// test_hooks.h.)
FileIo& active_file_io();
// Back to the real system calls.
void restore_file_io();

// Called when a signal interrupted a wait of the files (an open, a read, a write), before it
// waits again: where the signal is one that ends the program, it ends it there (the console that
// runs the program sets this, so that no wait of the files is deaf to Ctrl-C, SIGTERM or a
// hang-up); by default it does nothing and the wait goes on.
void set_interruption_check(std::function<void()> check);
void check_interruption();

// A file opened to read by open_regular_to_read.
struct OpenedToRead {
  UniqueFd fd;               // empty when not opened
  int error = 0;             // the errno when not opened (0 for not_regular)
  bool not_regular = false;  // neither a regular file nor a directory: refused unread
  struct stat st {};         // the open file's status
};

// Opens an existing regular file to read, not inherited, without waiting on it: opened with
// O_NONBLOCK and looked at with fstat, so that a FIFO, a device or a socket is refused before
// anything waits on it (a FIFO's open waits for a writer). A directory is refused (EISDIR). An
// interrupted open is tried again once check_interruption() has let it.
OpenedToRead open_regular_to_read(const std::string& path);

// Opens an existing file to read, or to write in place, not inherited by programs started
// from this one; an empty owner, with errno set, when it cannot. A directory is refused
// (EISDIR) here, since the system opens one for reading and only the first read would fail.
UniqueFd open_to_read(const std::string& path);
UniqueFd open_to_write(const std::string& path);
// Reads up to `size` bytes at the open file's position, going on after an interrupted read
// (once check_interruption() has let it):
// how many were read (0 at its end), or -1 with errno set.
ssize_t read_some(int fd, char* into, std::size_t size);
// The same at `offset` of the file, leaving its position.
ssize_t read_at(int fd, char* into, std::size_t size, std::uint64_t offset);
// Reads the whole of the open file `fd`, from its first byte, into `bytes`, never holding more
// than `limit` bytes whatever the file's size is said to be: 0; EFBIG for a file larger than
// `limit`, told by its size before anything is read or by the byte past `limit` (`bytes` then
// empty); or the errno that stopped it.
int read_whole(int fd, std::string& bytes, std::size_t limit);
// Writes `bytes` at `offset` of the open file `fd`: how many were written, or -1 with errno set.
ssize_t write_at(int fd, std::uint64_t offset, std::string_view bytes);
// Syncs the open file `fd` to disk: 0, or the errno.
int sync_file(int fd);

// Input files are read in chunks of this many bytes; tests put line ends across a chunk's edge.
inline constexpr std::size_t kReadChunkBytes = 64 * 1024;
// Output is handed to the system whenever this much has been written, and at CLOSE_FILE.
inline constexpr std::size_t kWriteChunkBytes = 64 * 1024;

}  // namespace zan::detail
