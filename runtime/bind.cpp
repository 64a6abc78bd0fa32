// Binding a program to a routine library (zanlib.exe): finding the library file, checking its
// bytes before any of it is loaded, loading that very file and checking that it is the build
// the program was made with.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fd.h"
#include "library_seal.h"
#include "zan/runtime.h"
#include "zan/zanlib.h"

namespace zan {
namespace {

// Room for a path as the kernel hands one out (PATH_MAX).
constexpr std::size_t kPathBytes = 4096;

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string join(const std::string& dir, const std::string& file) {
  if (!dir.empty() && dir.back() == '/') return dir + file;
  return dir + "/" + file;
}

std::string program_directory() {
  std::vector<char> buf(kPathBytes);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  return directory_of(std::string(buf.data(), static_cast<std::size_t>(n)));
}

std::string current_directory() {
  std::vector<char> buf(kPathBytes);
  if (::getcwd(buf.data(), buf.size()) == nullptr) return ".";
  return buf.data();
}

// The zan/N/ directory beside the libzanrt this process loaded (N its soname's number), when
// there is one: libzanrt is then an installed one, and its zanlib.exe is installed there.
std::optional<std::string> installed_library_directory() {
  Dl_info info{};
  const auto* here = reinterpret_cast<const void*>(&installed_library_directory);
  if (::dladdr(here, &info) == 0 || info.dli_fname == nullptr) return std::nullopt;
  std::vector<char> real(kPathBytes);
  if (::realpath(info.dli_fname, real.data()) == nullptr) return std::nullopt;
  const std::string dir = join(directory_of(real.data()), ZAN_LIBRARY_SUBDIR);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return dir;
}

// An installed libzanrt looks only in its zan/N/ directory: never in the current directory, a
// game's, nor along PATH, so no library put there is loaded in place of the installed one.
// Otherwise (a build tree) beside the program, then the current directory, then each directory
// of PATH as the shell takes them: a relative one from the current directory, an empty one (the
// current directory itself) already looked at.
std::vector<std::string> candidate_paths(const std::string& file) {
  if (const auto installed = installed_library_directory()) return {join(*installed, file)};
  std::vector<std::string> paths;
  if (auto dir = program_directory(); !dir.empty()) paths.push_back(join(dir, file));
  const std::string here = current_directory();
  paths.push_back(join(here, file));
  if (const char* path_env = std::getenv("PATH")) {
    std::string list = path_env;
    std::size_t start = 0;
    while (start <= list.size()) {
      const auto end = std::min(list.find(':', start), list.size());
      const std::string dir = list.substr(start, end - start);
      if (!dir.empty()) {
        paths.push_back(join(dir.front() == '/' ? dir : join(here, dir), file));
      }
      start = end + 1;
    }
  }
  return paths;
}

std::string expand_home(const std::string& dir) {
  if (dir == "~" || dir.rfind("~/", 0) == 0) {
    if (const char* home = std::getenv("HOME")) return home + dir.substr(1);
  }
  return dir;
}

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// Messages go straight to standard error, whole: no iostreams, whose start-up every program
// would pay for.
void tell(const std::string& text) {
  detail::write_all(STDERR_FILENO, text);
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
    const std::string dir = expand_home(trim(line));
    if (dir.empty()) continue;
    const std::string path = join(dir, file);
    if (is_regular_file(path)) return path;
    tell(std::string(program) + ": " + path + ": no such file\n");
  }
}

// This system's kind of ELF file: a routine library for another machine, word size or byte order
// is refused by its header, before the loader is given it.
#if defined(__x86_64__)
constexpr Elf64_Half kMachine = EM_X86_64;
constexpr const char* kMachineName = "x86-64";
#elif defined(__aarch64__)
constexpr Elf64_Half kMachine = EM_AARCH64;
constexpr const char* kMachineName = "AArch64";
#elif defined(__riscv) && __riscv_xlen == 64
constexpr Elf64_Half kMachine = EM_RISCV;
constexpr const char* kMachineName = "RISC-V";
#elif defined(__powerpc64__)
constexpr Elf64_Half kMachine = EM_PPC64;
constexpr const char* kMachineName = "POWER";
#elif defined(__s390x__)
constexpr Elf64_Half kMachine = EM_S390;
constexpr const char* kMachineName = "s390x";
#else
#error "the ELF machine of this system is not known to the binding"
#endif
constexpr unsigned char kByteOrder =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

template <class T>
std::optional<T> read_at(std::string_view bytes, std::uint64_t at) {
  if (at > bytes.size() || bytes.size() - at < sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// Why these bytes cannot be a shared object of this system that the loader can map whole, or
// nothing when they can. A file cut short inside a segment the loader maps does not fail to
// load: the loader faults (SIGBUS) when it touches the missing pages, so it is refused here.
std::optional<std::string> refusal_of_elf(std::string_view bytes) {
  if (bytes.size() < SELFMAG || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0)
    return "not a ZAN routine library (not an ELF file)";
  const auto header = read_at<Elf64_Ehdr>(bytes, 0);
  if (!header) return "damaged routine library (the file is cut short)";
  if (header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_ident[EI_DATA] != kByteOrder ||
      header->e_machine != kMachine || header->e_ident[EI_VERSION] != EV_CURRENT) {
    return std::string("not a routine library for this system (this one loads 64-bit ") +
           (kByteOrder == ELFDATA2LSB ? "little" : "big") + "-endian " + kMachineName + " code)";
  }
  if (header->e_type != ET_DYN) return "not a ZAN routine library (not a shared object)";
  if (header->e_phentsize != sizeof(Elf64_Phdr))
    return "damaged routine library (its program headers are not whole)";
  for (std::uint64_t i = 0; i < header->e_phnum; ++i) {
    const auto segment = read_at<Elf64_Phdr>(bytes, header->e_phoff + i * sizeof(Elf64_Phdr));
    if (!segment) return "damaged routine library (the file is cut short)";
    if (segment->p_type == PT_LOAD &&
        (segment->p_offset > bytes.size() || segment->p_filesz > bytes.size() - segment->p_offset))
      return "damaged routine library (the file is cut short)";
  }
  return std::nullopt;
}

}  // namespace

Library load_library(const std::string& path, std::string_view expected_build_id) {
  // Every refusal the bytes can show comes before anything of the file is loaded, and what is
  // then loaded is the very file that was read: its descriptor, through /proc/self/fd, not the
  // path again, which could meanwhile name another file (or, given without a slash, send the
  // loader searching its own directories).
  detail::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) throw RuntimeError(path + ": cannot be read: " + std::strerror(errno));
  std::string bytes = detail::read_file(file.get(), path);
  if (const auto why = refusal_of_elf(bytes)) throw RuntimeError(path + ": " + *why);
  const detail::SealReading seal = detail::seal_of(std::move(bytes));
  if (!seal.has_note)
    throw RuntimeError(path + ": not a ZAN routine library (it carries no checksum)");
  if (!seal.sealed())
    throw RuntimeError(path + ": damaged routine library (its checksum was never made)");
  if (!seal.intact())
    throw RuntimeError(path + ": damaged routine library (its bytes do not match its checksum)");

  // The loader knows a library by the name it was opened by, and hands out an object it holds
  // under that name again without opening anything. So the descriptor is kept open for as long
  // as the loader may hold what was loaded through it (a bound library: until the program ends),
  // and no other file comes to have its name meanwhile.
  const std::string checked = "/proc/self/fd/" + std::to_string(file.get());
  if (::access(checked.c_str(), R_OK) != 0) {
    throw RuntimeError(path + ": cannot be loaded: " + checked +
                       " is not there to load the checked file from (is /proc mounted?)");
  }
  void* handle = ::dlopen(checked.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    throw RuntimeError(path + ": cannot be loaded: " + (why ? why : "unknown reason"));
  }
  auto reject = [&](const std::string& why) {
    ::dlclose(handle);
    // A library the loader cannot unload (one with unique symbols, say) keeps its name.
    if (void* kept = ::dlopen(checked.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
      ::dlclose(kept);
      file.release();
    }
    throw RuntimeError(path + ": " + why);
  };
  ::dlerror();
  void* symbol = ::dlsym(handle, kTableSymbol);
  if (::dlerror() != nullptr || symbol == nullptr)
    reject("not a ZAN routine library (no routine table)");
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
  file.release();
  return Library(path, table);
}

Library bind_library(std::string_view program, std::string_view file_name,
                     std::string_view expected_build_id) {
  const std::string file(file_name);
  std::string found;
  for (const auto& path : candidate_paths(file)) {
    if (is_regular_file(path)) {
      found = path;
      break;
    }
  }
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
