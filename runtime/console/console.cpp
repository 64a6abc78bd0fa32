// The console interface's anchor (its type information and its destructor, out of line once, in
// the console library every console is built on, so that a console links with the library
// alone), and the console that wraps another.
#include "zan/console.h"

#include <memory>
#include <utility>

#include "zan/errors.h"

namespace zan {

Console::~Console() = default;

ForwardingConsole::ForwardingConsole(std::unique_ptr<Console> wrapped)
    : wrapped_(std::move(wrapped)) {
  if (!wrapped_) throw CannotRun("no console to wrap");
}

ForwardingConsole::~ForwardingConsole() = default;

void ForwardingConsole::present(Screen& screen) {
  wrapped_->present(screen);
}

Key ForwardingConsole::read_key(Screen& screen) {
  return wrapped_->read_key(screen);
}

void ForwardingConsole::wait_us(Screen& screen, long long us) {
  wrapped_->wait_us(screen, us);
}

void ForwardingConsole::finish(Screen& screen) {
  wrapped_->finish(screen);
}

}  // namespace zan
