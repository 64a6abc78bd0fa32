// The graduation sequence of adieu: the passport from MARK.ZAN, the screen split apart, the
// farewell panel with its three pages, and the introduction to MAGUS with its final prompt.
#pragma once

#include <cstdint>
#include <string>

#include "windows.h"

namespace zan {

class Graduation {
 public:
  explicit Graduation(Int86Routine int86) : windows_(int86) {}

  // The whole run, on the screen as it is found. Ends only by Esc at the final prompt, through
  // END_PROGRAM; errors of the services pass through.
  [[noreturn]] void run();

 private:
  void start_up();
  void split();
  void goodbye();
  void closing_bars();
  void farewell_panel();
  void next_page();
  void introduction();
  bool final_prompt();

  WindowRoutines windows_;
  std::string PASSPORT;
  const Window UPPER_HALF{0, 0, 11, 79};
  const Window LOWER_HALF{12, 0, 23, 79};
  const Window FRAME_WINDOW{6, 18, 16, 60};
  std::int16_t INTRO_SHOWN = 0;
  std::int16_t bar_distance_ = 0;
  std::string key_;
};

}  // namespace zan
