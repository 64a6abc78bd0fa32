// Writing a file whole or not at all: the bytes go to a temporary file beside the target, are
// synced, and are put in the target's place in one step, so that the target is at every moment
// either as it was or the whole new file. A new file is made with no name at all where the file
// system allows (O_TMPFILE) and linked straight to its own. One writer with two ends: replacing the
// target (the numbered files' save), or creating it only where nothing has its name (zanplay's data
// files, which never replace one the player has).
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "fd.h"

namespace zan::detail {

// The step of a write that failed; each caller names the steps in its own messages.
enum class WriteStep {
  look,              // following the name to its file, or looking whether anything has it
  not_regular,       // the name ends at something that is not a regular file (no errno)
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
  WriteError(WriteStep step, int error) : step_(step), error_(error) {}
  WriteStep step() const { return step_; }
  // The errno of the step; 0 for not_regular.
  int error() const { return error_; }
  // The system's text for the errno.
  const char* what() const noexcept override;

 private:
  WriteStep step_;
  int error_;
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

  bool taken() const { return taken_; }

  // Appends to the new file, going on after short and interrupted writes. Throws WriteError.
  void write(std::string_view bytes);

  // Syncs the new file and puts it in place: true when it is there. False only with
  // create_if_absent, when something has the name (from the start, or since), which is left as it
  // is. Throws WriteError; after any failure but sync_directory the target is as it was.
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
  UniqueFd dir_fd_;
  UniqueFd fd_;
  UniqueFd lock_;  // holds the temporary file's lock until it is in place
  bool locks_work_ = false;
};

}  // namespace zan::detail
