/* A game program in C on libzanrt's C interface: it binds zanlib.exe, sits the player down at
 * the Banker's table in the terminal, and says the credit the player leaves with.
 *
 *   cc -std=c99 mygame.c $(pkg-config --cflags --libs zan) -o mygame && ./mygame */
#include <stdio.h>
#include <string.h>
#include <zan/zan.h>
#include <zan/zanlib_build.h>

struct game {
  const zan_routine* bacc;
  float credit;
};

/* Runs inside the terminal: a failure is returned, and said once the terminal is given back. */
static zan_status play(void* data) {
  struct game* game = data;
  return zan_call_float(game->bacc, &game->credit);
}

int main(void) {
  struct game game = {NULL, 500};
  zan_library* lib = NULL;
  int status = 0;
  /* The build of zanlib.exe's interface this program is compiled for. */
  const char* build = ZANLIB_BUILD_ID;
  if (zan_bind_zanlib("mygame", 6, build, strlen(build), &lib) != ZAN_OK ||
      zan_find_routine(lib, "BACC", 4, ZAN_SIG_FLOAT, &game.bacc) != ZAN_OK) {
    fprintf(stderr, "mygame: %s\n", zan_last_error());
    return 1;
  }
  zan_run_program("mygame", 6, play, &game, &status);
  printf("You leave the Banker with %g.\n", game.credit);
  zan_release(lib);
  return status;
}
