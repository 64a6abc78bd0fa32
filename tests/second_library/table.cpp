// The routine table of second.exe, a routine library the tests make with the same CMake function
// as zanlib.exe, to show that any library it makes runs, is checked and binds.
#include <iterator>

#include "twice/twice.h"
#include "zan/second_build.h"
#include "zan/zanlib.h"

namespace {

constinit const zan::Routine kRoutines[] = {zan::entry<&second::TWICE>("TWICE")};

}  // namespace

extern "C" ZAN_API constinit const zan::RoutineTable zan_routine_table = {
    zan::kTableMagic, zan::kTableAbi, SECOND_BUILD_ID,
    static_cast<std::uint32_t>(std::size(kRoutines)), kRoutines};
