// libzanrt's hooks for its own tests and fuzz targets: exported, so a test program reaches them,
// but not installed with the public headers, so no game program builds on them.
#pragma once

#include <cstdint>
#include <functional>

#include "zan/api.h"
#include "zan/console.h"

namespace zan {

// RANDOM takes its 24 bits from `bits` (the low 24 bits of each result); an empty function puts
// the seeded sequence back.
ZAN_API void set_random_bits(std::function<std::uint32_t()> bits);

// A fresh state (screen reset, keys undefined, files closed, pause step 0, a headless console,
// which is returned for scripting).
ZAN_API HeadlessConsole& reset_for_test();

}  // namespace zan
