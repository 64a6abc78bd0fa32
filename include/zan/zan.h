/* The C interface of libzanrt, for game programs in C and in any language that can call C
 * (Python's ctypes, ...): bind a routine library and call its routines, run a body inside the
 * program's terminal, the run-time services the routines use, and a headless console for tests.
 * C99; the same library and the same one run-time state per process as the C++ interface.
 *
 *   zan_library* lib = NULL;
 *   const zan_routine* bacc = NULL;
 *   float credit = 500;
 *   if (zan_bind_zanlib("mygame", 6, ZANLIB_BUILD_ID, strlen(ZANLIB_BUILD_ID), &lib) != ZAN_OK ||
 *       zan_find_routine(lib, "BACC", 4, ZAN_SIG_FLOAT, &bacc) != ZAN_OK) {
 *     fprintf(stderr, "mygame: %s\n", zan_last_error());
 *     return 1;
 *   }
 *   zan_call_float(bacc, &credit);   (inside zan_run_program's body: see below)
 *
 * Every call returns a status; a failure leaves its message in zan_last_error(). No C++
 * exception leaves the library through it. Texts are a pointer and a length in bytes, each byte
 * a code page 437 code (0-255), and need no terminating NUL; a null pointer is the empty text
 * when the length is 0. A text result goes into the caller's buffer (pointer, capacity) and its
 * whole length into *length; a result longer than the capacity fills the buffer with its start
 * and returns ZAN_TRUNCATED (what was read to make it, keys or a file's item, is read all the
 * same). */
#ifndef ZAN_ZAN_H
#define ZAN_ZAN_H

#include <stddef.h>
#include <stdint.h>

#include "zan/api.h"

#ifdef __cplusplus
#define ZAN_C_NOEXCEPT noexcept
extern "C" {
#else
#define ZAN_C_NOEXCEPT
#endif

/* The enums the calls take: in C++ of the fixed underlying type int, so that any int a caller
 * passes (from C, where any int is one) is a value of the type, which the call checks and
 * refuses out of range (ZAN_INVALID_ARGUMENT); in C as C has them. Either way an int. */
#ifdef __cplusplus
#define ZAN_ENUM_INT : int
#else
#define ZAN_ENUM_INT
#endif

typedef enum zan_status {
  ZAN_OK = 0,
  /* The result did not fit in the buffer: the buffer holds its start, *length its length. */
  ZAN_TRUNCATED = 1,
  /* Input has ended (the headless console's keys are all typed, the terminal hung up). */
  ZAN_INPUT_CLOSED = 2,
  /* The program cannot run: no terminal, or the routine library not found, damaged, of another
   * build, or without the routine asked for (or with it under another signature). */
  ZAN_CANNOT_RUN = 3,
  /* A service could not do its work ("KEYS.ZAN: file not found"), or the library failed. */
  ZAN_RUNTIME_ERROR = 4,
  /* zan_end_program was called: return this from the body of zan_run_program. */
  ZAN_PROGRAM_ENDED = 5,
  /* An argument the call cannot take: a null pointer where one is needed, a routine of
   * another signature, a number out of its range, a library handle released already. */
  ZAN_INVALID_ARGUMENT = 6,
  /* Ctrl-C (SIGINT) in zan_run_program: the terminal is given back and the caller's SIGINT
   * action put back; every call of the body from then on returns this, and so does
   * zan_run_program. */
  ZAN_INTERRUPTED = 7
} zan_status;

/* The message of the last call on this thread that failed, for people ("" before any). */
ZAN_API const char* zan_last_error(void) ZAN_C_NOEXCEPT;
/* The exit status a program ends with after a call returned `status`, as the C++ programs do:
 * 0 (ZAN_OK, ZAN_TRUNCATED, ZAN_PROGRAM_ENDED), 1 (ZAN_CANNOT_RUN, ZAN_INPUT_CLOSED), 130
 * (ZAN_INTERRUPTED: 128 + SIGINT), else 2. */
ZAN_API int zan_exit_status(zan_status status) ZAN_C_NOEXCEPT;
/* The version of this libzanrt (1.0: *major 1, *minor 0). */
ZAN_API zan_status zan_version(int* major, int* minor) ZAN_C_NOEXCEPT;

/* ---- Routine libraries ------------------------------------------------------------------ */

typedef struct zan_library zan_library;
typedef struct zan_routine zan_routine;

/* Binds zanlib.exe, the game's routine library, as zan_bind binds `file`; `build_id` is
 * ZANLIB_BUILD_ID from <zan/zanlib_build.h>, the build of its interface the program is made
 * for. `program` names the program in the messages. */
ZAN_API zan_status zan_bind_zanlib(const char* program, size_t program_length, const char* build_id,
                                   size_t build_id_length, zan_library** library) ZAN_C_NOEXCEPT;
/* Binds the routine library `file` (a file name such as "mylib.exe"), found as the C++ binding
 * finds it: with an installed libzanrt only in the zan/ directory beside it; in a build tree
 * beside the program, in the current directory, then along PATH. When it is in none of them
 * the bind asks nothing and reads nothing: ZAN_CANNOT_RUN, "no mylib.exe in DIRS" (the
 * directories it looked in). It must be the build `build_id` names (the build header's
 * MYLIB_BUILD_ID). ZAN_CANNOT_RUN names the path and the reason. */
ZAN_API zan_status zan_bind(const char* program, size_t program_length, const char* file,
                            size_t file_length, const char* build_id, size_t build_id_length,
                            zan_library** library) ZAN_C_NOEXCEPT;
/* A flag of zan_bind_with: when the file is in none of the places looked in, ask on standard
 * input (and say on standard error) which directory holds it, as zanplay and adieu do, until a
 * line names one that does or the input ends. Only a program that runs in a terminal asks. */
#define ZAN_BIND_ASK 1u
/* zan_bind with `flags`: 0, or ZAN_BIND_ASK; any other bit is ZAN_INVALID_ARGUMENT. */
ZAN_API zan_status zan_bind_with(const char* program, size_t program_length, const char* file,
                                 size_t file_length, const char* build_id, size_t build_id_length,
                                 unsigned flags, zan_library** library) ZAN_C_NOEXCEPT;
/* Loads and checks the routine library at `path`, without looking anywhere else or asking;
 * ZAN_RUNTIME_ERROR names the path and the reason. */
ZAN_API zan_status zan_load(const char* path, size_t path_length, const char* build_id,
                            size_t build_id_length, zan_library** library) ZAN_C_NOEXCEPT;
/* Frees the handle. The library itself stays loaded until the program ends, and so do the
 * routines found in it. As with free(3), a released handle must not be used again (a later
 * bind may make a handle at its address); one released already that no bind has made again is
 * refused (ZAN_INVALID_ARGUMENT), not freed twice. A null handle: nothing. */
ZAN_API zan_status zan_release(zan_library* library) ZAN_C_NOEXCEPT;

/* The signatures a routine may have, with the call that calls it. */
typedef enum zan_signature ZAN_ENUM_INT {
  ZAN_SIG_NONE = 0,        /* no arguments (KEYS, MIN): zan_call_none */
  ZAN_SIG_FLOAT = 1,       /* a float by pointer (BACC's credit): zan_call_float */
  ZAN_SIG_REGISTERS = 2,   /* an interrupt number and two register sets (INT86) */
  ZAN_SIG_REGISTERS_X = 3, /* the same with the extended sets (INT86X) */
  ZAN_SIG_ADDRESS = 4,     /* an address, a segment and an offset (PTR86) */
  ZAN_SIG_INT16 = 5        /* one 16-bit number by pointer (ABSOLUTE) */
} zan_signature;

/* The routine `name` of the library, checked to have `signature`; ZAN_CANNOT_RUN when the
 * library has none of that name, or has it with another signature. */
ZAN_API zan_status zan_find_routine(const zan_library* library, const char* name,
                                    size_t name_length, zan_signature signature,
                                    const zan_routine** routine) ZAN_C_NOEXCEPT;

/* Eight 16-bit words in the order the interrupt-call toolkit reads and writes them. */
typedef struct zan_registers {
  int16_t ax, bx, cx, dx, bp, si, di, flags;
} zan_registers;
/* The eight words, then the segment registers DS and ES. */
typedef struct zan_registers_x {
  int16_t ax, bx, cx, dx, bp, si, di, flags, ds, es;
} zan_registers_x;

/* Each call runs the routine on the program's run-time state (its screen, keys, files) and
 * returns its failure, if any, as a status; every argument is by pointer, read and written
 * back there. A routine of another signature than the call's is ZAN_INVALID_ARGUMENT. */
ZAN_API zan_status zan_call_none(const zan_routine* routine) ZAN_C_NOEXCEPT;
/* BACC: stakes are taken from *credit as they are accepted, winnings added: after any end of
 * the call, a failure included, *credit holds what the game left. */
ZAN_API zan_status zan_call_float(const zan_routine* routine, float* value) ZAN_C_NOEXCEPT;
ZAN_API zan_status zan_call_registers(const zan_routine* routine, int16_t* interrupt_number,
                                      zan_registers* in, zan_registers* out) ZAN_C_NOEXCEPT;
ZAN_API zan_status zan_call_registers_x(const zan_routine* routine, int16_t* interrupt_number,
                                        zan_registers_x* in, zan_registers_x* out) ZAN_C_NOEXCEPT;
ZAN_API zan_status zan_call_address(const zan_routine* routine, int32_t* address, int16_t* segment,
                                    int16_t* offset) ZAN_C_NOEXCEPT;
ZAN_API zan_status zan_call_int16(const zan_routine* routine, int16_t* value) ZAN_C_NOEXCEPT;

/* ---- The program's terminal ------------------------------------------------------------- */

typedef zan_status (*zan_body)(void* data);

/* Runs body(data) inside the terminal console, as the C++ run_program does: the terminal is
 * made (modes, signals) and given back on every end. When the body returns a failure (the
 * status of a call that failed in it, whose message zan_last_error holds) the terminal is given
 * back first, then "PROGRAM: MESSAGE" is said on standard error; the same when there is no
 * terminal at all (ZAN_CANNOT_RUN, and the body never runs). Returns the body's status, and
 * puts the status the program should end with in *exit_status (may be null). A Ctrl-C ends the
 * body, not the host: the terminal and the host's SIGINT action are given back, and the call
 * returns ZAN_INTERRUPTED (exit status 130), as do the body's calls from then on. */
ZAN_API zan_status zan_run_program(const char* program, size_t program_length, zan_body body,
                                   void* data, int* exit_status) ZAN_C_NOEXCEPT;
/* Whether zan_run_program would find a terminal (*available 1) or not (0). */
ZAN_API zan_status zan_terminal_available(int* available) ZAN_C_NOEXCEPT;

/* The consoles a program can pick, as the C++ zan::ConsoleFactory values of zan/console.h: what
 * makes the console zan_run_program_in runs its body in, each time it is run. */
typedef struct zan_console_factory zan_console_factory;
/* The terminal console, the one zan_run_program runs in. It lasts as long as the library: never
 * release it. */
ZAN_API const zan_console_factory* zan_terminal_console(void) ZAN_C_NOEXCEPT;
/* A headless console that types `keys` (each byte one key, as zan_headless_new types them), then
 * reports input closed; pauses are counted, not waited. Release it with zan_console_release. */
ZAN_API zan_status zan_headless_console(const char* keys, size_t length,
                                        zan_console_factory** console) ZAN_C_NOEXCEPT;
/* Frees a factory zan_headless_console made (null: nothing). */
ZAN_API zan_status zan_console_release(zan_console_factory* console) ZAN_C_NOEXCEPT;
/* zan_run_program inside the console `console` makes: the same ends, messages and statuses. */
ZAN_API zan_status zan_run_program_in(const zan_console_factory* console, const char* program,
                                      size_t program_length, zan_body body, void* data,
                                      int* exit_status) ZAN_C_NOEXCEPT;

/* A headless console in place of the current one, as the tests use: it types `keys` (each byte
 * one key: 13 Enter, 8 Backspace, 27 Esc, any other a character), then reports input closed;
 * pauses are counted, not waited. Seed the dealer with zan_seed_random for a game that plays
 * the same every time, and read the screen back with zan_screen_row. */
ZAN_API zan_status zan_headless_new(const char* keys, size_t length) ZAN_C_NOEXCEPT;

/* Row `row` (1-25) of the screen as its 80 codes (a cell the program never wrote as a blank). */
ZAN_API zan_status zan_screen_row(int row, char* buffer, size_t capacity,
                                  size_t* length) ZAN_C_NOEXCEPT;
/* Where the cursor is (row 1-25, column 1-80, or 81 just after column 80 was written). */
ZAN_API zan_status zan_cursor(int* row, int* col) ZAN_C_NOEXCEPT;

/* ---- The run-time services ---------------------------------------------------------------- */

typedef enum zan_line_end ZAN_ENUM_INT { ZAN_STAY = 0, ZAN_END_LINE = 1 } zan_line_end;

/* A number out of its range is ZAN_INVALID_ARGUMENT, and nothing is done (the C++ services,
 * which the routines call, take it to their range instead). Row 1-25, column 1-80. */
ZAN_API zan_status zan_move_cursor(int row, int col) ZAN_C_NOEXCEPT;
ZAN_API zan_status zan_show_cursor(int visible) ZAN_C_NOEXCEPT;
ZAN_API zan_status zan_clear_screen(void) ZAN_C_NOEXCEPT;
/* Colours 0-7. */
ZAN_API zan_status zan_set_colour(int fore, int back) ZAN_C_NOEXCEPT;
/* Rows 1-25, the top not below the bottom. */
ZAN_API zan_status zan_set_viewport(int top, int bottom) ZAN_C_NOEXCEPT;
ZAN_API zan_status zan_print_text(const char* text, size_t length, zan_line_end end) ZAN_C_NOEXCEPT;
ZAN_API zan_status zan_print_number(float value, zan_line_end end) ZAN_C_NOEXCEPT;
/* Waits for n keys (0 or more), no echo: Enter 13, Backspace 8, Esc 27, a key that types no
 * character 0. */
ZAN_API zan_status zan_read_keys(int n, char* buffer, size_t capacity,
                                 size_t* length) ZAN_C_NOEXCEPT;
/* A line typed at the cursor, echoed, without its Enter; at most 80 codes. */
ZAN_API zan_status zan_read_line(char* buffer, size_t capacity, size_t* length) ZAN_C_NOEXCEPT;
/* From now on function key `key` (1-10) types the text; an empty text types nothing. */
ZAN_API zan_status zan_define_key(int key, const char* text, size_t length) ZAN_C_NOEXCEPT;
ZAN_API zan_status zan_list_keys(void) ZAN_C_NOEXCEPT;

typedef enum zan_file_mode ZAN_ENUM_INT {
  ZAN_INPUT = 0,
  ZAN_OUTPUT = 1,
  ZAN_RECORD = 2
} zan_file_mode;

/* Record length: for ZAN_RECORD; 0 takes the default of 128. */
ZAN_API zan_status zan_open_file(int number, const char* name, size_t name_length,
                                 zan_file_mode mode, int record_length) ZAN_C_NOEXCEPT;
ZAN_API zan_status zan_read_item(int number, char* buffer, size_t capacity,
                                 size_t* length) ZAN_C_NOEXCEPT;
ZAN_API zan_status zan_write_line(int number, const char* text, size_t length) ZAN_C_NOEXCEPT;
ZAN_API zan_status zan_read_record(int number, int record, char* buffer, size_t capacity,
                                   size_t* length) ZAN_C_NOEXCEPT;
ZAN_API zan_status zan_close_file(int number) ZAN_C_NOEXCEPT;
/* END_PROGRAM: shows the screen and returns ZAN_PROGRAM_ENDED, for the body to return. */
ZAN_API zan_status zan_end_program(void) ZAN_C_NOEXCEPT;

ZAN_API zan_status zan_random(float* value) ZAN_C_NOEXCEPT;
/* The nearest 16-bit integer; halves to the even one, beyond the range its nearest end. */
ZAN_API zan_status zan_nearest_integer(float value, int16_t* result) ZAN_C_NOEXCEPT;
/* The decimal number the text begins with after leading blanks, else 0. */
ZAN_API zan_status zan_text_value(const char* text, size_t length, float* value) ZAN_C_NOEXCEPT;
/* The digits after a blank (zero or more) or a minus sign. */
ZAN_API zan_status zan_number_text(int value, char* buffer, size_t capacity,
                                   size_t* length) ZAN_C_NOEXCEPT;
/* The layout zan_print_number prints: " 500 ", "-3 ", " 1.234568E+07 ". */
ZAN_API zan_status zan_number_layout(float value, char* buffer, size_t capacity,
                                     size_t* length) ZAN_C_NOEXCEPT;

/* Shows the screen, then waits steps x the pause step, reading no key. */
ZAN_API zan_status zan_pause(float steps) ZAN_C_NOEXCEPT;
ZAN_API zan_status zan_set_pause_step_us(long long step_us) ZAN_C_NOEXCEPT;
ZAN_API zan_status zan_seed_random(uint64_t seed) ZAN_C_NOEXCEPT;
/* Shows the screen now. */
ZAN_API zan_status zan_present(void) ZAN_C_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ZAN_ZAN_H */
