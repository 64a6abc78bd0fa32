// What the run-time's own modules need of each other; not part of the public interface.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "zan/console.h"
#include "zan/runtime.h"
#include "zan/zanlib.h"

namespace zan::detail {

// files.cpp: closes every open file without writing anything (a fresh state for tests).
void drop_all_files();

// random.cpp: RANDOM takes its 24 bits from `bits` instead of the generator; an empty function
// puts the generator back (for tests).
void set_random_source(std::function<std::uint32_t()> bits);

// keyboard.cpp: every function key back to typing nothing, nothing queued.
void reset_keyboard();
// keyboard.cpp: whether the key now asked of the console is for a line (READ_LINE) rather than
// for a one-key read; a paste is text for a line only.
bool line_being_read();
// keyboard.cpp: the text that function key `key` (1 to kFunctionKeys) types now.
const std::string& key_text(int key);

// narration.cpp: whether READ_LINE is reading a line, and what it has echoed of it so far, for
// the console to echo too (kept only while the narration is on).
void narrate_typing(bool reading, std::string_view line);
// narration.cpp: nothing said, nothing asked, the narration off (a fresh state for tests).
void reset_narration();

// program.cpp: the lines say_at_end has kept, dropped unsaid (a fresh state for tests).
void drop_lines_at_end();

// program.cpp: run_program, also handing out what ended the body, if anything did (a
// ProgramEnd included), or why no console could be made to run it in.
int run_program(std::string_view name, const ConsoleFactory& make_console,
                const std::function<int()>& body, std::exception_ptr& failure);

// bind.cpp: bind_library, which when the file is in none of the places it looks asks on
// standard input for the directory that holds it (`ask`), or else refuses at once (CannotRun
// "no FILE in DIRS", the directories it looked in), reading nothing.
Library bind_library(std::string_view program, std::string_view file,
                     std::string_view expected_build_id, bool ask);

// default_console.cpp: the console a program runs in when its caller picks none (the terminal
// console), for run_program(name, body).
std::unique_ptr<Console> make_default_console();
// default_console.cpp: the same console for a host that goes on after the program (the C
// interface's zan_run_program): a Ctrl-C gives the terminal and the caller's SIGINT action
// back, calls `interrupted` once and ends the body (a ProgramEnd of status 130), not the
// process.
std::unique_ptr<Console> make_host_console(std::function<void()> interrupted);

}  // namespace zan::detail
