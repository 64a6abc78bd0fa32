// The routine table, the one symbol zanlib.exe exports: programs look routines up in it by name.
#include "zan/zanlib.h"
#include "zan/zanlib_build.h"

namespace {

using zan::RoutineEntry;
using zan::RoutineSignature;

// No routine has landed in the table yet; each one joins it here, by name and signature.
constexpr std::uint32_t kRoutineCount = 0;
const zan::Routine* const kRoutines = nullptr;

}  // namespace

extern "C" ZAN_API const zan::RoutineTable zan_routine_table = {
    zan::kTableMagic, zan::kTableAbi, ZANLIB_BUILD_ID, kRoutineCount, kRoutines};
