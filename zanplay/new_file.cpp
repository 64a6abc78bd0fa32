// Writing a file that must not exist yet, whole or not at all, by the platform layer's writer.
#include "new_file.h"

#include <string>

#include "atomic_file.h"
#include "zan/runtime.h"

namespace zanplay {
namespace {

using zan::detail::WriteStep;

// Steps a user would not tell apart share a text: both syncs are said as "fsync", and a name held
// by something not a regular file as "look for it".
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
    zan::detail::AtomicFile file(name, zan::detail::AtomicFile::End::create_if_absent);
    // A name already in use ends here, before any byte is written. One that appears later is met
    // by commit(), whose result is therefore returned too.
    if (file.taken()) return false;
    file.write(bytes);
    return file.commit();
  } catch (const zan::detail::WriteError& e) {
    // For the starter keys a failed sync reads "KEYS.ZAN: cannot write the starter keys: fsync: "
    // and then the reason.
    throw zan::RuntimeError(std::string(name) + ": cannot write " + std::string(purpose) + ": " +
                            step_name(e.step()) + ": " + e.what());
  }
}

}  // namespace zanplay
