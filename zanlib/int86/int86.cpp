// The interrupt-call toolkit. There are no software interrupts to issue here, so INT86 and INT86X
// carry out the one service the game's programs use, the video service's window scrolls, on the
// caller's screen model, and hand every other request's registers back unchanged.
#include "int86/int86.h"

#include <algorithm>
#include <cstdint>

#include "zan/runtime.h"

namespace zan {
namespace {

constexpr int kScrollUp = 0x06;
constexpr int kScrollDown = 0x07;
// A segment and offset pair names 20 bits of address.
constexpr std::int32_t kRealModeLimit = 0xFFFFF;

int high_byte(std::int16_t word) {
  return (static_cast<std::uint16_t>(word) >> 8) & 0xFF;
}
int low_byte(std::int16_t word) {
  return static_cast<std::uint16_t>(word) & 0xFF;
}

// Functions 06h and 07h: move the window CH,CL to DH,DL (rows and columns from 0) up or down by
// AL rows, or blank it when AL is 0 or at least its height; freed cells get attribute BH.
void scroll_window(const Registers& regs) {
  const int function = high_byte(regs.ax);
  const int rows = low_byte(regs.ax);
  const int attribute = high_byte(regs.bx);
  int top = high_byte(regs.cx);
  int left = low_byte(regs.cx);
  int bottom = high_byte(regs.dx);
  int right = low_byte(regs.dx);
  if (top > bottom || left > right) return;
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kCols - 1);
  if (top > bottom || left > right) return;  // wholly below or right of the screen

  // The attribute's blink and intensity bits have no place in a cell of colours 0-7.
  Cell blank;
  blank.code = ' ';
  blank.fg = static_cast<std::uint8_t>(attribute & 0x07);
  blank.bg = static_cast<std::uint8_t>((attribute >> 4) & 0x07);
  blank.known = true;
  screen().move_window(top + 1, left + 1, bottom + 1, right + 1, rows, function == kScrollUp,
                       blank);

  // The request is on the screen when the call returns; the pause paces a run of them. Without
  // motion the model alone takes it, and the caller's next present shows the run whole.
  if (!motion()) return;
  if (pause_step_us() > 0) {
    PAUSE(kVideoPaceSteps);
  } else {
    present();
  }
}

// Runs interrupt `interrupt` (0-255) on `regs`, leaving in them what the interrupt returns.
void issue(int interrupt, Registers& regs) {
  if (interrupt != kVideoInterrupt) return;
  const int function = high_byte(regs.ax);
  if (function == kScrollUp || function == kScrollDown) scroll_window(regs);
}

bool valid_interrupt(std::int16_t interrupt) {
  return interrupt >= 0 && interrupt <= 255;
}

}  // namespace

void INT86(std::int16_t& interrupt, Registers& in, Registers& out) {
  if (!valid_interrupt(interrupt)) {
    interrupt = -1;
    return;
  }
  Registers regs = in;  // the caller may pass one set as both
  issue(interrupt, regs);
  out = regs;
}

void INT86X(std::int16_t& interrupt, RegistersX& in, RegistersX& out) {
  if (!valid_interrupt(interrupt)) {
    interrupt = -1;
    return;
  }
  RegistersX regs = in;
  Registers words{regs.ax, regs.bx, regs.cx, regs.dx, regs.bp, regs.si, regs.di, regs.flags};
  issue(interrupt, words);
  out = {words.ax, words.bx, words.cx,    words.dx, words.bp,
         words.si, words.di, words.flags, regs.ds,  regs.es};
}

void PTR86(std::int32_t& address, std::int16_t& segment, std::int16_t& offset) {
  if (address < 0 || address > kRealModeLimit) {
    segment = -1;
    offset = -1;
    return;
  }
  segment = static_cast<std::int16_t>(static_cast<std::uint16_t>(address >> 4));
  offset = static_cast<std::int16_t>(address & 0x0F);
}

void ABSOLUTE(std::int16_t& /*offset*/) {
  throw RuntimeError("ABSOLUTE: machine code cannot be called on this system");
}

}  // namespace zan
