// The real system calls behind the replaceable table of the writes of whole files.
#include "file_io.h"

#include <stdio.h>
#include <unistd.h>

namespace zan::detail {

namespace {

FileIo system_io() {
  FileIo io;
  io.write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); };
  io.fsync = [](int fd) { return ::fsync(fd); };
  io.close = [](int fd) { return ::close(fd); };
  io.rename = [](int dir_fd, const char* from, const char* to) {
    return ::renameat(dir_fd, from, dir_fd, to);
  };
  io.link = [](int dir_fd, const char* from, const char* to) {
    return ::linkat(dir_fd, from, dir_fd, to, 0);
  };
  io.before_open = [](std::string_view /*name*/) {};
  return io;
}

}  // namespace

FileIo& active_file_io() {
  static FileIo io = system_io();
  return io;
}

void restore_file_io() {
  active_file_io() = system_io();
}

}  // namespace zan::detail
