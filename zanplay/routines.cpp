// Finding a routine of zanlib.exe by name and calling it with what its signature asks for.
#include "routines.h"

#include <cctype>

#include "zan/runtime.h"

namespace zanplay {
namespace {

std::string upper_case(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace

// The name is put in upper case before the lookup, so "bacc" finds BACC; the error for a missing
// routine repeats it as typed.
Callable::Callable(const zan::Library& library, std::string_view name) : name_(upper_case(name)) {
  const auto signature = library.signature(name_);
  if (!signature) throw zan::RuntimeError(library.path() + " has no routine " + std::string(name));
  // The signature text picks the type the routine is fetched with. Each constructed object has one
  // of the two pointers set, because any other signature throws.
  if (*signature == zan::RoutineSignature<void(float&)>::text) {
    with_credit_ = library.routine<void(float&)>(name_);
  } else if (*signature == zan::RoutineSignature<void()>::text) {
    plain_ = library.routine<void()>(name_);
  } else {
    throw zan::RuntimeError("routine " + name_ + " is " + std::string(*signature) +
                            "; zanplay calls only routines without arguments or with the credit");
  }
}

// Relies on the constructor: without with_credit_, plain_ is set. The credit goes by reference, so
// a routine's change to it reaches the caller.
void Callable::call(float& credit) const {
  if (with_credit_ != nullptr) {
    with_credit_(credit);
  } else {
    plain_();
  }
}

}  // namespace zanplay
