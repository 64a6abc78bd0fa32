// A file written from its start as the program goes, for a console that keeps what passes (a
// recording of a game): created, or emptied where it is there already, or made only where nothing
// has its name, then written piece by piece (and rewritten in place where it was written). Every
// call goes through the platform's replaceable table of file calls, so a test's fault hook reaches
// it as it reaches every other write. Errors are std::error_code values of the system's category;
// the handle is the platform's own, held here as a plain number.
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
  // The same, but only where nothing, not even a broken link, has the name: what has it is left
  // as it is, and `error` is EEXIST.
  static OutputFile create_exclusive(const std::string& path, std::error_code& error);
  // The file open at `handle`, which another program opened and handed on: refused (EBADF),
  // and left open, unless it is a regular file open for writing (never a terminal or a pipe,
  // whose reader would take the lines for something else); from here on not inherited by
  // programs started from this one.
  static OutputFile adopt(std::intptr_t handle, std::error_code& error);

  OutputFile() = default;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Closes the file, if it is open, saying nothing of a failure (close() says it).
  ~OutputFile();

  bool is_open() const { return handle_ >= 0; }
  // The handle, as a number a program hands on to one it starts; -1 when not open.
  std::intptr_t handle() const { return handle_; }
  // Gives the handle up to the caller, who then writes through the calls below; -1 when not open.
  std::intptr_t release();
  // Appends all of `bytes`, going on after short and interrupted writes.
  std::error_code write(std::string_view bytes);
  // Writes all of `bytes` at `offset` from the file's start, leaving where appends go.
  std::error_code write_at(std::uint64_t offset, std::string_view bytes);
  // Syncs what was written to disk.
  std::error_code sync();
  // Closes the file; it is closed whatever the answer.
  std::error_code close();

 private:
  explicit OutputFile(std::intptr_t handle) : handle_(handle) {}

  std::intptr_t handle_ = -1;
};

// The calls of an output file on a handle its holder keeps as a number (OutputFile::release):
// the same table of file calls, the same errors.
std::error_code write_output(std::intptr_t handle, std::string_view bytes);
std::error_code write_output_at(std::intptr_t handle, std::uint64_t offset, std::string_view bytes);
std::error_code close_output(std::intptr_t handle);

}  // namespace zan::detail
