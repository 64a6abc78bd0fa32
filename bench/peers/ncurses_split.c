/* The peer of adieu's opening split: an ncursesw program drawing 24 lines by itself, then the
 * same 12 steps (rows 1-12 up one, rows 13-24 down one, each request refreshed on its own).
 *   ncurses_split region    wsetscrreg and wscrl on stdscr
 *   ncurses_split windows   two scrolling subwindows of 12 rows
 * idlok is on, so ncurses may use the terminal's scroll region and line insertion. It waits for
 * a byte on standard input after the drawing and after the split, so that the bench can count
 * the split's bytes alone. */
#include <locale.h>
#include <ncurses.h>
#include <string.h>
#include <unistd.h>

enum { kSteps = 12, kHalf = 12 };

static void wait_for_byte(void) {
  char byte;
  if (read(0, &byte, 1) < 0) byte = 0;
}

int main(int argc, char** argv) {
  const int windows = argc > 1 && strcmp(argv[1], "windows") == 0;
  setlocale(LC_ALL, "");
  initscr();
  cbreak();
  noecho();
  curs_set(0);
  idlok(stdscr, TRUE);
  scrollok(stdscr, TRUE);
  for (int row = 0; row < 2 * kHalf; ++row) {
    mvprintw(row, 0, "line %d, drawn before the split moves the screen apart", row + 1);
  }
  refresh();
  wait_for_byte();

  if (windows) {
    WINDOW* top = subwin(stdscr, kHalf, COLS, 0, 0);
    WINDOW* bottom = subwin(stdscr, kHalf, COLS, kHalf, 0);
    if (top == NULL || bottom == NULL) {
      endwin();
      return 1;
    }
    idlok(top, TRUE);
    idlok(bottom, TRUE);
    scrollok(top, TRUE);
    scrollok(bottom, TRUE);
    for (int step = 0; step < kSteps; ++step) {
      wscrl(top, 1);
      wrefresh(top);
      wscrl(bottom, -1);
      wrefresh(bottom);
    }
  } else {
    for (int step = 0; step < kSteps; ++step) {
      wsetscrreg(stdscr, 0, kHalf - 1);
      wscrl(stdscr, 1);
      refresh();
      wsetscrreg(stdscr, kHalf, 2 * kHalf - 1);
      wscrl(stdscr, -1);
      refresh();
    }
  }
  wait_for_byte();
  endwin();
  return 0;
}
