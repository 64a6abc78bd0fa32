// A shared object that looks like zanlib.exe to the binding but is not the right one: built
// several times with another build identifier, magic value or interface version.
#include "zan/zanlib.h"

namespace {

void fake_routine(float& credit) {
  credit += 1;
}

constinit const zan::Routine kRoutines[] = {zan::entry<&fake_routine>("BACC")};

}  // namespace

extern "C" ZAN_API const zan::RoutineTable zan_routine_table = {FAKE_MAGIC, FAKE_ABI, FAKE_BUILD_ID,
                                                                1, kRoutines};
