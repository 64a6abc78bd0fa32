// Out-of-line anchors of the run-time's exception and console classes, so their type
// information lives once, in libzanrt, for every program and library that throws or catches.
#include "zan/console.h"
#include "zan/runtime.h"

namespace zan {

RuntimeError::~RuntimeError() = default;
InputClosed::~InputClosed() = default;
CannotRun::~CannotRun() = default;
Console::~Console() = default;

}  // namespace zan
