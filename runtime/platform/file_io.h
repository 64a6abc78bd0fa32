// The system calls that writing a file whole makes (atomic_file.h: an output file's save, a new
// data file) and an output file's (output_file.h), behind one replaceable table so that tests
// can make any step fail (a full disk part-way, a failing fsync, a file system without hard
// links) on a real file system; and the step before any file is opened, where the page in a
// browser brings its files up to date with the browser's storage, which its other tabs share.
// Also the plain calls with which the numbered files are read, and a routine library's file is
// read whole and its seal written in place, whose reads, sizes and in-memory copy go through the
// same table: tests count the bytes read, make a file's size lie and take the in-memory files
// away.
//
// The table stands in for the system's own calls, and its entries answer as those do: a count or
// a handle, or -1 with the reason in errno; flags are the system's. Everything else here gives
// its errors as std::error_code values of the system's category.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "file_handle.h"

namespace zan::detail {

// What a file is and what tells one state of it from another: the file itself, its size and its
// modification time to the nanosecond.
struct FileStatus {
  enum class Kind { regular, directory, other };
  Kind kind = Kind::other;
  std::uint64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t modified_s = 0;
  std::int64_t modified_ns = 0;
};

struct FileIo {
  std::function<std::ptrdiff_t(FileHandle file, const void* data, std::size_t size)> write;
  std::function<int(FileHandle file)> fsync;
  std::function<int(FileHandle file)> close;
  std::function<int(FileHandle dir, const char* from, const char* to)> rename;
  // Links `from` (in the directory, or a path of /proc/self/fd, which is followed) to `to`.
  std::function<int(FileHandle dir, const char* from, const char* to)> link;
  // A new file open to write, with no name, in the directory (O_TMPFILE): its handle, or -1
  // with errno set where the file system makes none or /proc cannot name it for the link.
  std::function<FileHandle(FileHandle dir)> create_unnamed;
  // Opens `path` with the system's `flags`, as open(2): the opens of the numbered files to read.
  std::function<FileHandle(const char* path, int flags)> open;
  // Called with the bare name before OPEN_FILE opens it, in any mode, and whether that mode only
  // reads it (an input file); nothing by default.
  std::function<void(std::string_view name, bool reading)> before_open;
  // What an opened file's size and kind are said to be (open_to_read, read_whole, an output
  // file handed on).
  std::function<int(FileHandle file, FileStatus* status)> fstat;
  // The reads of read_some, and of read_at and read_whole.
  std::function<std::ptrdiff_t(FileHandle file, void* into, std::size_t size)> read;
  std::function<std::ptrdiff_t(FileHandle file, void* into, std::size_t size, std::int64_t offset)>
      pread;
  // Makes a file that lives in memory only (memfd_create), for the sealed copy of a routine
  // library that the loader loads (loader.h): a handle, or -1 with errno set where the system
  // makes none. The system's when empty (the browser build has none).
  std::function<FileHandle(const char* name, unsigned flags)> memfd_create;
  // Opens `path` to write from its start, made where it is not there and emptied where it is,
  // not inherited (output_file.h): a handle, or -1 with errno set.
  std::function<FileHandle(const char* path)> create_or_truncate;
  // The same, made only where nothing has the name (EEXIST where something has).
  std::function<FileHandle(const char* path)> create_exclusive;
  // Writes at `offset` of the file, leaving its position (an output file's write_at).
  std::function<std::ptrdiff_t(FileHandle file, const void* data, std::size_t size,
                               std::int64_t offset)>
      pwrite;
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

// What `path` names, links followed: `status`, or why it cannot be told (no error then).
std::error_code status_of(const std::string& path, FileStatus& status);

// A file opened to read by open_regular_to_read.
struct OpenedToRead {
  UniqueHandle file;         // empty when not opened
  std::error_code error;     // why not opened (none for not_regular)
  bool not_regular = false;  // neither a regular file nor a directory: refused unread
  FileStatus status;         // the open file's status
};

// Opens an existing regular file to read, not inherited, without waiting on it: opened without
// blocking and looked at, so that a FIFO, a device or a socket is refused before anything waits
// on it (a FIFO's open waits for a writer). A directory is refused (EISDIR). An interrupted open
// is tried again once check_interruption() has let it.
OpenedToRead open_regular_to_read(const std::string& path);

// Opens an existing file to read, or to write in place, not inherited by programs started
// from this one; an empty owner, with `error` set, when it cannot. A directory is refused
// (EISDIR) here, since the system opens one for reading and only the first read would fail.
UniqueHandle open_to_read(const std::string& path, std::error_code& error);
UniqueHandle open_to_write(const std::string& path, std::error_code& error);
// Reads up to `size` bytes at the open file's position, going on after an interrupted read
// (once check_interruption() has let it): `got` how many were read (0 at its end), or the error.
std::error_code read_some(FileHandle file, char* into, std::size_t size, std::size_t& got);
// The same at `offset` of the file, leaving its position.
std::error_code read_at(FileHandle file, char* into, std::size_t size, std::uint64_t offset,
                        std::size_t& got);
// Reads the whole of the open file, from its first byte, into `bytes`, never holding more than
// `limit` bytes whatever the file's size is said to be: no error; EFBIG for a file larger than
// `limit`, told by its size before anything is read or by the byte past `limit` (`bytes` then
// empty); or the error that stopped it.
std::error_code read_whole(FileHandle file, std::string& bytes, std::size_t limit);
// Writes `bytes` at `offset` of the open file, in one write: `written` how many were written,
// or the error.
std::error_code write_at(FileHandle file, std::uint64_t offset, std::string_view bytes,
                         std::size_t& written);
// Syncs the open file to disk.
std::error_code sync_file(FileHandle file);

// Input files are read in chunks of this many bytes; tests put line ends across a chunk's edge.
inline constexpr std::size_t kReadChunkBytes = 64 * 1024;
// Output is handed to the system whenever this much has been written, and at CLOSE_FILE.
inline constexpr std::size_t kWriteChunkBytes = 64 * 1024;

}  // namespace zan::detail
