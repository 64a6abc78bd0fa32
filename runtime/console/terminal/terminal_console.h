// The terminal console: what the rest of the run-time asks of it beyond the Console interface.
#pragma once

#include <memory>

#include "zan/console.h"

namespace zan::detail {

// The console on the program's terminal (the controlling one, else standard input when it is
// one). Throws NoTerminal when there is none, or its type cannot show a screen.
std::unique_ptr<Console> make_terminal_console();

}  // namespace zan::detail
