# Shows that the export check refuses an export map that names anything but
# public members: a copy of the map given a pattern, a private member or a
# member of an implementation class must fail the check, and the check must
# say which entry and why.
#   cmake -DLIBRARY=libtarnxml.so -DNM=nm -DMAP=tarnxml.map -DCHECK=check_exports.cmake
#         -DWORK_DIR=<scratch> -P check_exports_refuses.cmake
cmake_minimum_required(VERSION 3.16)
foreach(var LIBRARY NM MAP CHECK WORK_DIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "check_exports_refuses.cmake needs -D${var}=...")
  endif()
endforeach()

file(READ ${MAP} map)
string(FIND "${map}" "      \"tarnxml::LibraryVersion()\";" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${MAP} does not list tarnxml::LibraryVersion(): nothing to add an entry after")
endif()
file(MAKE_DIRECTORY ${WORK_DIR})

# entry (its ";" added when it is written), and the words the refusal must hold
set(cases
  "MORConverterTARNBuilder::*|(not one quoted name)"
  "\"MORConverterTARNBuilder::_GetFiles(MORListValMORUnicodeString&, MORListValMORUnicodeString&)\"|(a private member)"
  "\"TARNBuilderImpl::Build()\"|(an implementation class)")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 entry)
  list(GET parts 1 reason)
  math(EXPR index "${index} + 1")
  set(bad ${WORK_DIR}/refused-${index}.map)
  string(REPLACE "      \"tarnxml::LibraryVersion()\";" "      \"tarnxml::LibraryVersion()\";\n      ${entry};" text "${map}")
  file(WRITE ${bad} "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DLIBRARY=${LIBRARY} -DNM=${NM} -DMAP=${bad} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(result EQUAL 0)
    message(FATAL_ERROR "the export check let through a map that lists ${entry}")
  endif()
  string(FIND "${out}${err}" "${reason}" said)
  if(said EQUAL -1)
    message(FATAL_ERROR "the export check refused ${entry} without saying ${reason}:\n${out}${err}")
  endif()
endforeach()
message(STATUS "the export check refuses a pattern, a private member and an implementation class")
