// The failures of the run-time and the end a program asks for: what a service throws, what
// the binding throws, and what the guard at a program's top (run_main, run_program) turns into
// the program's message and status. A program or routine library that only throws or catches
// them needs this header alone; zan/runtime.h includes it.
#pragma once

#include <stdexcept>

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

// Thrown by END_PROGRAM and caught by run_program, which ends the program with `status`.
class ZAN_API ProgramEnd {
 public:
  explicit ProgramEnd(int status) : status_(status) {}
  int status() const { return status_; }

 private:
  int status_ = 0;
};

}  // namespace zan
