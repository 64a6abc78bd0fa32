// Writing a file that must not exist yet, whole or not at all.
#include "new_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "zan/runtime.h"

namespace zanplay {
namespace {

class Writer {
 public:
  Writer(std::string_view name, std::string_view purpose) : name_(name), purpose_(purpose) {}

  [[noreturn]] void fail(const std::string& step) const {
    throw zan::RuntimeError(name_ + ": cannot write " + purpose_ + ": " + step + ": " +
                            strerror(errno));
  }

  void write_all(int fd, std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t n = write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail("write");
      if (n == 0) {  // no progress and no error: it would never end
        errno = EIO;
        fail("write");
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::string purpose_;
};

// Removes the temporary file however the writing ends.
class TemporaryFile {
 public:
  explicit TemporaryFile(const Writer& writer) : writer_(writer) {
    fd_ = mkstemp(name_.data());
    if (fd_ < 0) writer_.fail("create a temporary file");
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    unlink(name_.c_str());
  }

  int fd() const { return fd_; }
  const char* name() const { return name_.c_str(); }
  void close_checked() {
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) writer_.fail("close");
  }

 private:
  const Writer& writer_;
  std::string name_ = "." + writer_.name() + ".new-XXXXXX";
  int fd_ = -1;
};

}  // namespace

bool create_new_file(std::string_view name, std::string_view bytes, std::string_view purpose) {
  const Writer writer(name, purpose);
  struct stat st {};
  if (lstat(writer.name().c_str(), &st) == 0) return false;
  if (errno != ENOENT) writer.fail("look for it");

  TemporaryFile temp(writer);
  // mkstemp makes it private; a data file is as readable as any file the player saves.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(temp.fd(), 0666 & ~mask) != 0) writer.fail("chmod");
  writer.write_all(temp.fd(), bytes);
  if (fsync(temp.fd()) != 0) writer.fail("fsync");
  temp.close_checked();
  // A link, not a rename: it never replaces a file that appeared meanwhile. A file system
  // without hard links (FAT, a browser's) gets the rename after one more look, which leaves
  // only the moment between the two open to another writer.
  if (link(temp.name(), writer.name().c_str()) != 0) {
    if (errno == EEXIST) return false;
    if (errno != EPERM && errno != EMLINK && errno != ENOTSUP && errno != ENOSYS) {
      writer.fail("link");
    }
    if (lstat(writer.name().c_str(), &st) == 0) return false;
    if (rename(temp.name(), writer.name().c_str()) != 0) writer.fail("rename");
  }
  // Best effort: the file is in place already, and a directory that cannot be synced leaves it
  // as safe as it gets.
  const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace zanplay
