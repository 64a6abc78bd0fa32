// The failures of the run-time and the end a program asks for: what a service throws, what
// the binding throws, and what the guard at a program's top (run_main, run_program) turns into
// the program's message and status. A program or routine library that only throws or catches
// them needs this header alone; zan/runtime.h includes it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "zan/api.h"

namespace zan {

// A service that cannot do its work. The message names the file or service and the problem
// ("KEYS.ZAN: file not found"). Routines never catch it; run_program does.
class ZAN_API RuntimeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  ~RuntimeError() override;
};

// The program cannot run at all: no terminal to run in, or its routine library not bound (not
// found, damaged, of another build, without a routine the program calls). Status 1.
class ZAN_API CannotRun : public RuntimeError {
 public:
  using RuntimeError::RuntimeError;
  ~CannotRun() override;
};

// Input has ended (end of file or hang-up on the terminal): the program ends with status 1.
class ZAN_API InputClosed : public RuntimeError {
 public:
  using RuntimeError::RuntimeError;
  ~InputClosed() override;
};

// Whether the terminal has hung up (a SIGHUP, or its input gone as a terminal's goes when it is
// closed: a window shut, an SSH link dropped): the InputClosed that ends a wait is then that
// hang-up. A console whose terminal hangs up notes it before it throws the InputClosed.
ZAN_API bool hung_up();
ZAN_API void note_hang_up();

// A message as the programs say it on standard error, for a terminal of 80 columns: a line of
// `text` wider than that is broken at blanks into lines of at most 80, each continued line
// indented two blanks deeper than the line it continues, and ended at a clause (after ": " or
// "; ") rather than at the last blank that fits where the line is still half as wide there. A
// path, in a part of the line between ": " seams the words from the first holding a '/' to the
// last, is never broken; one wider than a line stands alone on its own. A column is a character
// of UTF-8; lines of 80 columns or fewer are kept as they are.
ZAN_API std::string fit_message(std::string_view text);

// Thrown by END_PROGRAM and caught by run_program, which ends the program with `status`.
class ZAN_API ProgramEnd {
 public:
  explicit ProgramEnd(int status) : status_(status) {}
  int status() const { return status_; }

 private:
  int status_ = 0;
};

}  // namespace zan
