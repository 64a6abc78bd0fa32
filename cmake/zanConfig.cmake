# find_package(zan CONFIG): the imported target zan::zanrt, libzanrt with the include directory
# of the ZAN headers (zan/runtime.h, zan/errors.h, zan/zanlib.h) and the architecture's own one
# (zan/zanlib_build.h, in /usr/include/<triplet> from Debian's package), and the C++20 it needs.
include(${CMAKE_CURRENT_LIST_DIR}/zanTargets.cmake)
