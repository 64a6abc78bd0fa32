// A file written from its start as the program goes, for a console that keeps what passes (a
// recording of a game): created, or emptied where it is there already, then written piece by
// piece. Every call goes through the platform's replaceable table of file calls, so a test's
// fault hook reaches it as it reaches every other write. Errors are std::error_code values of
// the system's category; the handle is the platform's own, held here as a plain number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace zan::detail {

class OutputFile {
 public:
  // Opens `path` for writing from its start, not inherited by programs started from this one:
  // a new file (its permissions those the system gives new files), or one that is there emptied.
  // `error` says why not; the file is then not open.
  static OutputFile create_or_truncate(const std::string& path, std::error_code& error);

  OutputFile() = default;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Closes the file, if it is open, saying nothing of a failure (close() says it).
  ~OutputFile();

  bool is_open() const { return handle_ >= 0; }
  // Appends all of `bytes`, going on after short and interrupted writes.
  std::error_code write(std::string_view bytes);
  // Syncs what was written to disk.
  std::error_code sync();
  // Closes the file; it is closed whatever the answer.
  std::error_code close();

 private:
  explicit OutputFile(std::intptr_t handle) : handle_(handle) {}

  std::intptr_t handle_ = -1;
};

}  // namespace zan::detail
