// The routine table of zanlib.exe, the one symbol it exports: programs look routines up in it by
// name. A new routine is a folder of its own here and one line below.
#include <iterator>

#include "bacc/bacc.h"
#include "int86/int86.h"
#include "keys/keys.h"
#include "title/title.h"
#include "zan/zanlib.h"
#include "zan/zanlib_build.h"

namespace {

using zan::entry;

// Each line takes its signature from the routine itself; the table is constant, filled when the
// library is mapped.
constinit const zan::Routine kRoutines[] = {
    entry<&zan::BACC>("BACC"),         entry<&zan::KEYS>("KEYS"),     entry<&zan::MIN>("MIN"),
    entry<&zan::INT86>("INT86"),       entry<&zan::INT86X>("INT86X"), entry<&zan::PTR86>("PTR86"),
    entry<&zan::ABSOLUTE>("ABSOLUTE"),
};

constexpr auto kRoutineCount = static_cast<std::uint32_t>(std::size(kRoutines));

}  // namespace

extern "C" ZAN_API constinit const zan::RoutineTable zan_routine_table = {
    zan::kTableMagic, zan::kTableAbi, ZANLIB_BUILD_ID, kRoutineCount, kRoutines};
