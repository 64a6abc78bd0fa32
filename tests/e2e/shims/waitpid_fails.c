/* Preloaded into a program by a test: its waitpid reaps the child it is asked for as the real one
 * does, then says it failed (EINVAL), as a wait the system refuses would. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <sys/types.h>
#include <sys/wait.h>

pid_t waitpid(pid_t pid, int* status, int options) {
  pid_t (*real)(pid_t, int*, int) = 0;
  *(void**)(&real) = dlsym(RTLD_NEXT, "waitpid");
  if (real == 0) {
    errno = ENOSYS;
    return -1;
  }
  const pid_t reaped = real(pid, status, options);
  if (reaped <= 0) return reaped;
  errno = EINVAL;
  return -1;
}
