// A program's top: the guard around all of main and the console its caller picks around its
// body, with one way from every failure to its message and status, the console finished (the
// terminal given back) before either.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal.h"
#include "zan/runtime.h"

namespace zan {
namespace {

void tell(std::string_view name, const std::string& message) {
  const std::string text = fit_message(std::string(name) + ": " + message) + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// The one place where a failure becomes a status and the message to say (none for an end the
// program asked for).
int status_of(const std::exception_ptr& failure, std::string& message) {
  try {
    std::rethrow_exception(failure);
  } catch (const ProgramEnd& end) {
    return end.status();
  } catch (const CannotRun& e) {
    message = e.what();
    return 1;
  } catch (const InputClosed& e) {
    message = e.what();
    return 1;
  } catch (const std::exception& e) {  // a RuntimeError, or a failure of the library itself
    message = e.what();
    return 2;
  } catch (...) {
    message = "stopped by an unexpected failure";
    return 2;
  }
}

// The lines to say once the program has ended, in the order they came.
std::vector<std::string>& lines_at_end() {
  static std::vector<std::string> lines;
  return lines;
}

}  // namespace

void say_at_end(std::string_view text) {
  lines_at_end().emplace_back(text);
}

void detail::drop_lines_at_end() {
  lines_at_end().clear();
}

int detail::run_program(std::string_view name, const ConsoleFactory& make_console,
                        const std::function<int()>& body, std::exception_ptr& failure) {
  std::unique_ptr<Console> previous;
  try {
    std::unique_ptr<Console> made = make_console();
    if (!made) throw CannotRun("no console to run in");
    previous = use_console(std::move(made));
  } catch (const RuntimeError& e) {  // NoTerminal, an unknown terminal type: it cannot run
    failure = std::current_exception();
    tell(name, e.what());
    return 1;
  }

  int status = 0;
  std::string message;
  try {
    status = body();
  } catch (...) {
    failure = std::current_exception();
    status = status_of(failure, message);
  }

  console().finish(screen());
  use_console(std::move(previous));
  for (const std::string& line : std::exchange(lines_at_end(), {})) tell(name, line);
  if (!message.empty()) tell(name, message);
  return status;
}

int run_program(std::string_view name, const ConsoleFactory& make_console,
                const std::function<int()>& body) {
  std::exception_ptr failure;
  return detail::run_program(name, make_console, body, failure);
}

int run_main(std::string_view name, const std::function<int()>& body) {
  try {
    return body();
  } catch (...) {
    std::string message;
    const int status = status_of(std::current_exception(), message);
    if (!message.empty()) tell(name, message);
    return status;
  }
}

}  // namespace zan
