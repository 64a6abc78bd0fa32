// A file written from its start, on a POSIX descriptor, through the table of file_io.h.
#include "output_file.h"

#include <fcntl.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "fd.h"
#include "file_io.h"

namespace zan::detail {

namespace {

std::error_code system_error(int error) {
  return {error, std::system_category()};
}

}  // namespace

OutputFile OutputFile::create_or_truncate(const std::string& path, std::error_code& error) {
  error.clear();
  const int fd = active_file_io().create_or_truncate(path.c_str());
  if (fd < 0) {
    error = system_error(errno != 0 ? errno : EIO);
    return OutputFile();
  }
  return OutputFile(fd);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    static_cast<void>(close());
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

OutputFile::~OutputFile() {
  static_cast<void>(close());
}

std::error_code OutputFile::write(std::string_view bytes) {
  if (!is_open()) return system_error(EBADF);
  WriteOptions options;
  options.write = active_file_io().write;
  const int error = write_all(static_cast<int>(handle_), bytes, options);
  return error != 0 ? system_error(error) : std::error_code();
}

std::error_code OutputFile::sync() {
  if (!is_open()) return system_error(EBADF);
  if (active_file_io().fsync(static_cast<int>(handle_)) != 0) return system_error(errno);
  return {};
}

std::error_code OutputFile::close() {
  if (!is_open()) return {};
  const int fd = static_cast<int>(std::exchange(handle_, -1));
  if (active_file_io().close(fd) != 0 && errno != EINTR) return system_error(errno);
  return {};
}

}  // namespace zan::detail
