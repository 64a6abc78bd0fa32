// The description of an xterm-256color terminal, fixed when the program is built: the string
// capabilities the console uses (as ncurses' terminfo entry has them), its flags and numbers,
// and the expansion of parameterised strings as tparm does it. For a console with no terminfo
// database to read, such as the one in a browser's xterm.js.
#pragma once

#include <string>

namespace zan::detail::xterm {

// The capability of that terminfo name, nullptr when the terminal has none (or the console never
// asks for it).
const char* string(const char* name);
bool flag(const char* name);
int number(const char* name);  // -1 when the terminal has none

// `capability` with its %-parameters filled in (%i, %p1-%p9, %d, %c, %{n}, %'c', arithmetic,
// comparisons and %? %t %e %;), as tparm gives it.
std::string expand(const std::string& capability, int p1 = 0, int p2 = 0);

}  // namespace zan::detail::xterm
