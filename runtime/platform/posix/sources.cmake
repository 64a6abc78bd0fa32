# The POSIX platform layer's sources, named once for the native build (CMakeLists.txt here) and
# the browser build (web/CMakeLists.txt), which compiles them into its one module; a page
# loads no shared object, so the loader's part stays out of it.
set(ZAN_PLATFORM_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZAN_PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/atomic_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_io.cpp)
set(ZAN_PLATFORM_LOADER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/object_file.cpp)
