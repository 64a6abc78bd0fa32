// Export marker for the run-time library: everything a program or zanlib.exe uses across the
// shared-library boundary (functions, and classes whose type information must be one, such as
// the exceptions) carries it, since the libraries are built with hidden visibility.
#pragma once

#define ZAN_API __attribute__((visibility("default")))
