// The headless console of the tests with a record of the pauses: a copy of the screen at each
// pause and its length, so that a message shown only for a pause can be checked, or a hook that
// looks at each pause's screen where copies would pile up.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "test_hooks.h"
#include "zan/console.h"
#include "zan/runtime.h"
#include "zan/screen.h"

namespace zan::test {

class RecordingConsole final : public Console {
 public:
  using PauseHook = std::function<void(const Screen& screen, long long us)>;

  HeadlessConsole& keys() { return keys_; }
  const std::vector<Screen>& pauses() const { return pauses_; }
  const std::vector<long long>& pause_lengths_us() const { return lengths_us_; }

  // With false, no copy and no length is kept (a long run); the hook is called either way.
  void keep_pauses(bool keep) { keep_ = keep; }
  void on_pause(PauseHook hook) { hook_ = std::move(hook); }

  void present(Screen& screen) override { keys_.present(screen); }
  Key read_key(Screen& screen) override { return keys_.read_key(screen); }
  void wait_us(Screen& screen, long long us) override {
    if (keep_) {
      pauses_.push_back(screen);
      lengths_us_.push_back(us);
    }
    if (hook_) hook_(screen, us);
    keys_.wait_us(screen, us);
  }
  void finish(Screen& screen) override { keys_.finish(screen); }

 private:
  HeadlessConsole keys_;
  bool keep_ = true;
  PauseHook hook_;
  std::vector<Screen> pauses_;
  std::vector<long long> lengths_us_;
};

// A fresh run-time state with a RecordingConsole in place of the plain headless one.
inline RecordingConsole& record_pauses() {
  reset_for_test();
  auto console = std::make_unique<RecordingConsole>();
  RecordingConsole& recording = *console;
  use_console(std::move(console));
  return recording;
}

}  // namespace zan::test
