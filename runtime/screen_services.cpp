// The screen services the routines call, on the one screen of the running program.
#include "zan/runtime.h"

namespace zan {

void MOVE_CURSOR(int row, int col) {
  screen().move_cursor(row, col);
}

void SHOW_CURSOR(bool visible) {
  screen().show_cursor(visible);
}

void CLEAR_SCREEN() {
  screen().clear_viewport();
}

void SET_COLOUR(int fore, int back) {
  screen().set_colour(fore, back);
}

void SET_VIEWPORT(int top, int bottom) {
  screen().set_viewport(top, bottom);
}

void PRINT_TEXT(std::string_view text, LineEnd end) {
  screen().print(text, end);
}

void PRINT_NUMBER(float value, LineEnd end) {
  screen().print(number_layout(value), end);
}

}  // namespace zan
