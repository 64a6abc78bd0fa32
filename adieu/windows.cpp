// adieu's window routines: each is the same video-service request (interrupt 10h) with its own
// function and row count in AX.
#include "windows.h"

namespace zan {
namespace {

constexpr std::int16_t kClearWindow = 0x0600;     // AH 06h scroll up, AL 0 rows: blank it
constexpr std::int16_t kScrollUpOne = 0x0601;     // AH 06h scroll up, AL 1 row
constexpr std::int16_t kScrollDownOne = 0x0701;   // AH 07h scroll down, AL 1 row
constexpr std::int16_t kBlankAttribute = 0x0700;  // BH 7: white on black; BL 0

// The high and low bytes of a register, in 16-bit arithmetic with no range test.
std::int16_t word_of(std::int16_t high, std::int16_t low) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(high * 256 + low));
}

}  // namespace

void WindowRoutines::CLEAR_WINDOW(const Window& window) {
  request(clear_interrupt_, kClearWindow, window);
}

void WindowRoutines::SCROLL_UP(const Window& window) {
  request(up_interrupt_, kScrollUpOne, window);
}

void WindowRoutines::SCROLL_DOWN(const Window& window) {
  request(down_interrupt_, kScrollDownOne, window);
}

void WindowRoutines::request(std::int16_t& interrupt, std::int16_t ax, const Window& window) {
  in_.ax = ax;
  in_.bx = kBlankAttribute;
  in_.cx = word_of(window.top, window.left);
  in_.dx = word_of(window.bottom, window.right);
  int86_(interrupt, in_, out_);
}

}  // namespace zan
