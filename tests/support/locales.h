// Locales of other character sets than UTF-8, for tests of typed text: a machine often has only
// C and C.UTF-8 installed, so each is made with localedef in a directory of the test's own, to
// be found through LOCPATH.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace zan::test {

// The directory to give as LOCPATH; removed when the process ends.
class LocaleDir {
 public:
  LocaleDir() {
    char name[] = "/tmp/zan-locales-XXXXXX";
    if (::mkdtemp(name) == nullptr) return;
    path_ = name;
    std::ofstream(path_ + "/leaks.supp") << "leak:__argz_add_sep\n";
  }
  ~LocaleDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  LocaleDir(const LocaleDir&) = delete;
  LocaleDir& operator=(const LocaleDir&) = delete;

  const std::string& path() const { return path_; }

  // With LOCPATH set, glibc's newlocale keeps the list of directories it builds from it (a leak
  // of glibc's own, some bytes per call): a program started with LOCPATH under the sanitizers
  // is given these suppressions as LSAN_OPTIONS.
  std::string leak_suppressions() const { return "suppressions=" + path_ + "/leaks.supp"; }

  // Makes the locale `source`.`charmap` (en_US and ISO-8859-1 give en_US.ISO-8859-1) and
  // returns its name, or an empty text when localedef or its sources are missing.
  std::string make(const std::string& source, const std::string& charmap) const {
    if (path_.empty()) return "";
    const std::string name = source + "." + charmap;
    const std::string dir = path_ + "/" + name;
    struct stat st {};
    if (::stat((dir + "/LC_CTYPE").c_str(), &st) != 0) {
      const std::string command =
          "localedef -i " + source + " -f " + charmap + " " + dir + " >/dev/null 2>&1";
      [[maybe_unused]] const int status = std::system(command.c_str());
      if (::stat((dir + "/LC_CTYPE").c_str(), &st) != 0) return "";
    }
    return name;
  }

 private:
  std::string path_;
};

// An environment variable set (or, for nullptr, removed) for the life of the object, as it was
// afterwards: LOCPATH for the locales above, LANG and the like for the locale a test names.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name); old != nullptr) {
      old_ = old;
      had_ = true;
    }
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// LOCPATH set to `dir` for the life of the object.
class LocalePath : public ScopedEnv {
 public:
  explicit LocalePath(const std::string& dir) : ScopedEnv("LOCPATH", dir.c_str()) {}
};

// What `open` gives (a newlocale, a setlocale, anything that makes a locale found through
// LOCPATH), with the leak checker off while it runs: glibc keeps the list of directories it
// builds from LOCPATH, its leak and not ours.
template <class Open>
decltype(auto) opening_locale(Open&& open) {
#if defined(__SANITIZE_ADDRESS__)
  const __lsan::ScopedDisabler glibc_keeps_the_locale_path;
#endif
  return open();
}

inline const LocaleDir& locale_dir() {
  static const LocaleDir dir;
  return dir;
}

}  // namespace zan::test
