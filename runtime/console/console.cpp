// The console interface's anchor: its type information and its destructor, out of line once, in
// the console library every console is built on, so that a console links with the library alone.
#include "zan/console.h"

namespace zan {

Console::~Console() = default;

}  // namespace zan
