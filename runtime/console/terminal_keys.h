// The key strings a terminal's description names, as the rows the key decoder takes: what a
// console with a description (from terminfo, or the browser's fixed one) gives its decoder.
#pragma once

#include <vector>

#include "capability.h"
#include "key_decoder.h"

namespace zan::detail {

// The function keys, Enter and Backspace of the terminal `terminal` describes, and its other
// keys (arrows, editing keys, the keypad, function keys past F10) as keys that type nothing.
// Only the strings the terminal has.
std::vector<KeyString> key_strings(const TerminalDescription& terminal);

}  // namespace zan::detail
