# Making a routine library: a shared object that programs load and call by routine name, that
# can also be started as a program (it says it is a library and ends with status 1), and that
# carries the checksum of its own bytes. The frame every library shares lives in zanlib/: the
# entry run when the file is started (entry.cpp) and the checksum's note (seal_note.cpp).
#
# zan_routine_library(NAME
#   TABLE file.cpp             the routine table, the one symbol the library exports; every
#                              .cpp in a folder below the table's own folder is a routine source
#   [FILE name]                the library file's name (default NAME.exe)
#   [DESCRIPTION text]         what the notice calls it ("FILE is TEXT and cannot be run as a
#                              program.")
#   [OUTPUT_DIRECTORY dir]     where the build puts the file (default DIR/bin)
#   [DESTINATION dir])         where `cmake --install` puts it, sealed again there; not installed
#                              without it
# makes the targets NAME (the file), NAME_core (the routines as objects, for tests) and
# NAME_build_id (the header GENERATED/zan/NAME_build.h defining <NAME in capitals>_BUILD_ID, a
# hash of the library's interface that a program is compiled with and checked against when it
# binds the library). Bind it with zan::bind_library(program, FILE, <NAME>_BUILD_ID).
#
# The interface is the text NAME_interface writes (tools/interface/): the table's layout, each
# routine's name and signature from the table itself, and the layout of every structure passed
# across. A change to a comment or to a routine's body keeps the identifier, so a program goes on
# binding a library rebuilt with a mended routine; the seal still tells every damaged byte.
include(${CMAKE_CURRENT_LIST_DIR}/dynamic_linker.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/seal_library.cmake)
zan_find_dynamic_linker(ZAN_DYNAMIC_LINKER)
set(ZAN_LIBRARY_FRAME_DIR ${PROJECT_SOURCE_DIR}/zanlib)
set(ZAN_INTERFACE_SOURCE ${PROJECT_SOURCE_DIR}/tools/interface/interface.cpp)

function(zan_routine_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TABLE;FILE;DESCRIPTION;OUTPUT_DIRECTORY;DESTINATION"
    "")
  if(NOT arg_TABLE)
    message(FATAL_ERROR "zan_routine_library(${name}): no TABLE")
  endif()
  get_filename_component(table ${arg_TABLE} ABSOLUTE)
  get_filename_component(dir ${table} DIRECTORY)
  if(NOT arg_FILE)
    set(arg_FILE ${name}.exe)
  endif()
  if(NOT arg_DESCRIPTION)
    set(arg_DESCRIPTION "a routine library of the ZAN game")
  endif()
  string(TOUPPER ${name} macro)

  # Every routine folder: a new routine is a folder of its own and one line of the table.
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "^${dir}/[^/]+$")
  if(NOT sources)
    message(FATAL_ERROR "zan_routine_library(${name}): no routine folder below ${dir}")
  endif()
  add_library(${name}_core OBJECT ${sources})
  set_target_properties(${name}_core PROPERTIES CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name}_core PUBLIC ${dir} ${ZAN_GENERATED_DIR})
  target_link_libraries(${name}_core PUBLIC zanrt_headers)

  # The interface tool: the table and the routines as the library has them, its own build
  # identifier a stand-in (the table names it; the identifier is made from this tool's text).
  set(stub_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_interface_stub)
  file(CONFIGURE OUTPUT ${stub_dir}/zan/${name}_build.h CONTENT
    "// Generated: a stand-in for the interface tool, which makes the real identifier.\n#pragma once\n#define ${macro}_BUILD_ID \"interface\"\n")
  add_executable(${name}_interface ${ZAN_INTERFACE_SOURCE} ${table} $<TARGET_OBJECTS:${name}_core>)
  target_include_directories(${name}_interface PRIVATE ${stub_dir} ${dir})
  target_link_libraries(${name}_interface PRIVATE zanrt)

  # The build identifier: a hash of the interface text, rewritten only when the text changes.
  set(header ${ZAN_GENERATED_DIR}/zan/${name}_build.h)
  set(text ${CMAKE_CURRENT_BINARY_DIR}/${name}_interface.txt)
  add_custom_command(OUTPUT ${header} ${text}
    COMMAND ${name}_interface ${text}
    COMMAND ${CMAKE_COMMAND} -DOUT=${header} -DTEXT=${text} -DMACRO=${macro}_BUILD_ID
            -P ${PROJECT_SOURCE_DIR}/cmake/build_id.cmake
    DEPENDS ${name}_interface ${PROJECT_SOURCE_DIR}/cmake/build_id.cmake
    COMMENT "Computing the ${arg_FILE} build identifier from its interface" VERBATIM)
  add_custom_target(${name}_build_id DEPENDS ${header})

  # The file: the table, the frame's entry (the loader named in .interp, so that the kernel can
  # start it) and the routines; nothing exported but the table.
  add_library(${name} SHARED ${table} ${ZAN_LIBRARY_FRAME_DIR}/entry.cpp
    $<TARGET_OBJECTS:${name}_core>)
  target_include_directories(${name} PRIVATE ${dir} ${ZAN_GENERATED_DIR})
  target_compile_definitions(${name} PRIVATE ZAN_DYNAMIC_LINKER="${ZAN_DYNAMIC_LINKER}"
    "ZAN_LIBRARY_NOTICE=\"${arg_FILE} is ${arg_DESCRIPTION} and cannot be run as a program.\"")
  target_link_libraries(${name} PRIVATE zanrt)
  target_link_options(${name} PRIVATE -Wl,-e,zan_library_run_as_program -Wl,--no-undefined)
  add_dependencies(${name} ${name}_build_id)
  get_filename_component(stem ${arg_FILE} NAME_WE)
  get_filename_component(suffix ${arg_FILE} LAST_EXT)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${stem} SUFFIX "${suffix}"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(arg_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY})
  endif()
  if(arg_DESTINATION)
    # Executable like the programs beside it, so that started as a program it can say what it is.
    install(TARGETS ${name} LIBRARY DESTINATION ${arg_DESTINATION}
      PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                  WORLD_EXECUTE)
    # The identifier differs between architectures: in their own include directory.
    install(FILES ${header} DESTINATION ${ZAN_INSTALL_ARCH_INCLUDEDIR}/zan)
    zan_seal_library(${name} DESTINATION ${arg_DESTINATION})
  else()
    zan_seal_library(${name})
  endif()
endfunction()
