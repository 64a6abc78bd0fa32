/* A host of libzanrt's C interface with a SIGINT handler of its own, as a Python or a window
 * host has one: it runs BACC in the terminal (zan_run_program), then says what the call
 * returned, whether its own handler is the one in place again, and goes on. Run from the
 * directory that holds zanlib.exe. */
#define _POSIX_C_SOURCE 200809L /* sigaction */
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include "zan/zan.h"
#include "zan/zanlib_build.h"

static volatile sig_atomic_t caught = 0;

static void on_interrupt(int sig) {
  (void)sig;
  ++caught;
}

struct game {
  const zan_routine* bacc;
  float credit;
  zan_status after;
};

static const char* name_of(zan_status status) {
  return status == ZAN_INTERRUPTED ? "ZAN_INTERRUPTED" : status == ZAN_OK ? "ZAN_OK" : "another";
}

/* A body that goes on after the interruption: it reads nothing more from the terminal. */
static zan_status play(void* data) {
  struct game* game = data;
  const zan_status status = zan_call_float(game->bacc, &game->credit);
  char line[8];
  size_t length = 0;
  game->after = zan_read_line(line, sizeof line, &length);
  return status;
}

int main(void) {
  static const char path[] = "zanlib.exe";
  struct game game = {NULL, 500, ZAN_OK};
  struct sigaction host, now;
  zan_library* lib = NULL;
  int exit_status = -1;
  zan_status status;
  memset(&host, 0, sizeof host);
  host.sa_handler = on_interrupt;
  sigemptyset(&host.sa_mask);
  sigaction(SIGINT, &host, NULL);
  if (zan_load(path, sizeof path - 1, ZANLIB_BUILD_ID, strlen(ZANLIB_BUILD_ID), &lib) != ZAN_OK ||
      zan_find_routine(lib, "BACC", 4, ZAN_SIG_FLOAT, &game.bacc) != ZAN_OK) {
    fprintf(stderr, "c_interrupt_host: %s\n", zan_last_error());
    return 3;
  }
  status = zan_run_program("host", 4, play, &game, &exit_status);
  sigaction(SIGINT, NULL, &now);
  printf("returned %s, exit status %d, then %s\n", name_of(status), exit_status,
         name_of(game.after));
  printf("handler: %s\n", now.sa_handler == on_interrupt ? "the host's" : "another");
  raise(SIGINT);
  printf("caught %d, credit %g\n", (int)caught, game.credit);
  zan_release(lib);
  return 0;
}
