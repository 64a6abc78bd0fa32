// A bound routine library: its routines looked up by name and checked against the signature the
// caller expects. Shared by every way a program binds one.
#include <string>

#include "zan/runtime.h"
#include "zan/zanlib.h"

namespace zan {

std::optional<std::string_view> Library::signature(std::string_view name) const {
  for (std::uint32_t i = 0; i < table_->count; ++i) {
    if (name == table_->routines[i].name) return table_->routines[i].signature;
  }
  return std::nullopt;
}

const void* Library::find(std::string_view name, std::string_view signature) const {
  for (std::uint32_t i = 0; i < table_->count; ++i) {
    const Routine& r = table_->routines[i];
    if (name != r.name) continue;
    if (signature != r.signature) {
      throw CannotRun(path_ + ": routine " + std::string(name) + " is " + r.signature + ", not " +
                      std::string(signature));
    }
    return r.entry;
  }
  throw CannotRun(path_ + ": no routine " + std::string(name));
}

}  // namespace zan
