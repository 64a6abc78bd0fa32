// The run-time services of the ZAN programs: screen, keyboard with function-key texts, numbered
// files, conversions, random numbers and pauses. One run-time state per running program, shared
// by the program and every library it loads, so a routine of zanlib.exe works on its caller's
// screen, keys, files and random sequence.
//
// Texts are byte strings of code page 437 codes (0-255); zan::from_utf8 turns source literals
// with box-drawing glyphs into such texts. What the services throw is in zan/errors.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "zan/api.h"
#include "zan/console.h"
#include "zan/errors.h"
#include "zan/narration.h"
#include "zan/screen.h"

namespace zan {

// ---- Screen and keyboard ----------------------------------------------------------------------

ZAN_API void MOVE_CURSOR(int row, int col);
ZAN_API void SHOW_CURSOR(bool visible);
ZAN_API void CLEAR_SCREEN();
ZAN_API void SET_COLOUR(int fore, int back);
ZAN_API void SET_VIEWPORT(int top, int bottom);
ZAN_API void PRINT_TEXT(std::string_view text, LineEnd end);
ZAN_API void PRINT_NUMBER(float value, LineEnd end);
// Waits for n keys and returns them, no echo: Enter as 13, Backspace as 8, Esc as 27, a key
// that types no character (an arrow, Tab, a function key without a text) as 0. A function key
// types its text into the input first.
ZAN_API std::string READ_KEYS(int n);
// Waits for the next key the player presses and returns it as pressed: a function key as
// itself, its text not typed; Enter, Backspace, Esc and a key that types no character as they
// are; a character of a paste as Pasted. For a program's own choices ("press a key", a menu),
// which the texts the player put on the function keys must not answer. A function key's text
// that READ_KEYS has begun to type stays in the input for READ_KEYS and READ_LINE.
ZAN_API Key read_pressed_key();
// Drops what is left of a function key's text that READ_KEYS or READ_LINE has begun to type,
// so that the next key read is the next one pressed. For a program's own choice that takes a
// key as pressed: nothing typed by a key pressed before the choice answers a question after it.
ZAN_API void drop_typed_text();
// Echoes typed characters at the cursor, Backspace edits, Enter ends (not returned). Typing
// stops at column 80 of the row: no wrap, no scroll. Codes 10 and 13 and keys that type no
// character type nothing. The cursor shows while the line is read, stays after the text, and
// is hidden again afterwards if it was hidden before.
ZAN_API std::string READ_LINE();
// From now on key Fn (1 to kFunctionKeys) types `text` into the input; an empty text types nothing.
ZAN_API void DEFINE_KEY(int key, std::string_view text);
// From the cursor's row r: key n's label in columns 1-4 of row r + 2(n - 1), its text from
// column 5 in at most 20 cells.
ZAN_API void LIST_KEYS();

// ---- Files ------------------------------------------------------------------------------------

enum class FileMode { Input, Output, Record };
inline constexpr int kDefaultRecordLength = 128;

ZAN_API void OPEN_FILE(int number, std::string_view name, FileMode mode,
                       int record_length = kDefaultRecordLength);
ZAN_API std::string READ_ITEM(int number);
ZAN_API void WRITE_LINE(int number, std::string_view text);
// Record n (from 1) of a record-mode file: the record's bytes, blanks where the file has none.
ZAN_API std::string READ_RECORD(int number, int record);
ZAN_API void CLOSE_FILE(int number);
[[noreturn]] ZAN_API void END_PROGRAM();
// OPEN_FILE for input, bounded: a file of more than `most_bytes` is refused before a byte of it
// is read ("NAME: too large (N bytes; at most MOST)"), and reading never goes more than one byte
// past the bound, whatever size the file claims ("NAME: too large (more than MOST bytes; ...)").
ZAN_API void open_bounded_input(int number, std::string_view name, std::uint64_t most_bytes);

// Whether the file `name` names now is another than this program last read or wrote under that
// name: another file in its place, another size or another modification time (to the
// nanosecond) than when it was last opened for input or replaced by an output file's CLOSE_FILE.
// False when it was never read here, or when nothing has the name now.
ZAN_API bool changed_since_read(std::string_view name);

// A program's own data file that must not exist yet (zanplay's starter KEYS.ZAN, its MARK.ZAN):
// when nothing is named `name` (not even a broken link), writes `bytes` to it and returns true;
// otherwise leaves what is there and returns false. The file appears whole or not at all, by
// the run-time's one writer of whole files, and never replaces a file that appeared meanwhile.
// Throws RuntimeError "NAME: cannot write PURPOSE: STEP: REASON"; and "NAME: not a regular file"
// where the name is a FIFO, a device or a socket, which the programs refuse to read.
ZAN_API bool create_new_file(std::string_view name, std::string_view bytes,
                             std::string_view purpose);

// ---- Numbers and texts ------------------------------------------------------------------------

ZAN_API float RANDOM();
ZAN_API float FLOOR(float value);
// Halves go to the even neighbour (2.5 gives 2, 3.5 gives 4); beyond the 16-bit range the
// nearest end of it.
ZAN_API std::int16_t NEAREST_INTEGER(float value);
// The decimal number the text begins with after leading blanks (sign, digits, point, digits),
// else 0. Never NaN or infinite: beyond the single-precision range, the largest finite value.
ZAN_API float TEXT_VALUE(std::string_view text);
ZAN_API std::string NUMBER_TEXT(int value);
ZAN_API std::string BLANKS(int n);
ZAN_API std::string REPEAT_CHAR(int n, int code);
ZAN_API std::string CHAR_OF_CODE(int code);
ZAN_API std::string LEFT_PART(std::string_view text, int n);
ZAN_API int TEXT_LENGTH(std::string_view text);
// The number layout of PRINT_NUMBER: a blank (zero, -0 included, or more) or a minus sign, the
// digits, one blank. A whole number of up to 7 digits is plain (" 500 ", "-3 "); any other value
// has 7 significant digits as printf's %.7G gives them, trailing zeros dropped, the leading zero
// kept and an exponent with 'E' from 10^7 up or below 10^-4 (" 2.7 ", " 0.5 ",
// " 1.234568E+07 ", " 1E-05 "). NaN is " NaN ", the infinities " Inf " and "-Inf ".
ZAN_API std::string number_layout(float value);

// ---- Pauses and the program's own settings ----------------------------------------------------

// Presents the screen, then waits steps x the pause step, reading no key.
ZAN_API void PAUSE(float steps);
// The default is 100, or what ZAN_PACE_US says (a measuring aid); 0 for no waiting at all.
ZAN_API void set_pause_step_us(long long step_us);
ZAN_API long long pause_step_us();
// Whether a run of window requests is shown as it goes, each request a frame paced by the pause
// step (the default), or without motion: the screen model still takes every request, and the
// next present shows where the run has got to, in one frame. Pauses keep their lengths.
ZAN_API void set_motion(bool on);
ZAN_API bool motion();
// Whether a hang-up inside the key editor leaves it as a choice outside 1 to 10 does, writing
// KEYS.ZAN once if a key was changed (a text still being typed is dropped), before the program
// ends as at any hang-up. Off by default: the hang-up ends the editor and nothing is written. A
// program sets it (zanplay's --save-on-hangup); nothing else changes at a hang-up.
ZAN_API void set_save_on_hangup(bool on);
ZAN_API bool save_on_hangup();
ZAN_API void seed_random(std::uint64_t seed);

// ---- The run-time state -----------------------------------------------------------------------

ZAN_API Screen& screen();
ZAN_API Console& console();
// Replaces the console (the terminal one is made by run_program). Returns the previous one.
ZAN_API std::unique_ptr<Console> use_console(std::unique_ptr<Console> console);
// Shows the screen now.
ZAN_API void present();

// Whether run_program would find a terminal to run in (the controlling terminal, or standard
// input when it is one), so that a program can leave its files alone when it cannot run.
ZAN_API bool terminal_available();

// Runs a program's body inside the console `make_console` makes (a ConsoleFactory of
// zan/console.h, such as zan::terminal_console), in place of the current one:
// on every end the console is finished (the terminal given back) and the one before put back.
// A failure ends the body as at run_main (below), its message said once the console is
// finished; no console made (the factory threw a RuntimeError or made none), the body does not
// run, the reason is said and the status is 1.
// Returns the status for main.
ZAN_API int run_program(std::string_view name, const ConsoleFactory& make_console,
                        const std::function<int()>& body);
// The same inside the terminal console.
ZAN_API int run_program(std::string_view name, const std::function<int()>& body);
// A line for the player once the program has ended: run_program says it as "NAME: TEXT" on
// stderr after the console is finished (after the terminal is given back), before any error.
ZAN_API void say_at_end(std::string_view text);

// The guard at a program's top, around all of main (the binding, the options, run_program):
// every failure that reaches it is said as "NAME: MESSAGE" on stderr and sets the status:
// CannotRun and InputClosed 1, any other RuntimeError (or exception) 2, END_PROGRAM its own.
// Returns the body's status otherwise.
ZAN_API int run_main(std::string_view name, const std::function<int()>& body);

}  // namespace zan
