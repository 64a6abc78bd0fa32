# The POSIX platform layer's sources, named once for the native build (CMakeLists.txt here) and
# the browser build (web/CMakeLists.txt), which compiles them into its one module; a page
# loads no shared object, so the loader's part stays out of it.
set(ZAN_PLATFORM_DIR ${CMAKE_CURRENT_LIST_DIR})
# The contract every platform's sources implement: the headers of runtime/platform/ itself.
get_filename_component(ZAN_PLATFORM_CONTRACT_DIR ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(ZAN_PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/atomic_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/character_set.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_handle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/search_path.cpp)
set(ZAN_PLATFORM_LOADER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/object_file.cpp)
