// The console of the tests: keys from a script, the screen read back from the model, waits
// added up instead of slept.
#include <memory>
#include <string>
#include <utility>

#include "zan/console.h"
#include "zan/errors.h"

namespace zan {

ConsoleFactory headless_console(std::string keys) {
  return [keys = std::move(keys)]() -> std::unique_ptr<Console> {
    auto console = std::make_unique<HeadlessConsole>();
    console->type(keys);
    return console;
  };
}

HeadlessConsole::HeadlessConsole() = default;
HeadlessConsole::~HeadlessConsole() = default;

void HeadlessConsole::type(std::string_view text) {
  for (char c : text) {
    const int code = static_cast<unsigned char>(c);
    switch (code) {
      case 13:
        press(Key::enter());
        break;
      case 8:
        press(Key::backspace());
        break;
      case 27:
        press(Key::escape());
        break;
      default:
        press(Key::character(code));
        break;
    }
  }
}

void HeadlessConsole::press(Key key) {
  script_.push_back(key);
}

void HeadlessConsole::present(Screen& screen) {
  ++presents_;
  screen.take_moves();
}

Key HeadlessConsole::read_key(Screen& screen) {
  present(screen);
  ++reads_;
  // The hook may script more keys from what it sees, so it runs before the script is checked.
  if (on_read_) on_read_(screen, reads_);
  if (keep_snapshots_) snapshots_.push_back(screen);
  if (script_.empty()) throw InputClosed("input closed");
  const Key key = script_.front();
  script_.pop_front();
  return key;
}

void HeadlessConsole::wait_us(Screen& screen, long long us) {
  present(screen);
  ++waits_;
  if (us > 0) waited_us_ += us;
}

void HeadlessConsole::finish(Screen& /*screen*/) {
  finished_ = true;
}

}  // namespace zan
