# Writes OUT, a header defining MACRO as a routine library's build identifier: the first 128 bits
# of the SHA-256 of TEXT, the library's interface as its interface tool writes it (the table's
# layout, each routine's name and signature, the layout of every structure passed across). The
# text goes into the header as a comment, so a programmer sees what the identifier covers. OUT is
# rewritten only when it changes, so that nothing built with it is built again for a change of
# a routine's body.
file(READ ${TEXT} text)
string(SHA256 hash "${text}")
string(SUBSTRING ${hash} 0 32 id)
string(REGEX REPLACE "\n$" "" text "${text}")
string(REPLACE "\n" "\n//   " commented "${text}")
set(header "// Generated: the build identifier of the routine library, a hash of its interface:\n//   ${commented}\n#pragma once\n#define ${MACRO} \"${id}\"\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${header}")
  file(WRITE ${OUT} "${header}")
endif()
