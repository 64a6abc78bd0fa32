# Finds the program loader that the toolchain links programs with (the -dynamic-linker that
# the compiler driver passes to the linker), with the build's flags (-m32 takes another).
function(zan_find_dynamic_linker out)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${flags} "-###" -x c++ /dev/null -o /dev/null
    ERROR_VARIABLE driver OUTPUT_QUIET RESULT_VARIABLE rc)
  string(REGEX MATCH "-dynamic-linker[\" ]+([^\" \n]+)" m "${driver}")
  if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "cannot tell the dynamic linker from ${CMAKE_CXX_COMPILER} -###")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
