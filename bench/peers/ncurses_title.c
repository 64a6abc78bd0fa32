/* The peer of the title screen MIN: an ncursesw program drawing the same panel (rows 6-10,
 * columns 18-64, black on white, the name in block letters) and the three credit lines, then
 * ending, as zanplay MIN does.
 *   ncurses_title default   the screen and the credits in the terminal's default colours
 *   ncurses_title white     the screen cleared white on black, the credits white on black */
#include <locale.h>
#include <ncurses.h>
#include <string.h>

static const char* const kNameRows[] = {
    "        ▀▀▀▀▀▀███    ▄█▀█▄    ███▄   ██        ",
    "          ▄▄█▀▀     ██▄▄▄██   ██ ▀█▄ ██        ",
    "        ███▄▄▄▄▄▄   ██   ██   ██   ▀███        ",
};
static const char* const kCredits[] = {"Ostrel Loom", "June 1991",
                                       "(C) 1991 Ostrel Loom. Share freely"};
static const int kCreditRows[] = {14, 18, 21};

enum { kPanelRow = 6, kPanelColumn = 18, kPanelWidth = 47, kPanelPair = 1, kTextPair = 2 };

int main(int argc, char** argv) {
  const int white = argc > 1 && strcmp(argv[1], "white") == 0;
  setlocale(LC_ALL, "");
  initscr();
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
  curs_set(0);
  start_color();
  init_pair(kPanelPair, COLOR_BLACK, COLOR_WHITE);
  if (white) {
    init_pair(kTextPair, COLOR_WHITE, COLOR_BLACK);
    bkgd(COLOR_PAIR(kTextPair));
  } else {
    use_default_colors();
  }
  clear();

  attron(COLOR_PAIR(kPanelPair));
  mvprintw(kPanelRow - 1, kPanelColumn - 1, "%*s", kPanelWidth, "");
  for (int row = 0; row < 3; ++row) mvaddstr(kPanelRow + row, kPanelColumn - 1, kNameRows[row]);
  mvprintw(kPanelRow + 3, kPanelColumn - 1, "%*s", kPanelWidth, "");
  attroff(COLOR_PAIR(kPanelPair));

  if (white) attron(COLOR_PAIR(kTextPair));
  for (int i = 0; i < 3; ++i) {
    const int length = (int)strlen(kCredits[i]);
    mvaddstr(kCreditRows[i] - 1, 41 - (length - 1) / 2 - 1, kCredits[i]);
  }
  refresh();
  endwin();
  return 0;
}
