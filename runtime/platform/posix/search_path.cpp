// Names of files on POSIX systems: '/' between directories, PATH a list separated by ':', the
// home directory from HOME.
#include "search_path.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace zan::detail {

// Works on names purely as text, reading PATH and HOME anew at each call and never checking that a
// directory exists.
std::string path_in(const std::string& dir, const std::string& file) {
  if (!dir.empty() && dir.back() == '/') return dir + file;
  return dir + "/" + file;
}

bool is_absolute_path(const std::string& dir) {
  return !dir.empty() && dir.front() == '/';
}

std::vector<std::string> search_path_directories() {
  std::vector<std::string> dirs;
  const char* path_env = std::getenv("PATH");
  if (path_env == nullptr) return dirs;
  const std::string list = path_env;
  std::size_t start = 0;
  while (start <= list.size()) {
    // With no ':' left, npos becomes the list's size, so start then passes it and the loop ends.
    const auto end = std::min(list.find(':', start), list.size());
    if (end > start) dirs.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return dirs;
}

std::string expand_home(const std::string& dir) {
  // "~other/x" fails both tests and comes back unchanged.
  if (dir == "~" || dir.rfind("~/", 0) == 0) {
    // Dropping only the "~" keeps the slash: "~/games" with HOME "/home/u" gives "/home/u/games".
    if (const char* home = std::getenv("HOME")) return home + dir.substr(1);
  }
  return dir;
}

}  // namespace zan::detail
