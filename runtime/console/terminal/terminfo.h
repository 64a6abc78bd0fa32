// The one doorway to the terminfo database (libtinfo): the rest of the console asks it for
// capabilities by name, so that term.h and its macros stay in one file.
#pragma once

#include <string>
#include <vector>

namespace zan::detail {
struct TerminalDescription;
}

namespace zan::detail::terminfo {

// Loads the description of terminal type `type` (nullptr: $TERM) for the terminal on `fd`.
// A type of the xterm family that the database lacks gets the built-in xterm description
// instead (see guessed_type()). Throws NoTerminal when the type is otherwise unknown or the
// database is missing.
void load(const char* type, int fd);
// The type that the built-in xterm description stands in for, empty when the database had the
// one loaded.
const std::string& guessed_type();

// A string capability as the database has it, empty when the terminal has none.
std::string string(const char* name);
bool flag(const char* name);
// The strings of function keys 0-63 (kf0-kf63), indexed by their number, empty where the
// terminal has none.
std::vector<std::string> function_keys();
int number(const char* name);  // -1 when the terminal has none
// The loaded description as a value: every standard capability it has, and the extended ones
// the console reads.
TerminalDescription describe();

// `capability` with up to two parameters filled in, appended to `out` with its padding done as
// tputs does it. Nothing is appended for an empty capability.
void put(std::string& out, const std::string& capability);
void put(std::string& out, const std::string& capability, int p1);
void put(std::string& out, const std::string& capability, int p1, int p2);

}  // namespace zan::detail::terminfo
