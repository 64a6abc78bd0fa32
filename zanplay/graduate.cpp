// Graduating: a passport number for a directory that has none, and the exec of adieu.
#include "graduate.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "new_file.h"
#include "zan/runtime.h"

namespace zanplay {
namespace {

constexpr const char* kPassportFile = "MARK.ZAN";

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
  const std::string passport = random_passport();
  try {
    if (!create_new_file(kPassportFile, passport, "the passport")) return std::nullopt;
  } catch (const NewFileError& e) {
    throw GraduateError(e.what());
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
