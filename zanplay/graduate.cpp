// Graduating: a passport number for a directory that has none, written the way the starter keys
// are (a private temporary file, then a link that never replaces a file), and the exec of adieu.
#include "graduate.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "zan/runtime.h"

namespace zanplay {
namespace {

constexpr const char* kPassportFile = "MARK.ZAN";

[[noreturn]] void fail(const std::string& what) {
  throw GraduateError(std::string(kPassportFile) + ": cannot write the passport: " + what + ": " +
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

// 100000-999999 from the run-time's random sequence, so --seed repeats it.
std::string random_passport() {
  const double draw = std::floor(static_cast<double>(zan::RANDOM()) * 900000.0);
  return std::to_string(100000 + static_cast<int>(draw));
}

}  // namespace

std::optional<std::string> adieu_beside() {
  std::vector<char> buf(4096);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return std::nullopt;
  std::string path(buf.data(), static_cast<std::size_t>(n));
  path = path.substr(0, path.rfind('/') + 1) + "adieu";
  if (access(path.c_str(), X_OK) != 0) return std::nullopt;
  return path;
}

std::optional<std::string> write_passport() {
  struct stat st {};
  if (lstat(kPassportFile, &st) == 0) return std::nullopt;
  if (errno != ENOENT) fail("look for it");

  const std::string passport = random_passport();
  std::string temp = std::string(".") + kPassportFile + ".new-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) fail("create a temporary file");
  // Whatever happens below, the temporary name goes; the passport stays only under its link.
  struct Cleanup {
    const std::string& name;
    int fd;
    ~Cleanup() {
      if (fd >= 0) close(fd);
      unlink(name.c_str());
    }
  } cleanup{temp, fd};

  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) != 0) fail("chmod");
  write_all(fd, passport);
  if (fsync(fd) != 0) fail("fsync");
  cleanup.fd = -1;
  if (close(fd) != 0) fail("close");
  if (link(temp.c_str(), kPassportFile) != 0) {
    if (errno == EEXIST) return std::nullopt;
    fail("link");
  }
  const int dir = open(".", O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return passport;
}

void hand_over(const std::string& adieu) {
  std::string name = "adieu";
  char* const argv[] = {name.data(), nullptr};
  execv(adieu.c_str(), argv);
  throw GraduateError("cannot start " + adieu + ": " + strerror(errno));
}

}  // namespace zanplay
