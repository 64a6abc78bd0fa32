// Out-of-line anchors of the run-time's exception classes, so their type information lives
// once, in libzanrt, for every program and library that throws or catches them; and whether the
// end of input was a hang-up.
#include "zan/errors.h"

namespace zan {

RuntimeError::~RuntimeError() = default;
InputClosed::~InputClosed() = default;
CannotRun::~CannotRun() = default;

namespace {
bool g_hung_up = false;
}  // namespace

bool hung_up() {
  return g_hung_up;
}

void note_hang_up() {
  g_hung_up = true;
}

}  // namespace zan
