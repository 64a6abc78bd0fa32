// The starter KEYS.ZAN that zanplay gives a directory that has none, so that the title and the
// key editor have the game's data to read.
#pragma once

namespace zanplay {

// When the current directory has no KEYS.ZAN, writes one of ten starter texts and returns true.
// Anything already named KEYS.ZAN, even a broken link, is left exactly as it is (false). The file
// appears whole or not at all. Throws zan::RuntimeError naming the file and the reason.
bool write_starter_keys();

}  // namespace zanplay
