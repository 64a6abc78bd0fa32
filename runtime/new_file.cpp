// Writing a program's data file that must not exist yet, whole or not at all, by the platform
// layer's writer (atomic_file.h, create_if_absent), for the programs: zanplay writes its starter
// KEYS.ZAN and its MARK.ZAN here, through the same table of system calls as every other file.
#include <string>
#include <string_view>

#include "atomic_file.h"
#include "file_io.h"
#include "zan/runtime.h"

namespace zan {
namespace {

using detail::WriteStep;

const char* step_name(WriteStep step) {
  switch (step) {
    case WriteStep::look:
    case WriteStep::not_regular:
      return "look for it";
    case WriteStep::create_temporary:
      return "create a temporary file";
    case WriteStep::permissions:
      return "chmod";
    case WriteStep::write:
      return "write";
    case WriteStep::sync:
    case WriteStep::sync_directory:
      return "fsync";
    case WriteStep::close:
      return "close";
    case WriteStep::link:
      return "link";
    case WriteStep::rename:
      return "rename";
  }
  return "write";
}

// What has the name is read later (KEYS.ZAN by the title and the key editor, MARK.ZAN by adieu),
// where anything but a regular file or a directory is refused: so it is here, before the title or
// adieu starts. Looked at without opening it (a FIFO's open waits for a writer); a broken link
// is left for the reader to report.
void refuse_what_would_block(std::string_view name) {
  detail::FileStatus status;
  if (detail::status_of(std::string(name), status)) return;
  if (status.kind == detail::FileStatus::Kind::other) {
    throw RuntimeError(std::string(name) + ": not a regular file");
  }
}

}  // namespace

bool create_new_file(std::string_view name, std::string_view bytes, std::string_view purpose) {
  try {
    detail::AtomicFile file(name, detail::AtomicFile::End::create_if_absent);
    if (file.taken()) {
      refuse_what_would_block(name);
      return false;
    }
    file.write(bytes);
    return file.commit();
  } catch (const detail::WriteError& e) {
    throw RuntimeError(std::string(name) + ": cannot write " + std::string(purpose) + ": " +
                       step_name(e.step()) + ": " + e.what());
  }
}

}  // namespace zan
