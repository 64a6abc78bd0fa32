// Helpers of the card table's tests: scripted cards for RANDOM, a console that keeps the screen
// at every pause and key read, and golden-row access.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "test_hooks.h"
#include "zan/console.h"
#include "zan/runtime.h"
#include "zan/screen.h"

namespace bacc_test {

// What the Banker says at the table's stops, as row 23 shows it.
inline const std::string kStakePrompt = "'How much do you wish to bet?'";
inline const std::string kCardPrompt = "'Another card, Yes or No?'";
inline const std::string kAgainPrompt = "'Do you want to play again, yes?'";
inline const std::string kThanks = "'Thank you for playing,' says the Banker.";
inline const std::string kWaddles = "The Banker takes his cards and waddles out.";

// RANDOM bits that make FLOOR(RANDOM * 52) + 1 give `card`: the middle of the card's interval.
inline std::uint32_t bits_for_card(int card) {
  return static_cast<std::uint32_t>(((2 * card - 1) * (std::uint64_t{1} << 24)) / 104);
}

// RANDOM as a script of cards: the queued cards first, then card 1, 2, 3 ... counted from the
// last restart_scan(), so that every deal of a deck tries the lowest cards first.
class CardScript {
 public:
  CardScript() {
    zan::set_random_bits([this] { return bits_for_card(next()); });
  }
  ~CardScript() { zan::set_random_bits({}); }
  CardScript(const CardScript&) = delete;
  CardScript& operator=(const CardScript&) = delete;

  void queue(std::initializer_list<int> cards) { queued_.insert(queued_.end(), cards); }
  void restart_scan() { scan_ = 0; }
  int draws() const { return draws_; }
  std::size_t queued_left() const { return queued_.size(); }

 private:
  int next() {
    ++draws_;
    if (!queued_.empty()) {
      const int card = queued_.front();
      queued_.pop_front();
      return card;
    }
    return scan_++ % 52 + 1;
  }

  std::deque<int> queued_;
  int scan_ = 0;
  int draws_ = 0;
};

// The headless console of the tests, keeping a copy of the screen at every pause, so that a
// message shown only for a pause can be checked.
class WatchingConsole final : public zan::Console {
 public:
  zan::HeadlessConsole& keys() { return keys_; }
  const std::vector<zan::Screen>& pauses() const { return pauses_; }
  const std::vector<long long>& pause_lengths_us() const { return lengths_us_; }

  void present(zan::Screen& screen) override { keys_.present(screen); }
  zan::Key read_key(zan::Screen& screen) override { return keys_.read_key(screen); }
  void wait_us(zan::Screen& screen, long long us) override {
    pauses_.push_back(screen);
    lengths_us_.push_back(us);
    keys_.wait_us(screen, us);
  }
  void finish(zan::Screen& screen) override { keys_.finish(screen); }

 private:
  zan::HeadlessConsole keys_;
  std::vector<zan::Screen> pauses_;
  std::vector<long long> lengths_us_;
};

// A fresh run-time state with a WatchingConsole in place of the plain headless one.
inline WatchingConsole& watch() {
  zan::reset_for_test();
  auto console = std::make_unique<WatchingConsole>();
  WatchingConsole& watching = *console;
  zan::use_console(std::move(console));
  return watching;
}

// A row as its glyphs, trailing blanks dropped.
inline std::string row(const zan::Screen& s, int r) {
  std::string text = s.row_text(r);
  const auto end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

inline std::string row(int r) {
  return row(zan::screen(), r);
}

// The caller's screen before a routine is called: "caller line N" on rows 1-24.
inline void fill_caller_screen() {
  for (int r = 1; r <= 24; ++r) {
    zan::MOVE_CURSOR(r, 1);
    zan::PRINT_TEXT("caller line " + std::to_string(r), zan::LineEnd::Stay);
  }
}

}  // namespace bacc_test
