// A routine in a folder of its own, compiled because the folder is there.
#include "twice/twice.h"

namespace second {

void TWICE(float& number) {
  number *= 2;
}

}  // namespace second
