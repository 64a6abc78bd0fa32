// Writing a program's data file that must not exist yet, whole or not at all, by the platform
// layer's writer (atomic_file.h, create_if_absent), for the programs: zanplay writes its starter
// KEYS.ZAN and its MARK.ZAN here, through the same table of system calls as every other file.
#include <string>
#include <string_view>

#include "atomic_file.h"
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

}  // namespace

bool create_new_file(std::string_view name, std::string_view bytes, std::string_view purpose) {
  try {
    detail::AtomicFile file(name, detail::AtomicFile::End::create_if_absent);
    if (file.taken()) return false;
    file.write(bytes);
    return file.commit();
  } catch (const detail::WriteError& e) {
    throw RuntimeError(std::string(name) + ": cannot write " + std::string(purpose) + ": " +
                       step_name(e.step()) + ": " + e.what());
  }
}

}  // namespace zan
