// The temporary file beside the target, its lock, its sync and its way into place, shared by both
// ends of the writer; and the removal of the temporary files that killed writers left.
#include "atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "file_io.h"

namespace zan::detail {
namespace {

// As the kernel's own limit on following links.
constexpr int kMaxLinkHops = 40;
// A temporary file is named "." + target + "." + this mark + this many of these letters: only a
// name of that form is ever taken for one a killed writer left.
constexpr std::string_view kTemporaryMark = "zan-tmp-";
constexpr std::size_t kTemporaryNoise = 6;
// Names tried before giving up, each one taken already (EEXIST).
constexpr int kTemporaryAttempts = 100;
constexpr std::string_view kTemporaryLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

[[noreturn]] void fail(WriteStep step, int error = errno) {
  throw WriteError(step, system_error_code(error));
}

// What a file system without hard links says to link(): it gets the rename instead.
bool links_unsupported(int error) {
  return error == EPERM || error == EMLINK || error == ENOTSUP || error == ENOSYS;
}

}  // namespace

// The writer's state and steps, behind AtomicFile.
class AtomicFile::Writer {
 public:
  Writer(std::string_view path, End end);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  bool taken() const { return taken_; }
  void write(std::string_view bytes);
  bool commit();

 private:
  void find_target(std::string_view path);
  std::string real_target(std::string path) const;
  std::string read_link(const std::string& path) const;
  void create_unnamed();
  bool link_unnamed();
  void create_temporary();
  void keep_permissions();
  bool put_in_place();
  void remove_stale_temporaries();

  End end_;
  bool taken_ = false;
  std::string target_;     // the file's name within its directory
  std::string temporary_;  // empty once put in place (or never made, or unnamed)
  bool unnamed_ = false;   // made with no name (O_TMPFILE): fd_ alone keeps it
  UniqueHandle dir_fd_;
  UniqueHandle fd_;
  UniqueHandle lock_;  // holds the temporary file's lock until it is in place
  bool locks_work_ = false;
};

const char* WriteError::what() const noexcept {
  return std::strerror(error_.value());
}

AtomicFile::AtomicFile(std::string_view path, End end)
    : writer_(std::make_unique<Writer>(path, end)) {}

AtomicFile::~AtomicFile() = default;

bool AtomicFile::taken() const {
  return writer_->taken();
}

void AtomicFile::write(std::string_view bytes) {
  writer_->write(bytes);
}

bool AtomicFile::commit() {
  return writer_->commit();
}

AtomicFile::Writer::Writer(std::string_view path, End end) : end_(end) {
  find_target(path);
  if (taken_) return;
  if (end_ == End::create_if_absent) create_unnamed();
  if (!unnamed_) create_temporary();
}

AtomicFile::Writer::~Writer() {
  fd_.reset();
  if (!temporary_.empty()) ::unlinkat(dir_fd_.get(), temporary_.c_str(), 0);
}

void AtomicFile::Writer::write(std::string_view bytes) {
  if (taken_) return;
  WriteOptions options;
  options.write = active_file_io().write;
  options.keep_going = [] {
    check_interruption();
    return true;
  };
  if (const std::error_code error = write_all(fd_.get(), bytes, options)) {
    throw WriteError(WriteStep::write, error);
  }
}

bool AtomicFile::Writer::commit() {
  if (taken_) return false;
  keep_permissions();
  FileIo& io = active_file_io();
  if (io.fsync(fd_.get()) != 0) fail(WriteStep::sync);
  // An unnamed file lives only as long as a descriptor of it, so it is a second descriptor that is
  // closed before the link: a file system that reports a failed write-back at a close (NFS)
  // reports it there, before the file has a name.
  const int closed = io.close(unnamed_ ? ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0) : fd_.release());
  // After EINTR Linux has closed the descriptor, and the data is already synced.
  if (closed != 0 && errno != EINTR) fail(WriteStep::close);
  if (unnamed_ ? !link_unnamed() : !put_in_place()) return false;
  fd_.reset();
  temporary_.clear();
  lock_.reset();
  // Some file systems cannot sync a directory (EINVAL); there the new name is as safe as it
  // gets. A new file is in place already, so its directory is synced as best it can be.
  if (io.fsync(dir_fd_.get()) != 0 && errno != EINVAL && end_ == End::replace) {
    fail(WriteStep::sync_directory);
  }
  remove_stale_temporaries();
  return true;
}

// For create_if_absent, looks whether anything has the name at all; for replace, finds the file
// the name ends at. Then opens the directory the file is to be in.
void AtomicFile::Writer::find_target(std::string_view name) {
  std::string path(name);
  if (end_ == End::create_if_absent) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
      taken_ = true;
      return;
    }
    if (errno != ENOENT) fail(WriteStep::look);
  } else {
    path = real_target(std::move(path));
  }
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  target_ = slash == std::string::npos ? path : path.substr(slash + 1);
  if (target_.empty()) fail(WriteStep::look, EISDIR);
  dir_fd_ = UniqueHandle(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd_) fail(WriteStep::create_temporary);
}

// Follows a chain of symbolic links from `path` to the file they end at, which is the one
// replaced, so that the links stay links.
std::string AtomicFile::Writer::real_target(std::string path) const {
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      fail(WriteStep::look);
    }
    if (!S_ISLNK(st.st_mode)) {
      if (S_ISDIR(st.st_mode)) fail(WriteStep::look, EISDIR);
      if (!S_ISREG(st.st_mode)) fail(WriteStep::not_regular, 0);
      return path;
    }
    if (hops == kMaxLinkHops) fail(WriteStep::look, ELOOP);
    const std::string link = read_link(path);
    const std::size_t slash = path.rfind('/');
    if (link.starts_with('/') || slash == std::string::npos) {
      path = link;
    } else {
      path = path.substr(0, slash + 1) + link;
    }
  }
}

std::string AtomicFile::Writer::read_link(const std::string& path) const {
  std::vector<char> text(256);
  for (;;) {
    const ssize_t size = ::readlink(path.c_str(), text.data(), text.size());
    if (size < 0) fail(WriteStep::look);
    if (static_cast<std::size_t>(size) < text.size()) return std::string(text.data(), size);
    text.resize(text.size() * 2);
  }
}

// A new file with no name in the target's directory (O_TMPFILE), so that nothing of it is left
// anywhere when the writer is killed; where the file system makes none, a named temporary file
// instead.
void AtomicFile::Writer::create_unnamed() {
  fd_ = UniqueHandle(active_file_io().create_unnamed(dir_fd_.get()));
  if (!fd_) return;
  unnamed_ = true;
  locks_work_ = ::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0;
}

// Links the unnamed file straight to the target's name, which fails (false) where anything has
// the name by now.
bool AtomicFile::Writer::link_unnamed() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
  if (active_file_io().link(dir_fd_.get(), self.c_str(), target_.c_str()) == 0) return true;
  if (errno == EEXIST) return false;
  fail(WriteStep::link);
}

// A name such as ".KEYS.ZAN.zan-tmp-x7Qp2a", so that one left by a crash is known by its name
// alone (the file holds nothing but the bytes written). The file is
// locked until it is in place (through a second descriptor, since the first is closed before
// that), which tells a live writer's file from one a killed writer left.
void AtomicFile::Writer::create_temporary() {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::array<unsigned char, kTemporaryNoise> noise{};
    if (::getrandom(noise.data(), noise.size(), 0) != static_cast<ssize_t>(noise.size())) {
      for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<unsigned char>(::getpid() + attempt * 7 + i * 13);
      }
    }
    std::string candidate = "." + target_ + "." + std::string(kTemporaryMark);
    for (unsigned char n : noise) candidate += kTemporaryLetters[n % kTemporaryLetters.size()];
    fd_ = UniqueHandle(
        ::openat(dir_fd_.get(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd_) {
      temporary_ = candidate;
      if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
        lock_ = UniqueHandle(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
        locks_work_ = static_cast<bool>(lock_);
      }
      return;
    }
    if (errno == EINTR) check_interruption();
    if (errno != EEXIST && errno != EINTR) fail(WriteStep::create_temporary);
  }
  fail(WriteStep::create_temporary, EEXIST);
}

// The new file takes the old one's permission bits (and, where allowed, its owner); a new
// file gets what creat() would have given it.
void AtomicFile::Writer::keep_permissions() {
  struct stat old {};
  mode_t mode = 0;
  if (end_ == End::replace &&
      ::fstatat(dir_fd_.get(), target_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      // Only root may give a file away; anyone else keeps the file as their own.
      [[maybe_unused]] const int ignored = ::fchown(fd_.get(), old.st_uid, old.st_gid);
    }
    mode = old.st_mode & 0777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd_.get(), mode) != 0) fail(WriteStep::permissions);
}

// Replace: one rename over the target. Create: a link, not a rename, which never replaces a
// file that appeared meanwhile; a file system without hard links (FAT, a browser's) gets the
// rename after one more look, which leaves only the moment between the two open to another
// writer. False when something has the name.
bool AtomicFile::Writer::put_in_place() {
  FileIo& io = active_file_io();
  if (end_ == End::replace) {
    if (io.rename(dir_fd_.get(), temporary_.c_str(), target_.c_str()) != 0) {
      fail(WriteStep::rename);
    }
    return true;
  }
  if (io.link(dir_fd_.get(), temporary_.c_str(), target_.c_str()) == 0) {
    // In place under both names: the temporary one goes, while it is still locked.
    ::unlinkat(dir_fd_.get(), temporary_.c_str(), 0);
    return true;
  }
  if (errno == EEXIST) return false;
  if (!links_unsupported(errno)) fail(WriteStep::link);
  struct stat st {};
  if (::fstatat(dir_fd_.get(), target_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return false;
  if (io.rename(dir_fd_.get(), temporary_.c_str(), target_.c_str()) != 0) {
    fail(WriteStep::rename);
  }
  return true;
}

// Removes the temporary files of writers that were killed before they could remove their own:
// regular files with a temporary's name that no live writer holds locked. Anything else stays,
// however like one its name looks (".KEYS.ZAN.backup" is the player's). Best effort: a file that
// cannot be opened, locked or removed stays, and a file system without locks keeps them all.
// (Two programs writing the same file at the same moment could lose one write to this, between
// its create and its lock; that write then fails and leaves the target as it was.)
void AtomicFile::Writer::remove_stale_temporaries() {
  if (!locks_work_) return;
  const std::string prefix = "." + target_ + "." + std::string(kTemporaryMark);
  std::vector<std::string> stale;
  const int listed = ::openat(dir_fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* dir = ::fdopendir(listed);
  if (dir == nullptr) {
    ::close(listed);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.size() == prefix.size() + kTemporaryNoise && name.starts_with(prefix) &&
        name.substr(prefix.size()).find_first_not_of(kTemporaryLetters) == std::string::npos) {
      stale.emplace_back(name);
    }
  }
  ::closedir(dir);
  for (const std::string& name : stale) {
    UniqueHandle file(
        ::openat(dir_fd_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a write under way
    // Still the file looked at, not one put in its place meanwhile.
    struct stat now {};
    if (::fstatat(dir_fd_.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      continue;
    }
    ::unlinkat(dir_fd_.get(), name.c_str(), 0);
  }
}

}  // namespace zan::detail
