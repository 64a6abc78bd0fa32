// Writing the starter KEYS.ZAN: ten lines of commands an adventurer types all the time, in the
// key file's layout (each text, then CR LF).
#include "starter_keys.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace zanplay {
namespace {

constexpr const char* kKeyFile = "KEYS.ZAN";

// The verbs end in a blank: the player types what to take, drop, examine or open.
constexpr std::string_view kStarterTexts[] = {
    "LOOK", "INVENTORY", "TAKE ", "DROP ", "EXAMINE ", "OPEN ", "NORTH", "SOUTH", "EAST", "WEST",
};

[[noreturn]] void fail(const std::string& what) {
  throw StarterKeysError(std::string(kKeyFile) + ": cannot write the starter keys: " + what + ": " +
                         strerror(errno));
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("write");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Removes the temporary file however the writing ends.
class TemporaryFile {
 public:
  TemporaryFile() {
    fd_ = mkstemp(name_.data());
    if (fd_ < 0) fail("create a temporary file");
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
    if (close(fd) != 0) fail("close");
  }

 private:
  std::string name_ = std::string(".") + kKeyFile + ".starter-XXXXXX";
  int fd_ = -1;
};

}  // namespace

bool write_starter_keys() {
  struct stat st {};
  if (lstat(kKeyFile, &st) == 0) return false;
  if (errno != ENOENT) fail("look for it");

  std::string bytes;
  for (std::string_view text : kStarterTexts) {
    bytes += text;
    bytes += "\r\n";
  }
  TemporaryFile temp;
  // mkstemp makes it private; a key file is as readable as any file the player saves.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(temp.fd(), 0666 & ~mask) != 0) fail("chmod");
  write_all(temp.fd(), bytes);
  if (fsync(temp.fd()) != 0) fail("fsync");
  temp.close_checked();
  // A link, not a rename: it never replaces a KEYS.ZAN that appeared meanwhile.
  if (link(temp.name(), kKeyFile) != 0) {
    if (errno == EEXIST) return false;
    fail("link");
  }
  const int dir = open(".", O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace zanplay
