// A console that wraps another and keeps a copy of what passes, as a recording console does:
// each call as a line ("present", "key 97", "wait 300", "finish", "input closed"), and the
// screen at each key read. What it keeps outlives it (run_program ends the console it made),
// so the test holds the record and the factory shares it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zan/console.h"
#include "zan/errors.h"
#include "zan/screen.h"

namespace zan::test {

struct PassedCalls {
  std::vector<std::string> calls;
  std::vector<Screen> screens_at_reads;
};

// A key as a line of the record: "key CODE" for a character, "function N" for a function key,
// the kind's name for the rest.
inline std::string recorded_key(const Key& key) {
  switch (key.kind) {
    case KeyKind::Char:
      return "key " + std::to_string(key.code);
    case KeyKind::Pasted:
      return "pasted " + std::to_string(key.code);
    case KeyKind::Function:
      return "function " + std::to_string(key.code);
    case KeyKind::Enter:
      return "enter";
    case KeyKind::Backspace:
      return "backspace";
    case KeyKind::Escape:
      return "escape";
    case KeyKind::Silent:
      return "silent";
  }
  return "?";
}

class CallRecorder final : public ForwardingConsole {
 public:
  CallRecorder(std::unique_ptr<Console> wrapped, std::shared_ptr<PassedCalls> record)
      : ForwardingConsole(std::move(wrapped)), record_(std::move(record)) {}

  void present(Screen& screen) override {
    record_->calls.push_back("present");
    ForwardingConsole::present(screen);
  }
  Key read_key(Screen& screen) override {
    record_->screens_at_reads.push_back(screen);
    try {
      const Key key = ForwardingConsole::read_key(screen);
      record_->calls.push_back(recorded_key(key));
      return key;
    } catch (const InputClosed&) {
      record_->calls.push_back("input closed");
      throw;
    }
  }
  void wait_us(Screen& screen, long long us) override {
    record_->calls.push_back("wait " + std::to_string(us));
    ForwardingConsole::wait_us(screen, us);
  }
  void finish(Screen& screen) override {
    record_->calls.push_back("finish");
    ForwardingConsole::finish(screen);
  }

 private:
  std::shared_ptr<PassedCalls> record_;
};

// The factory of a CallRecorder over the console `inner` makes, keeping what passes in `record`.
inline ConsoleFactory recorded(ConsoleFactory inner, std::shared_ptr<PassedCalls> record) {
  return [inner = std::move(inner), record = std::move(record)]() -> std::unique_ptr<Console> {
    return std::make_unique<CallRecorder>(inner(), record);
  };
}

}  // namespace zan::test
