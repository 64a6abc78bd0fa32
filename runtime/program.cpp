// A program's top: the terminal console around its body, and one way out for every end, each
// giving the terminal back before the message and the status.
#include <cstdio>
#include <exception>
#include <string>

#include "internal.h"
#include "zan/runtime.h"

namespace zan {
namespace {

void tell(std::string_view name, const std::string& message) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(name.size()), name.data(), message.c_str());
  std::fflush(stderr);
}

}  // namespace

int run_program(std::string_view name, const std::function<int()>& body) {
  std::unique_ptr<Console> previous;
  try {
    previous = use_console(detail::make_terminal_console());
  } catch (const RuntimeError& e) {  // NoTerminal, an unknown terminal type
    tell(name, e.what());
    return 1;
  }

  int status = 0;
  std::string message;
  try {
    status = body();
  } catch (const ProgramEnd& end) {
    status = end.status();
  } catch (const InputClosed& e) {
    status = 1;
    message = e.what();
  } catch (const std::exception& e) {  // a RuntimeError, or a failure of the library itself
    status = 2;
    message = e.what();
  } catch (...) {
    status = 2;
    message = "stopped by an unexpected failure";
  }

  console().finish(screen());
  use_console(std::move(previous));
  if (!message.empty()) tell(name, message);
  return status;
}

}  // namespace zan
