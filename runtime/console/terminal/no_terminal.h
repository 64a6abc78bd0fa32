// The terminal console's refusal to start: no terminal to run in, or a terminal of a type it
// cannot show a screen on. A program sees it as the CannotRun it is.
#pragma once

#include "zan/errors.h"

namespace zan::detail {

class NoTerminal : public CannotRun {
 public:
  using CannotRun::CannotRun;
};

}  // namespace zan::detail
