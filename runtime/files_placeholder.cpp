// Stands in for the file services until they land; files.cpp replaces this file.
#include "internal.h"

void zan::detail::forget_all_files() {}
