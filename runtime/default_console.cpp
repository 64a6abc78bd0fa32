// The console a program runs in when its caller picks none: the terminal console, which the
// recording console wraps too when it is given none. This is the one file of the services that
// picks a console (and the one that may include a console's header: a build check holds the
// others to that); the rest take the console they are given, through the Console interface.
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "internal.h"
#include "zan/console.h"
#include "zan/recording.h"
#include "zan/runtime.h"

namespace zan {

std::unique_ptr<Console> detail::make_default_console() {
  return terminal_console();
}

std::unique_ptr<Console> detail::make_host_console(std::function<void()> interrupted) {
  return terminal_console_for_host(std::move(interrupted))();
}

ConsoleFactory recording_console(ConsoleFactory wrapped, std::shared_ptr<Recording> recording) {
  return [wrapped = std::move(wrapped), recording = std::move(recording)] {
    const ConsoleFactory inner = wrapped ? wrapped : detail::make_default_console;
    return recording_console_naming(inner, recording, detail::line_being_read, current_question)();
  };
}

ConsoleFactory reader_console() {
  return reader_console_told(take_narration);
}

int run_program(std::string_view name, const std::function<int()>& body) {
  return run_program(name, detail::make_default_console, body);
}

}  // namespace zan
