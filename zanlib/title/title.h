// The title screen MIN, which also puts the player's function keys in force.
#pragma once

namespace zan {

// Clears the screen, hides the cursor, draws the title, then loads KEYS.ZAN into the keys.
// Returns at once, the title on the screen, colours 7 on 0, the cursor still hidden.
void MIN();

}  // namespace zan
