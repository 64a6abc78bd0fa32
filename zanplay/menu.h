// zanplay's own menu, for a player who named no routine: any number of turns with one credit.
#pragma once

#include "zan/zanlib.h"

namespace zanplay {

// Shows the title (MIN) until a key is pressed, then, until the player quits (Q or Esc), offers
// each entry whose routine the library has.
void run_menu(const zan::Library& library, float& credit);

}  // namespace zanplay
