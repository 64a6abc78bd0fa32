// Playing a recording again: --replay in the player's own terminal, --verify headless. Both run
// the game again from the recording's header (its seed, credit, pace, routines and files) on
// the keys of its "i" events, in a scratch directory of their own.
#pragma once

#include <optional>
#include <string>

namespace zanplay {

// Runs the recording `path` again headless and compares what the program sends with its "o"
// events (and its keys and markers with the rest), in order. Returns the status for main and
// says the result: "verified: N events, credit C" (status 0), or the first event that differs,
// its line, its time and both texts (a zan::CannotRun, status 1). With `proof` (a daily game's
// proof line), also checks that the proof is this recording's.
int verify_recording(const std::string& path, const std::optional<std::string>& proof);

// Plays the recording `path` again in the terminal at its recorded pace: space pauses, + and -
// change the speed, Esc or q ends. Returns the status for main.
int replay_recording(const std::string& path);

}  // namespace zanplay
