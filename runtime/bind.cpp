// Binding a program to a routine library (zanlib.exe): finding the library file, checking its
// bytes before any of it is loaded, loading that very file and checking that it is the build
// the program was made with.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_handle.h"
#include "file_io.h"
#include "internal.h"
#include "library_seal.h"
#include "loader.h"
#include "object_file.h"
#include "search_path.h"
#include "zan/runtime.h"
#include "zan/zanlib.h"

namespace zan {
namespace {

// The zan/N/ directory beside the libzanrt this process loaded (N its soname's number), when
// there is one: libzanrt is then an installed one, and its zanlib.exe is installed there.
std::optional<std::string> installed_library_directory() {
  const auto* here = reinterpret_cast<const void*>(&installed_library_directory);
  const auto libzanrt = detail::directory_of_object_holding(here);
  if (!libzanrt) return std::nullopt;
  const std::string dir = detail::path_in(*libzanrt, ZAN_LIBRARY_SUBDIR);
  if (!detail::is_directory(dir)) return std::nullopt;
  return dir;
}

// An installed libzanrt looks only in its zan/N/ directory: never in the current directory, a
// game's, nor along PATH, so no library put there is loaded in place of the installed one.
// Otherwise (a build tree) beside the program, then the current directory, then each directory
// of PATH as the shell takes them: a relative one from the current directory, an empty one (the
// current directory itself) already looked at.
std::vector<std::string> candidate_paths(const std::string& file) {
  if (const auto installed = installed_library_directory())
    return {detail::path_in(*installed, file)};
  std::vector<std::string> paths;
  if (auto dir = detail::program_directory(); !dir.empty())
    paths.push_back(detail::path_in(dir, file));
  const std::string here = detail::current_directory();
  paths.push_back(detail::path_in(here, file));
  for (const std::string& dir : detail::search_path_directories()) {
    paths.push_back(
        detail::path_in(detail::is_absolute_path(dir) ? dir : detail::path_in(here, dir), file));
  }
  return paths;
}

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// Messages go straight to standard error, whole and laid out in the 80 columns: no iostreams,
// whose start-up every program would pay for.
void tell(const std::string& text) {
  detail::write_all(detail::standard_error(), fit_message(text));
}

// One line of standard input without its line end; false at the end of input.
bool read_line(std::string& line) {
  line.clear();
  for (int c = std::getc(stdin); c != EOF; c = std::getc(stdin)) {
    if (c == '\n') return true;
    line += static_cast<char>(c);
  }
  return !line.empty();
}

// Asks on standard input for the directory that holds the library until it names one that
// does; nothing when input ends.
std::optional<std::string> ask_for_library(std::string_view program, const std::string& file) {
  const auto installed = installed_library_directory();
  // Each line within 80 columns; a directory, of any length, on a line of its own.
  tell(std::string(program) +
       (installed
            ? ": cannot find " + file + " in its directory:\n  " + *installed + "\n"
            : ": no " + file + " beside the program, in the current directory or on PATH.\n"));
  for (;;) {
    tell("Which directory holds " + file + "? ");
    std::string line;
    if (!read_line(line)) {
      tell("\n");
      return std::nullopt;
    }
    const std::string dir = detail::expand_home(trim(line));
    if (dir.empty()) continue;
    const std::string path = detail::path_in(dir, file);
    if (detail::is_regular_file(path)) return path;
    tell(std::string(program) + ": " + path + ": no such file\n");
  }
}

// The directories of `paths` (each a directory joined with `file`), once each, in their order:
// "/a, /b, /usr/bin".
std::string directories_of(const std::vector<std::string>& paths, const std::string& file) {
  std::vector<std::string> dirs;
  for (const auto& path : paths) {
    std::string dir = path.substr(0, path.size() - file.size());
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  }
  std::string list;
  for (const auto& dir : dirs) list += (list.empty() ? "" : ", ") + dir;
  return list;
}

}  // namespace

Library load_library(const std::string& path, std::string_view expected_build_id) {
  // Every refusal the bytes can show comes before anything of the file is loaded, and what is
  // then loaded is the very bytes that were checked: a sealed copy of them in memory (loader.h),
  // which neither a file written over in place nor one renamed over the path can change. Where
  // the system makes no such copy, the file that was read, through its descriptor, not the path
  // again, which could meanwhile name another file (or, given without a slash, send the loader
  // searching its own directories); a rewrite in place is not held off there.
  // What is not a regular file (a device that never ends, a FIFO whose open would wait for a
  // writer) is refused before anything waits on it or reads it.
  detail::OpenedToRead opened = detail::open_regular_to_read(path);
  if (opened.not_regular) throw RuntimeError(path + ": not a regular file");
  if (!opened.file) {
    throw RuntimeError(path + ": cannot be read: " + std::strerror(opened.error.value()));
  }
  detail::UniqueHandle file = std::move(opened.file);
  std::string bytes = detail::read_file(file.get(), path);
  if (const auto why = detail::refusal_of_shared_object(bytes)) {
    throw RuntimeError(path + ": " + *why);
  }
  const detail::SealReading seal = detail::seal_of(bytes);
  if (!seal.has_note)
    throw RuntimeError(path + ": not a ZAN routine library (it carries no checksum)");
  if (!seal.sealed())
    throw RuntimeError(path + ": damaged routine library (its checksum was never made)");
  if (!seal.intact())
    throw RuntimeError(path + ": damaged routine library (its bytes do not match its checksum)");

  // A refused library is unloaded again as `loaded` goes; a bound one stays until the program
  // ends.
  const auto slash = path.rfind('/');
  detail::UniqueHandle copy =
      detail::sealed_copy(bytes, slash == std::string::npos ? path : path.substr(slash + 1));
  bytes = std::string();
  detail::LoadedObject loaded(copy ? std::move(copy) : std::move(file));
  if (!loaded.loaded()) throw RuntimeError(path + ": cannot be loaded: " + loaded.refusal());
  auto reject = [&](const std::string& why) { throw RuntimeError(path + ": " + why); };
  const void* symbol = loaded.symbol(kTableSymbol);
  if (symbol == nullptr) reject("not a ZAN routine library (no routine table)");
  const auto* table = static_cast<const RoutineTable*>(symbol);
  if (table->magic != kTableMagic) reject("damaged routine library (its routine table is not one)");
  if (table->abi != kTableAbi) {
    reject("routine library of interface version " + std::to_string(table->abi) +
           "; this program needs version " + std::to_string(kTableAbi));
  }
  const std::string_view build = table->build_id != nullptr ? table->build_id : "";
  if (build != expected_build_id) {
    reject("another build of the routine library (build " + std::string(build) +
           "; this program was built with " + std::string(expected_build_id) + ")");
  }
  loaded.keep();
  return Library(path, table);
}

Library bind_library(std::string_view program, std::string_view file_name,
                     std::string_view expected_build_id) {
  return detail::bind_library(program, file_name, expected_build_id, true);
}

Library bind_library(std::string_view program, std::string_view file_name,
                     std::string_view expected_build_id, WhenMissing missing) {
  return detail::bind_library(program, file_name, expected_build_id, missing == WhenMissing::Ask);
}

Library detail::bind_library(std::string_view program, std::string_view file_name,
                             std::string_view expected_build_id, bool ask) {
  const std::string file(file_name);
  const std::vector<std::string> paths = candidate_paths(file);
  std::string found;
  for (const auto& path : paths) {
    if (detail::is_regular_file(path)) {
      found = path;
      break;
    }
  }
  if (found.empty() && !ask) throw CannotRun("no " + file + " in " + directories_of(paths, file));
  if (found.empty()) {
    auto answer = ask_for_library(program, file);
    if (!answer) throw CannotRun("no directory given; cannot run without " + file);
    found = *answer;
  }
  try {
    return load_library(found, expected_build_id);
  } catch (const RuntimeError& e) {
    throw CannotRun(e.what());
  }
}

}  // namespace zan
