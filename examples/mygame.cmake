# mygame.c built with CMake against the installed libzanrt-dev (installed as CMakeLists.txt
# beside mygame.c):
#   cmake -S . -B build && cmake --build build && build/mygame
cmake_minimum_required(VERSION 3.20)
project(mygame C)
find_package(zan CONFIG REQUIRED)
add_executable(mygame mygame.c)
set_target_properties(mygame PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_link_libraries(mygame PRIVATE zan::zanrt)
