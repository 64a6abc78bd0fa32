// The description of an xterm-256color terminal, fixed when the program is built: the string
// capabilities the console uses (as ncurses' terminfo entry has them), its flags and numbers.
// For a console with no terminfo database to read, such as the one in a browser's xterm.js.
#pragma once

#include <string>

#include "capability.h"

namespace zan::detail::xterm {

// The capability of that terminfo name, nullptr when the terminal has none (or the console never
// asks for it).
const char* string(const char* name);
bool flag(const char* name);
int number(const char* name);  // -1 when the terminal has none

// The whole description as a value, for the output engine and the key decoder.
TerminalDescription description();

}  // namespace zan::detail::xterm
