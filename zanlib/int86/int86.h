// The interrupt-call toolkit of zanlib.exe: INT86 and INT86X with an emulated PC video service,
// and PTR86 and ABSOLUTE as far as a flat address space allows them.
#pragma once

#include <cstdint>

#include "zan/zanlib.h"

namespace zan {

// Steps of the run-time's pause that each video request waits after it is shown, so that a
// run of window moves reads as a slide (about 25 ms at the default pause step).
inline constexpr float kVideoPaceSteps = 250;

void INT86(std::int16_t& interrupt, Registers& in, Registers& out);
void INT86X(std::int16_t& interrupt, RegistersX& in, RegistersX& out);
void PTR86(std::int32_t& address, std::int16_t& segment, std::int16_t& offset);
void ABSOLUTE(std::int16_t& offset);

}  // namespace zan
