// The numbered files: input read item by item, output saved whole at CLOSE_FILE (a temporary
// file renamed over the target, so a failed save leaves the old file as it was), and read-only
// fixed-length records.
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "atomic_file.h"
#include "file_handle.h"
#include "file_io.h"
#include "internal.h"
#include "zan/runtime.h"

namespace zan {

namespace {

constexpr int kMaxFileNumber = 255;
constexpr int kMaxRecordLength = 32767;

[[noreturn]] void fail(std::string_view name, std::string_view what, std::error_code error) {
  throw RuntimeError(std::string(name) + ": " + std::string(what) + ": " +
                     std::strerror(error.value()));
}

using detail::UniqueHandle;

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

// Opens an existing file for reading; none when it is missing. A directory, and anything else
// that is not a regular file (a FIFO, a device), is refused before anything waits on it.
detail::OpenedToRead open_for_reading(std::string_view name) {
  detail::OpenedToRead opened = detail::open_regular_to_read(std::string(name));
  if (opened.not_regular) throw RuntimeError(std::string(name) + ": not a regular file");
  if (!opened.file && opened.error != std::errc::no_such_file_or_directory) {
    fail(name, "cannot open", opened.error);
  }
  return opened;
}

// No bound on an input file's size.
constexpr std::uint64_t kUnbounded = UINT64_MAX;

[[noreturn]] void fail_too_large(std::string_view name, const std::string& size,
                                 std::uint64_t most_bytes) {
  throw RuntimeError(std::string(name) + ": too large (" + size + " bytes; at most " +
                     std::to_string(most_bytes) + ")");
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
  InputFile(std::string_view name, UniqueHandle fd, std::uint64_t most_bytes)
      : OpenFile(FileMode::Input),
        name_(name),
        fd_(std::move(fd)),
        most_bytes_(most_bytes),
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
  // The next chunk; within a bound, never more than one byte past it, which tells a file that
  // grew or claimed too little from one that ends there.
  bool fill() {
    std::size_t want = detail::kReadChunkBytes;
    if (most_bytes_ != kUnbounded && most_bytes_ + 1 - read_ < want) {
      want = static_cast<std::size_t>(most_bytes_ + 1 - read_);
    }
    std::size_t got = 0;
    if (const std::error_code error = detail::read_some(fd_.get(), chunk_.get(), want, got)) {
      fail(name_, "cannot read", error);
    }
    read_ += static_cast<std::uint64_t>(got);
    if (read_ > most_bytes_)
      fail_too_large(name_, "more than " + std::to_string(most_bytes_), most_bytes_);
    begin_ = 0;
    end_ = got;
    return got > 0;
  }

  std::string name_;
  UniqueHandle fd_;
  std::uint64_t most_bytes_ = kUnbounded;
  std::uint64_t read_ = 0;  // bytes read so far
  std::unique_ptr<char[]> chunk_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool after_cr_ = false;
};

class RecordFile : public OpenFile {
 public:
  // No descriptor for a missing file, which reads as blanks throughout.
  RecordFile(std::string_view name, UniqueHandle fd, int length)
      : OpenFile(FileMode::Record), name_(name), fd_(std::move(fd)), length_(length) {}

  std::string read(int record) const {
    std::string field(static_cast<std::size_t>(length_), ' ');
    if (!fd_) return field;
    const std::uint64_t start = static_cast<std::uint64_t>(record - 1) * length_;
    std::size_t done = 0;
    while (done < field.size()) {
      std::size_t got = 0;
      if (const std::error_code error = detail::read_at(fd_.get(), field.data() + done,
                                                        field.size() - done, start + done, got)) {
        fail(name_, "cannot read", error);
      }
      if (got == 0) break;
      done += got;
    }
    return field;
  }

 private:
  std::string name_;
  UniqueHandle fd_;
  int length_ = kDefaultRecordLength;
};

// What tells one state of a file from another: the file itself, its size and its modification
// time to the nanosecond.
struct Stamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_s = 0;
  std::int64_t modified_ns = 0;

  friend bool operator==(const Stamp&, const Stamp&) = default;
};

Stamp stamp_of(const detail::FileStatus& status) {
  Stamp stamp;
  stamp.device = status.device;
  stamp.inode = status.inode;
  stamp.size = status.size;
  stamp.modified_s = status.modified_s;
  stamp.modified_ns = status.modified_ns;
  return stamp;
}

std::optional<Stamp> stamp_now(std::string_view name) {
  detail::FileStatus status;
  if (detail::status_of(std::string(name), status)) return std::nullopt;
  return stamp_of(status);
}

// Each name's file as this program last opened it for input or replaced it
// (changed_since_read).
std::map<std::string, Stamp>& stamps() {
  static std::map<std::string, Stamp> known;
  return known;
}

// The message of a save that failed at `e`'s step, naming the file as the program named it.
[[noreturn]] void fail_save(std::string_view name, const detail::WriteError& e) {
  switch (e.step()) {
    case detail::WriteStep::not_regular:
      throw RuntimeError(std::string(name) + ": cannot write: not a regular file");
    case detail::WriteStep::sync_directory:
      fail(name, "written, but not synced to disk", e.code());
    default:
      fail(name, "cannot write", e.code());
  }
}

// Runs one step of a save, reporting the platform's failure as the file's own error.
template <typename Step>
decltype(auto) save_step(std::string_view name, Step&& step) {
  try {
    return step();
  } catch (const detail::WriteError& e) {
    fail_save(name, e);
  }
}

// Output goes to a temporary file beside the real target; CLOSE_FILE puts it in the target's
// place in one rename, so the target is at every moment either the old file or the new one
// (atomic_file.h).
class OutputFile : public OpenFile {
 public:
  explicit OutputFile(std::string_view name)
      : OpenFile(FileMode::Output), name_(name), file_(save_step(name, [name] {
          return std::make_unique<detail::AtomicFile>(name, detail::AtomicFile::End::replace);
        })) {}

  void write_line(std::string_view text) {
    pending_.append(text);
    pending_.append("\r\n");
    if (pending_.size() >= detail::kWriteChunkBytes) flush();
  }

  // Everything written goes to disk and replaces the target. On a throw the temporary file is
  // left for the destructor to remove.
  void commit() {
    flush();
    save_step(name_, [this] { return file_->commit(); });
    // The program's own save is no change by another.
    if (const std::optional<Stamp> now = stamp_now(name_)) stamps()[name_] = *now;
  }

 private:
  void flush() {
    save_step(name_, [this] { file_->write(pending_); });
    pending_.clear();
  }

  std::string name_;
  std::unique_ptr<detail::AtomicFile> file_;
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

namespace {

// A free number for `name`, whose name is checked; the step before any file is opened done.
std::unique_ptr<OpenFile>& slot_to_open(int number, std::string_view name, FileMode mode) {
  std::unique_ptr<OpenFile>& file = table().slot(number);
  if (file) throw RuntimeError(file_label(number) + " already open");
  check_bare_name(name);
  detail::active_file_io().before_open(name, mode == FileMode::Input);
  return file;
}

void open_input(std::unique_ptr<OpenFile>& file, std::string_view name, std::uint64_t most_bytes) {
  detail::OpenedToRead opened = open_for_reading(name);
  if (!opened.file) throw RuntimeError(std::string(name) + ": file not found");
  if (most_bytes != kUnbounded && opened.status.size > most_bytes) {
    fail_too_large(name, std::to_string(opened.status.size), most_bytes);
  }
  stamps()[std::string(name)] = stamp_of(opened.status);
  file = std::make_unique<InputFile>(name, std::move(opened.file), most_bytes);
}

}  // namespace

void open_bounded_input(int number, std::string_view name, std::uint64_t most_bytes) {
  open_input(slot_to_open(number, name, FileMode::Input), name, most_bytes);
}

void OPEN_FILE(int number, std::string_view name, FileMode mode, int record_length) {
  std::unique_ptr<OpenFile>& file = slot_to_open(number, name, mode);
  const std::string path(name);
  switch (mode) {
    case FileMode::Input:
      open_input(file, name, kUnbounded);
      return;
    case FileMode::Output:
      file = std::make_unique<OutputFile>(name);
      return;
    case FileMode::Record:
      if (record_length < 1 || record_length > kMaxRecordLength) {
        throw RuntimeError(path + ": record length " + std::to_string(record_length) +
                           " out of range (1-32767)");
      }
      file = std::make_unique<RecordFile>(name, open_for_reading(name).file, record_length);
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

bool changed_since_read(std::string_view name) {
  const auto known = stamps().find(std::string(name));
  if (known == stamps().end()) return false;
  const std::optional<Stamp> now = stamp_now(name);
  return now && *now != known->second;
}

void CLOSE_FILE(int number) {
  std::unique_ptr<OpenFile> file = std::move(table().slot(number));
  if (!file) throw RuntimeError(file_label(number) + " not open");
  if (file->mode() == FileMode::Output) static_cast<OutputFile&>(*file).commit();
}

namespace detail {

void drop_all_files() {
  table().clear();
  stamps().clear();
}

}  // namespace detail

}  // namespace zan
