# Fails when the shared library's exports differ from the names the export
# map (MAP) lists, or when the map lists anything but public members by
# their whole names: a pattern, a private member (its name begins with an underscore) or an
# implementation class; when one of the symbols the program needs is not
# exported (the program's calls and the views of a written document); and
# when the library holds code of the archives in FOREIGN (the
# test doubles, the program's own code): none of the functions those define
# may be defined in the library, exported or not.
#   cmake -DLIBRARY=libtarnxml.so -DNM=nm -DMAP=tarnxml.map [-DFOREIGN=a.a,b.a] -P check_exports.cmake
cmake_minimum_required(VERSION 3.16)
if(NOT LIBRARY OR NOT NM OR NOT MAP)
  message(FATAL_ERROR "usage: cmake -DLIBRARY=<shared library> -DNM=<nm> -DMAP=<export map> -P check_exports.cmake")
endif()

# The map's names: every line of its global part is one quoted, whole name.
file(READ ${MAP} map)
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" map "${map}")
if(NOT map MATCHES "global:(.*)local:")
  message(FATAL_ERROR "${MAP} has no global and local parts")
endif()
# Every entry ends in ";", which is also CMake's list separator.
string(REPLACE ";" "" map "${CMAKE_MATCH_1}")
string(REPLACE "\n" ";" mapLines "${map}")
set(listed "")
set(refused "")
foreach(line IN LISTS mapLines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^extern \"C\\+\\+\" {$" OR line STREQUAL "}")
    continue()
  endif()
  if(NOT line MATCHES "^\"([^\"]+)\"$")
    string(APPEND refused "  ${line} (not one quoted name)\n")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  # A quoted name is matched as written; a pattern would be unquoted. The
  # member is the last part of the name before its parameters.
  string(REGEX REPLACE "\\(.*$" "" member "${name}")
  string(REGEX REPLACE "^.*::" "" member "${member}")
  if(member MATCHES "^~?_")
    string(APPEND refused "  ${name} (a private member)\n")
  elseif(name MATCHES "Impl")
    string(APPEND refused "  ${name} (an implementation class)\n")
  else()
    list(APPEND listed "${name}")
  endif()
endforeach()
if(refused)
  message(FATAL_ERROR "${MAP} exports what is not a public member:\n${refused}")
endif()

execute_process(COMMAND ${NM} -D -C --defined-only ${LIBRARY}
  RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()

# Markers every shared object carries.
set(markers _init _fini _edata _end __bss_start)

string(REPLACE "\n" ";" lines "${listing}")
# Symbols the program and the hosts cannot do without, each a pattern: the
# build, the services, the version query, the messages of both classes, the
# switches and figures the program's check and strict builds use, and the
# views of a written document.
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
foreach(member Read Path Counts VisitTree Tree BillOfMaterials Structure WhereUsed)
  list(APPEND required "^tarnxml::ExchangeDocument::${member}(\\(|.abi:)")
endforeach()
# The C face: a host of another compiler builds, reads the messages and
# stops through these.
foreach(call create destroy build stop message_count message)
  list(APPEND required "^tarnxml_builder_${call}$")
endforeach()
list(APPEND required "^tarnxml_version$")
list(APPEND required "^tarnxml::ExchangeDocument::~ExchangeDocument\\(\\)$"
  "^tarnxml::Diff\\(tarnxml::ExchangeDocument const&, tarnxml::ExchangeDocument const&, bool\\)$"
  "^tarnxml::Diff\\(tarnxml::ExchangeDocument const&, tarnxml::ExchangeDocument const&, bool, std::vector<tarnxml::Message"
  "^tarnxml::DiffBillsOfMaterials\\(tarnxml::ExchangeDocument const&, tarnxml::ExchangeDocument const&, bool, ")
set(found "")
set(exported "")

set(unexpected "")
foreach(line IN LISTS lines)
  # "<address> <type> <name>"; the name may hold spaces.
  if(NOT line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  if(name IN_LIST markers)
    continue()
  endif()
  list(APPEND exported "${name}")
  if(NOT name IN_LIST listed)
    string(APPEND unexpected "  ${name}\n")
  endif()
  foreach(pattern IN LISTS required)
    if(name MATCHES "${pattern}")
      list(APPEND found "${pattern}")
    endif()
  endforeach()
endforeach()

if(unexpected)
  message(FATAL_ERROR "${LIBRARY} exports symbols that ${MAP} does not list:\n${unexpected}")
endif()
set(missing "")
foreach(name IN LISTS listed)
  if(NOT name IN_LIST exported)
    string(APPEND missing "  ${name} (listed in ${MAP})\n")
  endif()
endforeach()
foreach(pattern IN LISTS required)
  if(NOT pattern IN_LIST found)
    string(APPEND missing "  ${pattern}\n")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${LIBRARY} does not export:\n${missing}")
endif()
message(STATUS "${LIBRARY}: exactly the public members that ${MAP} lists are exported")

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
