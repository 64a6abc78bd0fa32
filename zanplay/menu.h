// zanplay's own menu, for a player who named no routine: any number of turns with one credit.
#pragma once

#include "zan/zanlib.h"

namespace zanplay {

enum class MenuEnd { Quit, Graduate };

// Shows the title (MIN) until a key is pressed, then, until the player quits (Q or Esc) or
// graduates (G, offered when `offer_graduate`), offers each entry whose routine the library has.
MenuEnd run_menu(const zan::Library& library, float& credit, bool offer_graduate);

}  // namespace zanplay
