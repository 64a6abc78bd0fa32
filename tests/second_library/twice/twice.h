// The one routine of the tests' second routine library.
#pragma once

namespace second {

// Doubles the caller's number.
void TWICE(float& number);

}  // namespace second
