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

  // The phases of the run, in its order; public so that a test can look at the screen between
  // two of them, where the run itself shows nothing.
  void start_up();        // hides the cursor, reads the passport
  void split();           // the screen parts in the middle and slides off, rows 1-24 left blank
  void goodbye();         // the greeting and its pause
  void closing_bars();    // bars from the edges to the middle; the long pause on the first pass
  void farewell_panel();  // the framed panel and its three pages, a key each
  void introduction();    // the screen of the introduction to MAGUS
  bool final_prompt();    // waits for R or r (true) or Esc (ends the program)

 private:
  void next_page();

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
