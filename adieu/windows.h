// adieu's window routines: blank a window of the text screen, or move its contents one row up or
// down, each with one request to the video service through INT86.
#pragma once

#include <cstdint>

#include "zan/zanlib.h"

namespace zan {

// INT86 as zanlib.exe exports it.
using Int86Routine = void (*)(std::int16_t& interrupt, Registers& in, Registers& out);

// A window of the video service: rows and columns counted from 0 (row 0 is screen row 1).
struct Window {
  std::int16_t top = 0;
  std::int16_t left = 0;
  std::int16_t bottom = 0;
  std::int16_t right = 0;
};

// The three routines share one input and one output register set for as long as they live;
// only AX, BX, CX and DX of the input set are ever written, and the output set is never read.
class WindowRoutines {
 public:
  explicit WindowRoutines(Int86Routine int86) : int86_(int86) {}

  void CLEAR_WINDOW(const Window& window);
  void SCROLL_UP(const Window& window);
  void SCROLL_DOWN(const Window& window);

  const Registers& input() const { return in_; }
  const Registers& output() const { return out_; }

 private:
  void request(std::int16_t& interrupt, std::int16_t ax, const Window& window);

  Int86Routine int86_ = nullptr;
  Registers in_{};
  Registers out_{};
  std::int16_t clear_interrupt_ = kVideoInterrupt;
  std::int16_t up_interrupt_ = kVideoInterrupt;
  std::int16_t down_interrupt_ = kVideoInterrupt;
};

}  // namespace zan
