// A fresh directory of a test's own under GoogleTest's temporary directory, removed with all it
// holds when the test program ends (ctest runs each test in a program of its own).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zan::test {

namespace detail {

class MadeDirectories {
 public:
  MadeDirectories() = default;
  MadeDirectories(const MadeDirectories&) = delete;
  MadeDirectories& operator=(const MadeDirectories&) = delete;
  // Only in the process that made them: a forked child that ends leaves them to the test.
  ~MadeDirectories() {
    if (::getpid() != owner_) return;
    for (const std::string& dir : dirs_) {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  }
  void add(const std::string& dir) { dirs_.push_back(dir); }

 private:
  pid_t owner_ = ::getpid();
  std::vector<std::string> dirs_;
};

inline MadeDirectories& made_directories() {
  static MadeDirectories dirs;
  return dirs;
}

}  // namespace detail

// The new directory's path, its name starting with `name`. A failure to make one fails the test.
inline std::string make_temp_dir(std::string_view name) {
  std::string pattern = ::testing::TempDir();
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += std::string(name) + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a directory " << pattern;
    return pattern;
  }
  detail::made_directories().add(pattern);
  return pattern;
}

}  // namespace zan::test
