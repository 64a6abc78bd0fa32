// A file written from its start, on a POSIX descriptor, through the table of file_io.h.
#include "output_file.h"

#include <fcntl.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "file_handle.h"
#include "file_io.h"

namespace zan::detail {

namespace {

std::error_code system_error(int error) {
  return system_error_code(error);
}

// The handle `open` gives for `path`, or -1 with `error` saying why.
FileHandle opened(const std::function<FileHandle(const char*)>& open, const std::string& path,
                  std::error_code& error) {
  error.clear();
  const FileHandle file = open(path.c_str());
  // An `open` put in by a test may fail without setting errno. Error code 0 would read as success,
  // so EIO stands in for it.
  if (file < 0) error = system_error(errno != 0 ? errno : EIO);
  return file;
}

}  // namespace

// On failure the result owns nothing and `error` says why.
OutputFile OutputFile::create_or_truncate(const std::string& path, std::error_code& error) {
  const FileHandle file = opened(active_file_io().create_or_truncate, path, error);
  return file < 0 ? OutputFile() : OutputFile(file);
}

OutputFile OutputFile::create_exclusive(const std::string& path, std::error_code& error) {
  const FileHandle file = opened(active_file_io().create_exclusive, path, error);
  return file < 0 ? OutputFile() : OutputFile(file);
}

// Takes ownership only on success: after a refusal the descriptor is still open and still the
// caller's.
OutputFile OutputFile::adopt(std::intptr_t handle, std::error_code& error) {
  error.clear();
  const int fd = static_cast<int>(handle);
  // The cast may drop high bits: 4294967297 would become descriptor 1. Comparing it with the
  // original refuses such a handle before any call is made on the wrong descriptor.
  const int flags = handle < 0 || handle != fd ? -1 : ::fcntl(fd, F_GETFL);
  FileStatus status;
  // Needs a regular file open for writing. Each test runs only if those before it passed, and all
  // of them are reported as EBADF.
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || active_file_io().fstat(fd, &status) != 0 ||
      status.kind != FileStatus::Kind::regular) {
    error = system_error(EBADF);
    return OutputFile();
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return OutputFile(fd);
}

// The source is left with -1, so only one of the two objects closes the descriptor.
OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    // The file held until now is closed before the new one is taken, and its error is dropped;
    // call close() first where the outcome matters. The self-assignment test keeps an object from
    // closing its own file.
    static_cast<void>(close());
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

OutputFile::~OutputFile() {
  static_cast<void>(close());
}

// From here on the caller has to close the handle, and this object counts as closed.
std::intptr_t OutputFile::release() {
  return std::exchange(handle_, -1);
}

std::error_code OutputFile::write(std::string_view bytes) {
  return write_output(handle_, bytes);
}

std::error_code OutputFile::write_at(std::uint64_t offset, std::string_view bytes) {
  return write_output_at(handle_, offset, bytes);
}

std::error_code OutputFile::sync() {
  if (!is_open()) return system_error(EBADF);
  if (active_file_io().fsync(handle_) != 0) return system_error(errno);
  return {};
}

std::error_code OutputFile::close() {
  // The handle is given up before the close is tried, so even a failed close isn't repeated by the
  // destructor, and a second call returns no error.
  return close_output(std::exchange(handle_, -1));
}

std::error_code write_output(std::intptr_t handle, std::string_view bytes) {
  if (handle < 0) return system_error(EBADF);
  WriteOptions options;
  // Only the write is replaced; with no `keep_going` set, an interrupted write simply goes on.
  options.write = active_file_io().write;
  return write_all(handle, bytes, options);
}

// Loops until everything is written: if 100 bytes at offset 1000 are taken only up to 60, the next
// call writes the other 40 at 1060. After an error, the bytes written before it stay in the file.
std::error_code write_output_at(std::intptr_t handle, std::uint64_t offset,
                                std::string_view bytes) {
  if (handle < 0) return system_error(EBADF);
  const auto& pwrite = active_file_io().pwrite;
  while (!bytes.empty()) {
    const std::ptrdiff_t n =
        pwrite(handle, bytes.data(), bytes.size(), static_cast<std::int64_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_error(errno);
    // A write that takes nothing sets no errno, and trying again could loop for ever.
    if (n == 0) return system_error(EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

std::error_code close_output(std::intptr_t handle) {
  if (handle < 0) return {};
  // An interrupted close counts as done. Linux has already freed the descriptor by then, and a
  // second try could close one that another thread has just been given.
  if (active_file_io().close(handle) != 0 && errno != EINTR) {
    return system_error(errno);
  }
  return {};
}

}  // namespace zan::detail
