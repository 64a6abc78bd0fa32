// The console of the browser build: the page's xterm.js terminal. What the page's own program
// asks of it beyond the Console interface.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "zan/console.h"

namespace zan::web {

// The console on the page's terminal, for run_program. `line_being_read` tells whether the key
// asked for is for a line being read: a paste goes to a line only, and is dropped by the page
// otherwise. `key_text(n)` is the text function key Fn types now: the page shows the ten on its
// key strip.
std::unique_ptr<Console> make_console(std::function<bool()> line_being_read,
                                      std::function<const std::string&(int)> key_text);

// The terminal shows nothing any more, as when the page opened: for a fresh start of the game.
void clear_terminal();
// The files of the current directory brought up to date with the browser's storage, which
// other tabs of the page may have changed; waits until they are (or the storage gave up).
void refresh_files();
// The program is about to read the file `name` as refresh_files left it.
void reading_file(std::string_view name);
// A line for the player outside the 80x25 screen (a notice, the final credit, an error).
void tell(std::string_view line);

}  // namespace zan::web
