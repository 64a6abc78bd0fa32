// The numbered files: input read item by item, output saved whole at CLOSE_FILE (a temporary
// file renamed over the target, so a failed save leaves the old file as it was), and read-only
// fixed-length records.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fd.h"
#include "file_io.h"
#include "internal.h"
#include "zan/runtime.h"

namespace zan {

namespace {

constexpr int kMaxFileNumber = 255;
constexpr int kMaxRecordLength = 32767;
// As the kernel's own limit on following links.
constexpr int kMaxLinkHops = 40;
// A temporary file is named "." + target + "." + this many of these letters.
constexpr std::size_t kTemporaryNoise = 6;
// Names tried before giving up, each one taken already (EEXIST).
constexpr int kTemporaryAttempts = 100;
constexpr std::string_view kTemporaryLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

[[noreturn]] void fail(std::string_view name, std::string_view what, int error) {
  throw RuntimeError(std::string(name) + ": " + std::string(what) + ": " + std::strerror(error));
}

using detail::UniqueFd;

std::string file_label(int number) {
  return "file #" + std::to_string(number);
}

const char* mode_name(FileMode mode) {
  switch (mode) {
    case FileMode::Input:
      return "input";
    case FileMode::Output:
      return "output";
    case FileMode::Record:
      return "record";
  }
  return "unknown";
}

// Opens an existing file for reading; none when it is missing. A directory is refused here,
// since open() accepts one for reading and only the first read would fail.
UniqueFd open_for_reading(std::string_view name) {
  const std::string path(name);
  int opened = -1;
  do {
    opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (opened < 0 && errno == EINTR);
  UniqueFd fd(opened);
  if (!fd) {
    if (errno == ENOENT) return fd;
    fail(name, "cannot open", errno);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) fail(name, "cannot open", EISDIR);
  return fd;
}

class OpenFile {
 public:
  explicit OpenFile(FileMode mode) : mode_(mode) {}
  virtual ~OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  FileMode mode() const { return mode_; }

 private:
  FileMode mode_ = FileMode::Input;
};

class InputFile : public OpenFile {
 public:
  InputFile(std::string_view name, UniqueFd fd)
      : OpenFile(FileMode::Input),
        name_(name),
        fd_(std::move(fd)),
        // Not zeroed: read() fills what is used, and a short file touches one page of it.
        chunk_(new char[detail::kReadChunkBytes]) {}

  // The next line without its line end. CR LF, LF and a lone CR each end a line; a last line
  // without a line end is still a line.
  std::string next_line() {
    std::string line;
    bool started = false;
    for (;;) {
      if (begin_ == end_ && !fill()) {
        if (!started) throw RuntimeError(name_ + ": input past end of file");
        return line;
      }
      if (after_cr_) {
        // The LF of a CR LF pair that ended the previous line.
        after_cr_ = false;
        if (chunk_[begin_] == '\n') {
          ++begin_;
          continue;
        }
      }
      started = true;
      std::size_t stop = begin_;
      while (stop < end_ && chunk_[stop] != '\r' && chunk_[stop] != '\n') ++stop;
      line.append(chunk_.get() + begin_, stop - begin_);
      begin_ = stop;
      if (stop < end_) {
        after_cr_ = chunk_[stop] == '\r';
        ++begin_;
        return line;
      }
    }
  }

 private:
  bool fill() {
    ssize_t got = 0;
    do {
      got = ::read(fd_.get(), chunk_.get(), detail::kReadChunkBytes);
    } while (got < 0 && errno == EINTR);
    if (got < 0) fail(name_, "cannot read", errno);
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
    return got > 0;
  }

  std::string name_;
  UniqueFd fd_;
  std::unique_ptr<char[]> chunk_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool after_cr_ = false;
};

class RecordFile : public OpenFile {
 public:
  // No descriptor for a missing file, which reads as blanks throughout.
  RecordFile(std::string_view name, UniqueFd fd, int length)
      : OpenFile(FileMode::Record), name_(name), fd_(std::move(fd)), length_(length) {}

  std::string read(int record) const {
    std::string field(static_cast<std::size_t>(length_), ' ');
    if (!fd_) return field;
    const off_t start = static_cast<off_t>(record - 1) * length_;
    std::size_t done = 0;
    while (done < field.size()) {
      const ssize_t got = ::pread(fd_.get(), field.data() + done, field.size() - done,
                                  start + static_cast<off_t>(done));
      if (got < 0) {
        if (errno == EINTR) continue;
        fail(name_, "cannot read", errno);
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return field;
  }

 private:
  std::string name_;
  UniqueFd fd_;
  int length_ = kDefaultRecordLength;
};

// Output goes to a temporary file beside the real target; CLOSE_FILE puts it in the target's
// place in one rename, so the target is at every moment either the old file or the new one.
class OutputFile : public OpenFile {
 public:
  explicit OutputFile(std::string_view name) : OpenFile(FileMode::Output), name_(name) {
    const std::string path = real_target();
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    target_ = slash == std::string::npos ? path : path.substr(slash + 1);
    if (target_.empty()) fail(name_, "cannot write", EISDIR);
    dir_fd_ = UniqueFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir_fd_) fail(name_, "cannot write", errno);
    create_temporary();
  }

  ~OutputFile() override {
    fd_.reset();
    if (!temporary_.empty()) ::unlinkat(dir_fd_.get(), temporary_.c_str(), 0);
  }

  void write_line(std::string_view text) {
    pending_.append(text);
    pending_.append("\r\n");
    if (pending_.size() >= detail::kWriteChunkBytes) flush();
  }

  // Everything written goes to disk and replaces the target. On a throw the temporary file is
  // left for the destructor to remove.
  void commit() {
    flush();
    keep_permissions();
    detail::FileIo& io = detail::active_file_io();
    if (io.fsync(fd_.get()) != 0) fail(name_, "cannot write", errno);
    const int closed = io.close(fd_.release());
    // After EINTR Linux has closed the descriptor, and the data is already synced.
    if (closed != 0 && errno != EINTR) fail(name_, "cannot write", errno);
    if (io.rename(dir_fd_.get(), temporary_.c_str(), target_.c_str()) != 0) {
      fail(name_, "cannot write", errno);
    }
    temporary_.clear();
    lock_.reset();
    // Some file systems cannot sync a directory (EINVAL); there the rename is as safe as it gets.
    if (io.fsync(dir_fd_.get()) != 0 && errno != EINVAL) {
      fail(name_, "written, but not synced to disk", errno);
    }
    remove_stale_temporaries();
  }

 private:
  // Follows a chain of symbolic links from the bare name to the file they end at, which is the
  // one replaced, so that the links stay links.
  std::string real_target() const {
    std::string path = name_;
    for (int hops = 0;; ++hops) {
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return path;
        fail(name_, "cannot write", errno);
      }
      if (!S_ISLNK(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) fail(name_, "cannot write", EISDIR);
        if (!S_ISREG(st.st_mode)) throw RuntimeError(name_ + ": cannot write: not a regular file");
        return path;
      }
      if (hops == kMaxLinkHops) fail(name_, "cannot write", ELOOP);
      const std::string link = read_link(path);
      const std::size_t slash = path.rfind('/');
      if (link.starts_with('/') || slash == std::string::npos) {
        path = link;
      } else {
        path = path.substr(0, slash + 1) + link;
      }
    }
  }

  std::string read_link(const std::string& path) const {
    std::vector<char> text(256);
    for (;;) {
      const ssize_t size = ::readlink(path.c_str(), text.data(), text.size());
      if (size < 0) fail(name_, "cannot write", errno);
      if (static_cast<std::size_t>(size) < text.size()) return std::string(text.data(), size);
      text.resize(text.size() * 2);
    }
  }

  // A name such as ".KEYS.ZAN.x7Qp2a", so that one left by a crash is recognisable. The file is
  // locked until it has been renamed (through a second descriptor, since the first is closed
  // before the rename), which tells a live save's file from one a killed save left.
  void create_temporary() {
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
      std::array<unsigned char, kTemporaryNoise> noise{};
      if (::getrandom(noise.data(), noise.size(), 0) != static_cast<ssize_t>(noise.size())) {
        for (std::size_t i = 0; i < noise.size(); ++i) {
          noise[i] = static_cast<unsigned char>(::getpid() + attempt * 7 + i * 13);
        }
      }
      std::string candidate = "." + target_ + ".";
      for (unsigned char n : noise) candidate += kTemporaryLetters[n % kTemporaryLetters.size()];
      fd_ = UniqueFd(::openat(dir_fd_.get(), candidate.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      if (fd_) {
        temporary_ = candidate;
        if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
          lock_ = UniqueFd(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
          locks_work_ = static_cast<bool>(lock_);
        }
        return;
      }
      if (errno != EEXIST && errno != EINTR) fail(name_, "cannot write", errno);
    }
    fail(name_, "cannot write", EEXIST);
  }

  // Removes the temporary files of saves that were killed before they could remove their own:
  // those that no live save holds locked. Best effort: a file that cannot be opened, locked or
  // removed stays, and a file system without locks keeps them all. (Two programs saving the
  // same file at the same moment could lose one save to this, between its create and its lock;
  // that save then fails and leaves the target as it was.)
  void remove_stale_temporaries() {
    if (!locks_work_) return;
    const std::string prefix = "." + target_ + ".";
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
      UniqueFd file(
          ::openat(dir_fd_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      struct stat st {};
      if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a save under way
      ::unlinkat(dir_fd_.get(), name.c_str(), 0);
    }
  }

  void flush() {
    detail::WriteOptions options;
    options.write = detail::active_file_io().write;
    if (const int error = detail::write_all(fd_.get(), pending_, options); error != 0) {
      fail(name_, "cannot write", error);
    }
    pending_.clear();
  }

  // The new file takes the old one's permission bits (and, where allowed, its owner); a new
  // file gets what creat() would have given it.
  void keep_permissions() {
    struct stat old {};
    mode_t mode = 0;
    if (::fstatat(dir_fd_.get(), target_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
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
    if (::fchmod(fd_.get(), mode) != 0) fail(name_, "cannot write", errno);
  }

  std::string name_;
  std::string target_;     // the real file's name within its directory
  std::string temporary_;  // empty once renamed (or never made)
  UniqueFd dir_fd_;
  UniqueFd fd_;
  UniqueFd lock_;  // holds the temporary file's lock until the rename
  bool locks_work_ = false;
  std::string pending_;
};

class FileTable {
 public:
  std::unique_ptr<OpenFile>& slot(int number) {
    if (number < 1 || number > kMaxFileNumber) {
      throw RuntimeError(file_label(number) + ": bad file number (1-255)");
    }
    return files_[static_cast<std::size_t>(number)];
  }

  template <typename File>
  File& use(int number, FileMode mode) {
    std::unique_ptr<OpenFile>& file = slot(number);
    if (!file) throw RuntimeError(file_label(number) + " not open");
    if (file->mode() != mode) {
      throw RuntimeError(file_label(number) + " open for " + mode_name(file->mode()) + ", not " +
                         mode_name(mode));
    }
    return static_cast<File&>(*file);
  }

  void clear() {
    for (auto& file : files_) file.reset();
  }

 private:
  std::array<std::unique_ptr<OpenFile>, kMaxFileNumber + 1> files_{};
};

// One table per process. Destroyed at exit, which removes the temporary of any output file the
// program never closed, leaving its target as it was.
FileTable& table() {
  static FileTable files;
  return files;
}

void check_bare_name(std::string_view name) {
  if (name.empty()) throw RuntimeError("\"\": not a bare file name");
  if (name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    throw RuntimeError(std::string(name) + ": not a bare file name");
  }
}

}  // namespace

void OPEN_FILE(int number, std::string_view name, FileMode mode, int record_length) {
  std::unique_ptr<OpenFile>& file = table().slot(number);
  if (file) throw RuntimeError(file_label(number) + " already open");
  check_bare_name(name);
  detail::active_file_io().before_open(name);
  const std::string path(name);
  switch (mode) {
    case FileMode::Input: {
      UniqueFd fd = open_for_reading(name);
      if (!fd) throw RuntimeError(path + ": file not found");
      file = std::make_unique<InputFile>(name, std::move(fd));
      return;
    }
    case FileMode::Output:
      file = std::make_unique<OutputFile>(name);
      return;
    case FileMode::Record:
      if (record_length < 1 || record_length > kMaxRecordLength) {
        throw RuntimeError(path + ": record length " + std::to_string(record_length) +
                           " out of range (1-32767)");
      }
      file = std::make_unique<RecordFile>(name, open_for_reading(name), record_length);
      return;
  }
  throw RuntimeError(path + ": unknown file mode");
}

std::string READ_ITEM(int number) {
  return table().use<InputFile>(number, FileMode::Input).next_line();
}

void WRITE_LINE(int number, std::string_view text) {
  OutputFile& file = table().use<OutputFile>(number, FileMode::Output);
  try {
    file.write_line(text);
  } catch (const RuntimeError&) {
    table().slot(number).reset();
    throw;
  }
}

std::string READ_RECORD(int number, int record) {
  const RecordFile& file = table().use<RecordFile>(number, FileMode::Record);
  if (record < 1) {
    throw RuntimeError(file_label(number) + ": bad record number " + std::to_string(record));
  }
  return file.read(record);
}

void CLOSE_FILE(int number) {
  std::unique_ptr<OpenFile> file = std::move(table().slot(number));
  if (!file) throw RuntimeError(file_label(number) + " not open");
  if (file->mode() == FileMode::Output) static_cast<OutputFile&>(*file).commit();
}

namespace detail {

void drop_all_files() {
  table().clear();
}

}  // namespace detail

}  // namespace zan
