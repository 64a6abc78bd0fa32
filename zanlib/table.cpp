// The routine table, the one symbol zanlib.exe exports: programs look routines up in it by name.
#include <iterator>

#include "bacc/bacc.h"
#include "int86/int86.h"
#include "keys/keys.h"
#include "title/title.h"
#include "zan/zanlib.h"
#include "zan/zanlib_build.h"

namespace {

using zan::RoutineEntry;
using zan::RoutineSignature;

// One line per routine, by name and signature. The casts are resolved at link time, so the
// table is filled without any code running at load.
const zan::Routine kRoutines[] = {
    {"BACC", RoutineSignature<void(float&)>::text, reinterpret_cast<RoutineEntry>(&zan::BACC)},
    {"KEYS", RoutineSignature<void()>::text, reinterpret_cast<RoutineEntry>(&zan::KEYS)},
    {"MIN", RoutineSignature<void()>::text, reinterpret_cast<RoutineEntry>(&zan::MIN)},
    {"INT86", RoutineSignature<void(std::int16_t&, zan::Registers&, zan::Registers&)>::text,
     reinterpret_cast<RoutineEntry>(&zan::INT86)},
    {"INT86X", RoutineSignature<void(std::int16_t&, zan::RegistersX&, zan::RegistersX&)>::text,
     reinterpret_cast<RoutineEntry>(&zan::INT86X)},
    {"PTR86", RoutineSignature<void(std::int32_t&, std::int16_t&, std::int16_t&)>::text,
     reinterpret_cast<RoutineEntry>(&zan::PTR86)},
    {"ABSOLUTE", RoutineSignature<void(std::int16_t&)>::text,
     reinterpret_cast<RoutineEntry>(&zan::ABSOLUTE)},
};

constexpr auto kRoutineCount = static_cast<std::uint32_t>(std::size(kRoutines));

}  // namespace

extern "C" ZAN_API const zan::RoutineTable zan_routine_table = {
    zan::kTableMagic, zan::kTableAbi, ZANLIB_BUILD_ID, kRoutineCount, kRoutines};
