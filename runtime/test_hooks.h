// libzanrt's hooks for its own tests and fuzz targets. They live in the test-only build of the
// library (runtime/testing/, libzanrt.so.1 under build/tests/lib), which the tests link: the
// installed libzanrt has none of them, and no game program builds on them.
#pragma once

#include <cstdint>
#include <functional>

#include "file_io.h"
#include "zan/api.h"
#include "zan/console.h"

namespace zan {

// RANDOM takes its 24 bits from `bits` (the low 24 bits of each result); an empty function puts
// the seeded sequence back.
ZAN_API void set_random_bits(std::function<std::uint32_t()> bits);

// A fresh state (screen reset, keys undefined, files closed, no line kept to say at the end,
// pause step 0, a headless console, which is returned for scripting).
ZAN_API HeadlessConsole& reset_for_test();

namespace detail {

// The system calls that saving an output file makes (file_io.h); starts as the real ones.
ZAN_API FileIo& file_io();
// Back to the real system calls.
ZAN_API void reset_file_io();
// Closes every open file without writing anything.
ZAN_API void forget_all_files();

}  // namespace detail

}  // namespace zan
