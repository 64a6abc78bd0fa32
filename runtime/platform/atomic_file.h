// Writing a file whole or not at all: the bytes go to a temporary file beside the target, are
// synced, and are put in the target's place in one step, so that the target is at every moment
// either as it was or the whole new file. A new file is made with no name at all where the file
// system allows (O_TMPFILE) and linked straight to its own. One writer with two ends: replacing the
// target (the numbered files' save), or creating it only where nothing has its name (zanplay's data
// files, which never replace one the player has).
#pragma once

#include <exception>
#include <memory>
#include <string_view>
#include <system_error>

namespace zan::detail {

// The step of a write that failed; each caller names the steps in its own messages.
enum class WriteStep {
  look,              // following the name to its file, or looking whether anything has it
  not_regular,       // the name ends at something that is not a regular file (no error)
  create_temporary,  // opening the directory, or making the temporary file in it
  permissions,       // giving the new file its permission bits
  write,
  sync,            // syncing the new file
  close,           // closing it
  link,            // create_if_absent: linking the new file into place
  rename,          // renaming it into place
  sync_directory,  // replace: the new file is in place, but its directory was not synced
};

class WriteError : public std::exception {
 public:
  WriteError(WriteStep step, std::error_code error) : step_(step), error_(error) {}
  WriteStep step() const { return step_; }
  // The error of the step; none for not_regular.
  const std::error_code& code() const { return error_; }
  // Its number in the system's category (an errno value on POSIX); 0 for not_regular.
  int error() const { return error_.value(); }
  // The system's text for the error.
  const char* what() const noexcept override;

 private:
  WriteStep step_;
  std::error_code error_;
};

class AtomicFile {
 public:
  enum class End {
    // The new file takes the place of the file the name ends at, following its symbolic links
    // (so that the links stay links), with the old file's permission bits (and owner, where
    // allowed).
    replace,
    // The new file is put in place only where nothing, not even a broken link, has the name:
    // neither when the writer starts nor at the moment it is put in place.
    create_if_absent,
  };

  // Starts the temporary file. With create_if_absent, something that has the name already
  // makes nothing: taken() says so, and commit() does nothing. Throws WriteError.
  AtomicFile(std::string_view path, End end);
  // Removes the temporary file unless commit() put it in place.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool taken() const;

  // Appends to the new file, going on after short and interrupted writes. Throws WriteError.
  void write(std::string_view bytes);

  // Syncs the new file and puts it in place: true when it is there. False only with
  // create_if_absent, when something has the name (from the start, or since), which is left as it
  // is. Throws WriteError; after any failure but sync_directory the target is as it was.
  bool commit();

 private:
  // The system's side of the writer: the target's directory, the new file and its lock.
  class Writer;
  std::unique_ptr<Writer> writer_;
};

}  // namespace zan::detail
