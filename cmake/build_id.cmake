# Writes OUT, a header defining MACRO as a routine library's build identifier: the first 128 bits
# of the SHA-256 of the layout part of TEXT, the library's interface as its interface tool writes
# it (the table's layout, the layout of every structure and the values of every enumeration
# passed across: every line but the routines' own), after a first line naming the library by
# MACRO, so that two routine libraries of the same layout still have identifiers of their own. Each routine's line ("routine NAME
# SIGNATURE") is checked where a program looks the routine up, by its name and signature, so a
# routine added or changed keeps the identifier. The whole text goes into the header as a
# comment, so a programmer sees what the identifier covers and which routines the library had.
# OUT is rewritten only when it changes, so that nothing built with it is built again for a
# change of a routine's body.
file(STRINGS ${TEXT} lines)
set(layout "library ${MACRO}\n")
foreach(l IN LISTS lines)
  if(NOT l MATCHES "^routine ")
    string(APPEND layout "${l}\n")
  endif()
endforeach()
string(SHA256 hash "${layout}")
string(SUBSTRING ${hash} 0 32 id)
file(READ ${TEXT} text)
set(text "library ${MACRO}\n${text}")
string(REGEX REPLACE "\n$" "" text "${text}")
string(REPLACE "\n" "\n//   " commented "${text}")
set(header "// Generated: the build identifier of the routine library, a hash of its interface's layout part\n// (every line below but the routines'):\n//   ${commented}\n#pragma once\n#define ${MACRO} \"${id}\"\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${header}")
  file(WRITE ${OUT} "${header}")
endif()
