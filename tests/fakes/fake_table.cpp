// A shared object that looks like zanlib.exe to the binding but is not the right one: built
// several times with another build identifier, magic value or interface version.
#include "zan/zanlib.h"

namespace {

void fake_routine(float& credit) {
  credit += 1;
}

const zan::Routine kRoutines[] = {
    {"BACC", zan::RoutineSignature<void(float&)>::text,
     reinterpret_cast<zan::RoutineEntry>(&fake_routine)},
};

}  // namespace

extern "C" ZAN_API const zan::RoutineTable zan_routine_table = {FAKE_MAGIC, FAKE_ABI, FAKE_BUILD_ID,
                                                                1, kRoutines};
