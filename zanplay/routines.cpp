// Finding a routine of zanlib.exe by name and calling it with what its signature asks for.
#include "routines.h"

#include <cctype>

namespace zanplay {
namespace {

std::string upper_case(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace

Callable::Callable(const zan::Library& library, std::string_view name) : name_(upper_case(name)) {
  if (!library.has(name_)) {
    throw RoutineError(library.path() + " has no routine " + std::string(name));
  }
  const std::string_view plain = zan::RoutineSignature<void()>::text;
  const std::string_view with_credit = zan::RoutineSignature<void(float&)>::text;
  const zan::RoutineTable& table = library.table();
  for (std::uint32_t i = 0; i < table.count; ++i) {
    if (name_ != table.routines[i].name) continue;
    const std::string_view signature = table.routines[i].signature;
    if (signature != plain && signature != with_credit) {
      throw RoutineError("routine " + name_ + " is " + std::string(signature) +
                         "; zanplay calls only routines without arguments or with the credit");
    }
    if (signature == with_credit) {
      with_credit_ = library.routine<void(float&)>(name_);
    } else {
      plain_ = library.routine<void()>(name_);
    }
    break;
  }
}

void Callable::call(float& credit) const {
  if (with_credit_ != nullptr) {
    with_credit_(credit);
  } else {
    plain_();
  }
}

}  // namespace zanplay
