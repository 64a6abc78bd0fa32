// The loader calls behind the binding, through /proc/self/fd, and the paths of what is loaded.
#include "loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "file_io.h"

namespace zan::detail {
namespace {

// Room for a path as the kernel hands one out (PATH_MAX).
constexpr std::size_t kPathBytes = 4096;

// "/opt/app/run" gives "/opt/app", "run" gives "." and "/run" gives "/", which would be an empty
// string if it were cut at the slash.
std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::string program_directory() {
  std::vector<char> buf(kPathBytes);
  // readlink writes no closing NUL, so its return value is the only measure of the path's length.
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  return directory_of(std::string(buf.data(), static_cast<std::size_t>(n)));
}

std::string current_directory() {
  std::vector<char> buf(kPathBytes);
  if (::getcwd(buf.data(), buf.size()) == nullptr) return ".";
  return buf.data();
}

// The name the loader recorded may be relative or a symbolic link. realpath resolves it, a
// relative one against the directory current now, so the answer is the directory of the real file.
std::optional<std::string> directory_of_object_holding(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return std::nullopt;
  std::vector<char> real(kPathBytes);
  if (::realpath(info.dli_fname, real.data()) == nullptr) return std::nullopt;
  return directory_of(real.data());
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The order is fixed: the bytes go in first, since the write seal would refuse them, and the seals
// go on before anyone gets the descriptor. Each failure returns an empty owner, and `copy` closes
// the unfinished file.
UniqueHandle sealed_copy(std::string_view bytes, const std::string& name) {
  constexpr unsigned kFlags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
  const auto& make = active_file_io().memfd_create;
  UniqueHandle copy(make ? make(name.c_str(), kFlags) : ::memfd_create(name.c_str(), kFlags));
  if (!copy) return copy;
  if (write_all(copy.get(), bytes)) return UniqueHandle();
  // Contents and size can't change after this, and F_SEAL_SEAL keeps the set of seals itself from
  // being altered.
  constexpr int kSeals = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL;
  if (::fcntl(copy.get(), F_ADD_SEALS, kSeals) != 0) return UniqueHandle();
  return copy;
}

// `name_` is made from `file_`, so `file_` must be declared before it in the class. A failure
// doesn't throw: it leaves the reason in `refusal_`.
LoadedObject::LoadedObject(UniqueHandle file)
    : file_(std::move(file)), name_("/proc/self/fd/" + std::to_string(file_.get())) {
  if (::access(name_.c_str(), R_OK) != 0) {
    refusal_ = name_ + " is not there to load the checked file from (is /proc mounted?)";
    return;
  }
  // RTLD_NOW makes a missing symbol fail here instead of at some later call, and RTLD_LOCAL keeps
  // the object's symbols out of the lookups of others.
  handle_ = ::dlopen(name_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = ::dlerror();
    refusal_ = why ? why : "unknown reason";
  }
}

LoadedObject::~LoadedObject() {
  // Nothing to unload, or meant to stay; `file_` still closes the descriptor if it holds one.
  if (handle_ == nullptr || kept_) return;
  ::dlclose(handle_);
  // An object the loader cannot unload (one with unique symbols, say) keeps its name.
  if (void* still = ::dlopen(name_.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    ::dlclose(still);
    // Leaves the descriptor open on purpose. If it were 7 and got closed, a later library could be
    // given 7 too, and the loader would take its /proc/self/fd/7 for the object still loaded. The
    // probe above took a reference of its own, hence the second dlclose.
    file_.release();
  }
}

// A symbol's address may itself be null, so dlerror decides: it is emptied before the lookup, and
// anything in it afterwards is this lookup's failure.
void* LoadedObject::symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  ::dlerror();
  void* address = ::dlsym(handle_, name);
  if (::dlerror() != nullptr) return nullptr;
  return address;
}

// The object stays loaded past this owner, and its descriptor stays open with it so that the
// number in its name isn't used again.
void LoadedObject::keep() {
  kept_ = true;
  file_.release();
}

}  // namespace zan::detail
