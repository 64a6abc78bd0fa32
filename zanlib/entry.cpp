// What a routine library does when it is started as a program: say that it is a library, exit 1.
// The loader runs this entry without the object's own static constructors, so it uses nothing
// but write and _exit. Every routine library has it (zan_routine_library), with its own notice.
#include <unistd.h>

extern "C" {

// Makes the shared object startable: the kernel hands it to this loader, as for a program.
__attribute__((section(".interp"), used)) const char zan_library_interp[] = ZAN_DYNAMIC_LINKER;

[[noreturn]] __attribute__((force_align_arg_pointer, used)) void zan_library_run_as_program() {
  static const char kNotice[] = "\n" ZAN_LIBRARY_NOTICE "\n";
  ssize_t written = write(STDOUT_FILENO, kNotice, sizeof kNotice - 1);
  static_cast<void>(written);
  _exit(1);
}

}  // extern "C"
