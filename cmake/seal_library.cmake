# Sealing a routine library: the seal note linked in, and its checksum written after every step
# that rewrites the file, the link in the build tree and the copy (and strip) of `cmake --install`.
# A packager that rewrites the installed file again runs BUILD/bin/zan_seal FILE afterwards.
set(ZAN_SEAL_NOTE_SOURCE ${PROJECT_SOURCE_DIR}/zanlib/seal_note.cpp)

# zan_seal_library(TARGET [DESTINATION DIR]): DIR as given to install(TARGETS), relative to the
# install prefix or absolute; without it the file is sealed in the build tree only.
function(zan_seal_library target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESTINATION" "")
  target_sources(${target} PRIVATE ${ZAN_SEAL_NOTE_SOURCE})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/runtime)
  add_dependencies(${target} zan_seal)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND $<TARGET_FILE:zan_seal> $<TARGET_FILE:${target}> VERBATIM)
  if(arg_DESTINATION)
    install(CODE "
      set(sealed \"${arg_DESTINATION}/$<TARGET_FILE_NAME:${target}>\")
      if(NOT IS_ABSOLUTE \"\${sealed}\")
        set(sealed \"\${CMAKE_INSTALL_PREFIX}/\${sealed}\")
      endif()
      message(STATUS \"Sealing: \$ENV{DESTDIR}\${sealed}\")
      execute_process(COMMAND \"$<TARGET_FILE:zan_seal>\" \"\$ENV{DESTDIR}\${sealed}\"
        RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"cannot seal \$ENV{DESTDIR}\${sealed}\")
      endif()")
  endif()
endfunction()
