// The routines of zanlib.exe as zanplay calls them: by name, in any case, with the credit to
// those that take one.
#pragma once

#include <string>
#include <string_view>

#include "zan/zanlib.h"

namespace zanplay {

class Callable {
 public:
  // The library's routine of that name, found whatever its case. Throws zan::RuntimeError when
  // the library lacks it or it takes what zanplay cannot give.
  Callable(const zan::Library& library, std::string_view name);

  const std::string& name() const { return name_; }
  void call(float& credit) const;

 private:
  std::string name_;
  void (*with_credit_)(float&) = nullptr;
  void (*plain_)() = nullptr;
};

}  // namespace zanplay
