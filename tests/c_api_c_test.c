/* The C interface from C itself: this file is compiled as C99 with -Wall -Wextra -Wpedantic
 * -Werror, so the header is too, and it binds the build's zanlib.exe and plays on the headless
 * console. Each check names itself when it fails; the run ends with the count of each. */
#define _POSIX_C_SOURCE 200809L /* chdir, mkdtemp, setenv */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "zan/version.h"
#include "zan/zan.h"
#include "zan/zanlib_build.h"

static int passed = 0;
static int failed = 0;

static void check(int ok, const char* what, int line) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    printf("line %d: failed: %s (last error: %s)\n", line, what, zan_last_error());
  }
}
#define CHECK(condition) check((condition) != 0, #condition, __LINE__)

static int contains(const char* text, const char* part) {
  return strstr(text, part) != NULL;
}

static zan_library* load_zanlib(void) {
  static const char path[] = ZAN_BIN_DIR "/zanlib.exe";
  zan_library* lib = NULL;
  CHECK(zan_load(path, sizeof path - 1, ZANLIB_BUILD_ID, strlen(ZANLIB_BUILD_ID), &lib) ==
        ZAN_OK);
  return lib;
}

static void version_is_the_builds(void) {
  int major = -1, minor = -1;
  CHECK(zan_version(&major, &minor) == ZAN_OK);
  CHECK(major == ZAN_VERSION_MAJOR && minor == ZAN_VERSION_MINOR);
  CHECK(zan_version(NULL, &minor) == ZAN_INVALID_ARGUMENT);
}

static void another_build_is_refused(void) {
  static const char path[] = ZAN_BIN_DIR "/zanlib.exe";
  zan_library* lib = NULL;
  CHECK(zan_load(path, sizeof path - 1, "0123", 4, &lib) == ZAN_RUNTIME_ERROR);
  CHECK(lib == NULL);
  CHECK(contains(zan_last_error(), "another build of the routine library"));
}

/* Each routine is found only under its own signature, and called only by its own call. */
static void routines_are_found_by_name_and_signature(void) {
  static const struct {
    const char* name;
    zan_signature signature;
    zan_status status;
    const char* said;
  } cases[] = {
      {"BACC", ZAN_SIG_FLOAT, ZAN_OK, ""},
      {"MIN", ZAN_SIG_NONE, ZAN_OK, ""},
      {"INT86X", ZAN_SIG_REGISTERS_X, ZAN_OK, ""},
      {"PTR86", ZAN_SIG_ADDRESS, ZAN_OK, ""},
      {"BACC", ZAN_SIG_NONE, ZAN_CANNOT_RUN, "routine BACC is void(float&), not void()"},
      {"INT86", ZAN_SIG_REGISTERS_X, ZAN_CANNOT_RUN, "routine INT86 is"},
      {"bacc", ZAN_SIG_FLOAT, ZAN_CANNOT_RUN, "no routine bacc"},
      {"BACC", (zan_signature)6, ZAN_INVALID_ARGUMENT, "no such signature"},
      {"BACC", (zan_signature)-1, ZAN_INVALID_ARGUMENT, "no such signature"},
  };
  zan_library* lib = load_zanlib();
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const zan_routine* routine = NULL;
    const zan_status status =
        zan_find_routine(lib, cases[i].name, strlen(cases[i].name), cases[i].signature, &routine);
    check(status == cases[i].status && (status == ZAN_OK) == (routine != NULL) &&
              (status == ZAN_OK || contains(zan_last_error(), cases[i].said)),
          cases[i].name, __LINE__);
  }
  {
    const zan_routine* bacc = NULL;
    float credit = 500;
    CHECK(zan_find_routine(lib, "BACC", 4, ZAN_SIG_FLOAT, &bacc) == ZAN_OK);
    CHECK(zan_call_none(bacc) == ZAN_INVALID_ARGUMENT);
    CHECK(zan_call_float(bacc, NULL) == ZAN_INVALID_ARGUMENT);
    CHECK(zan_call_float(NULL, &credit) == ZAN_INVALID_ARGUMENT);
  }
  zan_release(lib);
}

/* One stake of 50, no third card, no second game: the credit comes back by its pointer. */
static void one_stake_at_the_card_table(void) {
  static const char keys[] = "50\rnn";
  zan_library* lib = load_zanlib();
  const zan_routine* bacc = NULL;
  float credit = 500;
  char row[81] = {0};
  size_t length = 0;
  CHECK(zan_find_routine(lib, "BACC", 4, ZAN_SIG_FLOAT, &bacc) == ZAN_OK);
  CHECK(zan_seed_random(1989) == ZAN_OK);
  CHECK(zan_headless_new(keys, sizeof keys - 1) == ZAN_OK);
  CHECK(zan_call_float(bacc, &credit) == ZAN_OK);
  CHECK(credit == 450 || credit == 550);
  CHECK(zan_screen_row(22, row, sizeof row - 1, &length) == ZAN_OK);
  CHECK(length == 80);
  CHECK(contains(row, "The Banker takes his cards and waddles out."));

  /* The keys run out at the question for the third card: the stake is already taken. */
  credit = 500;
  CHECK(zan_headless_new("100\r", 4) == ZAN_OK);
  CHECK(zan_call_float(bacc, &credit) == ZAN_INPUT_CLOSED);
  CHECK(credit == 400);
  CHECK(strcmp(zan_last_error(), "input closed") == 0);
  zan_release(lib);
}

/* INT86 outside 0-255 issues nothing: the number becomes -1 and no register changes. */
static void int86_outside_the_interrupts(void) {
  zan_library* lib = load_zanlib();
  const zan_routine* int86 = NULL;
  int16_t number = 256;
  zan_registers in = {1, 2, 3, 4, 5, 6, 7, 8};
  zan_registers out = {0, 0, 0, 0, 0, 0, 0, 0};
  CHECK(zan_find_routine(lib, "INT86", 5, ZAN_SIG_REGISTERS, &int86) == ZAN_OK);
  CHECK(zan_call_registers(int86, &number, &in, &out) == ZAN_OK);
  CHECK(number == -1);
  CHECK(in.ax == 1 && in.dx == 4 && in.flags == 8);
  CHECK(out.ax == 0 && out.dx == 0 && out.flags == 0);
  zan_release(lib);
}

/* A text result fills the buffer with what fits and says its whole length. */
static void results_into_the_callers_buffer(void) {
  char text[16];
  size_t length = 0;
  memset(text, '#', sizeof text);
  CHECK(zan_number_text(12345, text, 3, &length) == ZAN_TRUNCATED);
  CHECK(length == 6 && memcmp(text, " 12", 3) == 0 && text[3] == '#');
  CHECK(zan_number_text(12345, text, 6, &length) == ZAN_OK);
  CHECK(length == 6 && memcmp(text, " 12345", 6) == 0);
  CHECK(zan_number_text(-7, NULL, 0, &length) == ZAN_TRUNCATED && length == 2);
  CHECK(zan_number_text(7, text, sizeof text, NULL) == ZAN_INVALID_ARGUMENT);
  CHECK(zan_number_text(7, NULL, 4, &length) == ZAN_INVALID_ARGUMENT);
}

/* A line typed on the headless console, echoed at the cursor; a line longer than the buffer
 * is still read whole. */
static void a_line_typed_and_the_screen_read_back(void) {
  static const char keys[] = "HI\rA LONG LINE\r";
  char line[8];
  char row[80];
  size_t length = 0;
  int cursor_row = 0, cursor_col = 0, row_after = 0, col_after = 0;
  CHECK(zan_headless_new(keys, sizeof keys - 1) == ZAN_OK);
  CHECK(zan_clear_screen() == ZAN_OK);
  CHECK(zan_move_cursor(3, 11) == ZAN_OK);
  CHECK(zan_print_text("\x03 NAME? ", 8, ZAN_STAY) == ZAN_OK);
  CHECK(zan_read_line(line, sizeof line, &length) == ZAN_OK);
  CHECK(length == 2 && memcmp(line, "HI", 2) == 0);
  CHECK(zan_screen_row(3, row, sizeof row, &length) == ZAN_OK);
  CHECK(length == 80 && memcmp(row + 10, "\x03 NAME? HI ", 11) == 0);
  CHECK(zan_read_line(line, sizeof line, &length) == ZAN_TRUNCATED);
  CHECK(length == 11 && memcmp(line, "A LONG L", 8) == 0);
  CHECK(zan_read_line(line, sizeof line, &length) == ZAN_INPUT_CLOSED);
  CHECK(zan_print_text(NULL, 3, ZAN_STAY) == ZAN_INVALID_ARGUMENT);
  /* Any int is passed for an enum from C: one outside it is refused, and nothing is printed. */
  CHECK(zan_cursor(&cursor_row, &cursor_col) == ZAN_OK);
  CHECK(zan_print_text("X", 1, (zan_line_end)77) == ZAN_INVALID_ARGUMENT);
  CHECK(zan_print_number(1, (zan_line_end)-1) == ZAN_INVALID_ARGUMENT);
  CHECK(zan_open_file(1, "A.ZAN", 5, (zan_file_mode)3, 0) == ZAN_INVALID_ARGUMENT);
  CHECK(zan_cursor(&row_after, &col_after) == ZAN_OK);
  CHECK(row_after == cursor_row && col_after == cursor_col);
  CHECK(zan_screen_row(26, row, sizeof row, &length) == ZAN_INVALID_ARGUMENT);
}

/* A number outside its range is refused by the call, which then does nothing: the cursor, the
 * colours and the viewport stay as they were, and no key is read. */
static void numbers_out_of_range_are_refused(void) {
  static const struct {
    int row, col;
  } cursor_cases[] = {{26, 81}, {0, 1}, {1, 0}, {25, 81}, {-1, 40}, {26, 1}};
  static const struct {
    int fore, back;
  } colour_cases[] = {{99, 99}, {8, 0}, {0, 8}, {-1, 0}, {0, -1}};
  static const struct {
    int top, bottom;
  } viewport_cases[] = {{20, 5}, {0, 25}, {1, 26}, {-3, 10}, {26, 26}};
  char row[80];
  char keys[4];
  size_t length = 99;
  size_t i;
  int r = 0, c = 0;
  CHECK(zan_headless_new("AB", 2) == ZAN_OK);
  CHECK(zan_clear_screen() == ZAN_OK);
  CHECK(zan_move_cursor(5, 7) == ZAN_OK);
  for (i = 0; i < sizeof cursor_cases / sizeof cursor_cases[0]; ++i) {
    check(zan_move_cursor(cursor_cases[i].row, cursor_cases[i].col) == ZAN_INVALID_ARGUMENT &&
              contains(zan_last_error(), "row 1-25 and column 1-80"),
          "zan_move_cursor out of range", __LINE__);
  }
  CHECK(zan_cursor(&r, &c) == ZAN_OK && r == 5 && c == 7);
  CHECK(zan_move_cursor(25, 80) == ZAN_OK && zan_cursor(&r, &c) == ZAN_OK && r == 25 && c == 80);

  for (i = 0; i < sizeof colour_cases / sizeof colour_cases[0]; ++i) {
    check(zan_set_colour(colour_cases[i].fore, colour_cases[i].back) == ZAN_INVALID_ARGUMENT &&
              contains(zan_last_error(), "colours 0-7"),
          "zan_set_colour out of range", __LINE__);
  }
  CHECK(zan_set_colour(7, 0) == ZAN_OK);

  /* The viewport of rows 3-4 stays: a line printed at its foot scrolls only those rows. */
  CHECK(zan_set_viewport(3, 4) == ZAN_OK);
  for (i = 0; i < sizeof viewport_cases / sizeof viewport_cases[0]; ++i) {
    check(zan_set_viewport(viewport_cases[i].top, viewport_cases[i].bottom) ==
                  ZAN_INVALID_ARGUMENT &&
              contains(zan_last_error(), "rows 1-25, the top not below the bottom"),
          "zan_set_viewport out of range", __LINE__);
  }
  CHECK(zan_move_cursor(4, 1) == ZAN_OK);
  CHECK(zan_print_text("FOOT", 4, ZAN_END_LINE) == ZAN_OK);
  CHECK(zan_screen_row(3, row, sizeof row, &length) == ZAN_OK && memcmp(row, "FOOT", 4) == 0);
  CHECK(zan_set_viewport(1, 25) == ZAN_OK);

  CHECK(zan_read_keys(-1, keys, sizeof keys, &length) == ZAN_INVALID_ARGUMENT);
  CHECK(contains(zan_last_error(), "no fewer than 0 keys"));
  CHECK(zan_read_keys(0, keys, sizeof keys, &length) == ZAN_OK && length == 0);
  CHECK(zan_read_keys(2, keys, sizeof keys, &length) == ZAN_OK && length == 2 &&
        memcmp(keys, "AB", 2) == 0);
}

/* A handle released is not used again; a second release, or a look-up in a released library,
 * is refused rather than freeing it twice. */
static void a_released_library_is_refused(void) {
  zan_library* lib = load_zanlib();
  const zan_routine* bacc = NULL;
  CHECK(zan_release(lib) == ZAN_OK);
  CHECK(zan_release(lib) == ZAN_INVALID_ARGUMENT);
  CHECK(contains(zan_last_error(), "released already"));
  CHECK(zan_find_routine(lib, "BACC", 4, ZAN_SIG_FLOAT, &bacc) == ZAN_INVALID_ARGUMENT);
  CHECK(bacc == NULL);
  CHECK(zan_release(NULL) == ZAN_OK);
}

/* The body of a program: a line read, kept in `data` (81 bytes) with its end. */
static zan_status read_a_line(void* data) {
  char* line = data;
  size_t length = 0;
  const zan_status status = zan_read_line(line, 80, &length);
  line[status == ZAN_OK ? length : 0] = '\0';
  return status;
}

/* A program's whole body on scripted keys, in the headless console the program picks: each run
 * types the keys from the start; past them input is closed, which ends the program with 1. */
static void a_body_runs_in_the_console_it_picks(void) {
  zan_console_factory* headless = NULL;
  char line[81] = "";
  int status = -1;
  CHECK(zan_headless_console("LOOK\r", 5, &headless) == ZAN_OK);
  CHECK(zan_run_program_in(headless, "mygame", 6, read_a_line, line, &status) == ZAN_OK);
  CHECK(status == 0);
  CHECK(strcmp(line, "LOOK") == 0);
  CHECK(zan_run_program_in(headless, "mygame", 6, read_a_line, line, &status) == ZAN_OK);
  CHECK(strcmp(line, "LOOK") == 0);
  CHECK(zan_console_release(headless) == ZAN_OK);

  CHECK(zan_headless_console("LO", 2, &headless) == ZAN_OK);
  CHECK(zan_run_program_in(headless, "mygame", 6, read_a_line, line, &status) ==
        ZAN_INPUT_CLOSED);
  CHECK(status == 1);
  CHECK(zan_console_release(headless) == ZAN_OK);

  CHECK(zan_run_program_in(NULL, "mygame", 6, read_a_line, line, &status) ==
        ZAN_INVALID_ARGUMENT);
  CHECK(zan_headless_console(NULL, 2, &headless) == ZAN_INVALID_ARGUMENT);
  CHECK(zan_headless_console("LO", 2, NULL) == ZAN_INVALID_ARGUMENT);
  CHECK(zan_console_release(NULL) == ZAN_OK);
  CHECK(zan_terminal_console() != NULL);
  CHECK(zan_terminal_console() == zan_terminal_console());
}

/* From a directory without zanlib.exe, PATH naming none: a bind asks for the directory only with
 * ZAN_BIND_ASK; without it the bind refuses at once, naming where it looked, and reads nothing. */
static void a_bind_asks_only_when_asked_to(void) {
  static const char zanlib[] = "zanlib.exe";
  char here[] = "/tmp/zan_c_bind_XXXXXX";
  char answers[64];
  char* old_path = getenv("PATH") != NULL ? strdup(getenv("PATH")) : NULL;
  char* old_dir = getcwd(NULL, 0);
  zan_library* lib = NULL;
  FILE* in = NULL;
  CHECK(mkdtemp(here) != NULL && chdir(here) == 0 && setenv("PATH", "/nowhere", 1) == 0);
  snprintf(answers, sizeof answers, "%s/in", here);
  in = fopen(answers, "w");
  CHECK(in != NULL && fprintf(in, "/nowhere\n%s\n", ZAN_BIN_DIR) > 0 && fclose(in) == 0);
  CHECK(freopen(answers, "r", stdin) != NULL);

  CHECK(zan_bind_with("c_test", 6, zanlib, 10, ZANLIB_BUILD_ID, strlen(ZANLIB_BUILD_ID), 0,
                      &lib) == ZAN_CANNOT_RUN);
  CHECK(lib == NULL);
  CHECK(strncmp(zan_last_error(), "no zanlib.exe in ", 17) == 0);
  CHECK(contains(zan_last_error(), here) && contains(zan_last_error(), ", /nowhere"));
  CHECK(zan_bind_zanlib("c_test", 6, ZANLIB_BUILD_ID, strlen(ZANLIB_BUILD_ID), &lib) ==
        ZAN_CANNOT_RUN);
  CHECK(zan_bind("c_test", 6, zanlib, 10, ZANLIB_BUILD_ID, strlen(ZANLIB_BUILD_ID), &lib) ==
        ZAN_CANNOT_RUN);
  CHECK(zan_bind_with("c_test", 6, zanlib, 10, ZANLIB_BUILD_ID, strlen(ZANLIB_BUILD_ID), 2,
                      &lib) == ZAN_INVALID_ARGUMENT);
  CHECK(ftell(stdin) == 0); /* none of them read a byte */

  /* Asked, it reads lines until one names a directory that holds the file. */
  CHECK(zan_bind_with("c_test", 6, zanlib, 10, ZANLIB_BUILD_ID, strlen(ZANLIB_BUILD_ID),
                      ZAN_BIND_ASK, &lib) == ZAN_OK);
  CHECK(lib != NULL);
  CHECK(zan_release(lib) == ZAN_OK);
  /* Asked again with the input at its end: refused. */
  CHECK(zan_bind_with("c_test", 6, zanlib, 10, ZANLIB_BUILD_ID, strlen(ZANLIB_BUILD_ID),
                      ZAN_BIND_ASK, &lib) == ZAN_CANNOT_RUN);

  CHECK(freopen("/dev/null", "r", stdin) != NULL);
  remove(answers);
  CHECK(old_dir != NULL && chdir(old_dir) == 0 && rmdir(here) == 0);
  if (old_path != NULL) setenv("PATH", old_path, 1);
  free(old_path);
  free(old_dir);
}

struct table {
  const zan_routine* bacc;
  float credit;
  int farewell_shown;
};

/* Whether a row of the screen holds `text`. */
static int screen_shows(const char* text) {
  int row;
  for (row = 1; row <= 25; ++row) {
    char codes[81] = {0};
    size_t length = 0;
    if (zan_screen_row(row, codes, 80, &length) == ZAN_OK && contains(codes, text)) return 1;
  }
  return 0;
}

/* A program's whole body: the Banker's game, then what the screen shows at its end. */
static zan_status sit_at_the_table(void* data) {
  struct table* table = data;
  const zan_status status = zan_call_float(table->bacc, &table->credit);
  table->farewell_shown = screen_shows("The Banker takes his cards and waddles out.");
  return status;
}

/* A program's whole body run headless on scripted keys, as zan_run_program runs it in the
 * terminal, and the screen read back inside the body and after it; without keys enough the
 * body ends with input closed, the stake taken, and status 1. */
static void a_program_runs_whole_on_scripted_keys(void) {
  static const char keys[] = "50\rnn";
  zan_library* lib = load_zanlib();
  zan_console_factory* headless = NULL;
  struct table table = {NULL, 500, 0};
  int status = -1;
  CHECK(zan_find_routine(lib, "BACC", 4, ZAN_SIG_FLOAT, &table.bacc) == ZAN_OK);
  CHECK(zan_seed_random(1989) == ZAN_OK);
  CHECK(zan_headless_console(keys, sizeof keys - 1, &headless) == ZAN_OK);
  CHECK(zan_run_program_in(headless, "mygame", 6, sit_at_the_table, &table, &status) == ZAN_OK);
  CHECK(status == 0);
  CHECK(table.credit == 450 || table.credit == 550);
  CHECK(table.farewell_shown);
  CHECK(screen_shows("'Thank you for playing,' says the Banker."));
  CHECK(zan_console_release(headless) == ZAN_OK);

  table.credit = 500;
  CHECK(zan_headless_console("100\r", 4, &headless) == ZAN_OK);
  CHECK(zan_run_program_in(headless, "mygame", 6, sit_at_the_table, &table, &status) ==
        ZAN_INPUT_CLOSED);
  CHECK(status == 1);
  CHECK(table.credit == 400);
  CHECK(zan_console_release(headless) == ZAN_OK);
  zan_release(lib);
}

int main(void) {
  version_is_the_builds();
  another_build_is_refused();
  routines_are_found_by_name_and_signature();
  one_stake_at_the_card_table();
  int86_outside_the_interrupts();
  results_into_the_callers_buffer();
  a_line_typed_and_the_screen_read_back();
  numbers_out_of_range_are_refused();
  a_released_library_is_refused();
  a_body_runs_in_the_console_it_picks();
  a_bind_asks_only_when_asked_to();
  a_program_runs_whole_on_scripted_keys();
  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
