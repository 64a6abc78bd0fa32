// RANDOM as a script of cards for the card table's tests: the cards a deal is to give, in turn.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>

#include "test_hooks.h"

namespace zan::test {

// RANDOM bits that make FLOOR(RANDOM * 52) + 1 give `card`: the middle of the card's interval.
inline std::uint32_t bits_for_card(int card) {
  return static_cast<std::uint32_t>(((2 * card - 1) * (std::uint64_t{1} << 24)) / 104);
}

// RANDOM as a script of cards: the queued cards first, then card 1, 2, 3 ... counted from the
// last restart_scan(), so that every deal of a deck tries the lowest cards first.
class CardScript {
 public:
  CardScript() {
    set_random_bits([this] { return bits_for_card(next()); });
  }
  ~CardScript() { set_random_bits({}); }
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

}  // namespace zan::test
