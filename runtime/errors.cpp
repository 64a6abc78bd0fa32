// Out-of-line anchors of the run-time's exception classes, so their type information lives
// once, in libzanrt, for every program and library that throws or catches them.
#include "zan/errors.h"

namespace zan {

RuntimeError::~RuntimeError() = default;
InputClosed::~InputClosed() = default;
CannotRun::~CannotRun() = default;

}  // namespace zan
