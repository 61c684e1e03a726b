# Fails when the shared library exports a defined symbol that does not belong
# to MORConverterTARNBuilder, MORConverterXWOLDEngine or tarnxml::ExchangeDocument
# and is not tarnxml::Diff or the version query tarnxml::LibraryVersion(), or
# when one of the required ones is missing; and when it
# holds code of the archives in FOREIGN (the test doubles, the program's own
# code): none of the functions those define may be defined in the library,
# exported or not.
#   cmake -DLIBRARY=libtarnxml.so -DNM=nm [-DFOREIGN=a.a,b.a] -P check_exports.cmake
cmake_minimum_required(VERSION 3.16)
if(NOT LIBRARY OR NOT NM)
  message(FATAL_ERROR "usage: cmake -DLIBRARY=<shared library> -DNM=<nm> -P check_exports.cmake")
endif()

execute_process(COMMAND ${NM} -D -C --defined-only ${LIBRARY}
  RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()

set(classes "MORConverterTARNBuilder|MORConverterXWOLDEngine")
set(allowed
  "^(${classes})::"
  "^(vtable|typeinfo|typeinfo name) for (${classes})$"
  "^tarnxml::LibraryVersion\\(\\)$"
  "^tarnxml::ExchangeDocument::"
  "^tarnxml::Diff\\(tarnxml::ExchangeDocument const&, tarnxml::ExchangeDocument const&, bool\\)$"
  # Markers every shared object carries.
  "^(_init|_fini|_edata|_end|__bss_start)$")

string(REPLACE "\n" ";" lines "${listing}")
# Symbols that must be exported, each a pattern: the build, the services,
# the version query, the messages of both classes, and the switches and
# figures the program's check and strict builds use.
set(required
  "^MORConverterTARNBuilder::Build\\(\\)$"
  "^MORConverterXWOLDEngine::Sha256\\("
  "^tarnxml::LibraryVersion\\(\\)$"
  "^MORConverterTARNBuilder::Messages\\(\\) const$"
  "^MORConverterXWOLDEngine::Messages\\(\\) const$")
foreach(member SetCheckOnly SetStrict CheckOnly Strict InstancesNotWritten Counts)
  list(APPEND required "^MORConverterTARNBuilder::${member}\\(")
endforeach()
# The views of a written document.
foreach(member Read Path Counts VisitTree Tree BillOfMaterials)
  list(APPEND required "^tarnxml::ExchangeDocument::${member}(\\(|.abi:)")
endforeach()
list(APPEND required "^tarnxml::ExchangeDocument::~ExchangeDocument\\(\\)$"
  "^tarnxml::Diff\\(tarnxml::ExchangeDocument const&, tarnxml::ExchangeDocument const&, bool\\)$")
set(found "")

set(unexpected "")
foreach(line IN LISTS lines)
  # "<address> <type> <name>"; the name may hold spaces.
  if(NOT line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(ok FALSE)
  foreach(pattern IN LISTS allowed)
    if(name MATCHES "${pattern}")
      set(ok TRUE)
    endif()
  endforeach()
  if(NOT ok)
    string(APPEND unexpected "  ${name}\n")
  endif()
  foreach(pattern IN LISTS required)
    if(name MATCHES "${pattern}")
      list(APPEND found "${pattern}")
    endif()
  endforeach()
endforeach()

if(unexpected)
  message(FATAL_ERROR "${LIBRARY} exports symbols outside the public classes, the diff and the version query:\n${unexpected}")
endif()
set(missing "")
foreach(pattern IN LISTS required)
  if(NOT pattern IN_LIST found)
    string(APPEND missing "  ${pattern}\n")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${LIBRARY} does not export a symbol matching each of:\n${missing}")
endif()
message(STATUS "${LIBRARY}: only the public classes, the diff and the version query are exported")

if(NOT FOREIGN)
  return()
endif()
# Every symbol the library defines, hidden ones included.
execute_process(COMMAND ${NM} -C --defined-only ${LIBRARY}
  RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(defined "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    list(APPEND defined "${CMAKE_MATCH_1}")
  endif()
endforeach()
# Without its symbol table (a stripped library) nothing could be found.
if(NOT "tarnxml::PlatformCall(tarnxml::Call)" IN_LIST defined)
  message(FATAL_ERROR "${LIBRARY} has no symbol table to check (tarnxml::PlatformCall is not listed)")
endif()

string(REPLACE "," ";" archives "${FOREIGN}")
set(found "")
foreach(archive IN LISTS archives)
  execute_process(COMMAND ${NM} -C --defined-only ${archive}
    RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${archive}: ${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(count 0)
  foreach(line IN LISTS lines)
    # Functions and data of the archive's own, not the inline and template
    # code (weak) that any object may hold a copy of.
    if(NOT line MATCHES "^[0-9a-fA-F]+ [TDRB] (.+)$")
      continue()
    endif()
    math(EXPR count "${count} + 1")
    if("${CMAKE_MATCH_1}" IN_LIST defined)
      string(APPEND found "  ${CMAKE_MATCH_1} (from ${archive})\n")
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${archive} defines no symbol: nothing to compare")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "${LIBRARY} holds test or program code:\n${found}")
endif()
message(STATUS "${LIBRARY}: none of the code of ${FOREIGN}")
