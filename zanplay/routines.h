// The routines of zanlib.exe as zanplay calls them: by name, in any case, with the credit to
// those that take one.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "zan/zanlib.h"

namespace zanplay {

// A routine that the library lacks, or one that takes what zanplay cannot give.
class RoutineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Callable {
 public:
  // The library's routine of that name, found whatever its case. Throws RoutineError.
  Callable(const zan::Library& library, std::string_view name);

  const std::string& name() const { return name_; }
  void call(float& credit) const;

 private:
  std::string name_;
  void (*with_credit_)(float&) = nullptr;
  void (*plain_)() = nullptr;
};

}  // namespace zanplay
