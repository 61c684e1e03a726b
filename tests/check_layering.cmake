# Fails when a room of platform/ includes a header of a room that is not
# below it, the builder and the engine use each other otherwise than through
# the one tie upward the product asks for (the builder uses the engine's
# static services: the fingerprint, and the modification time with its
# text; the engine launches the builder through its public class), a part
# of the library includes the public face of a part beside or above it, the
# library outside platform/ includes a system header of file
# access (the env is its one way to files), the library includes program or
# test code, the program (cli/) or the C face (capi/)
# includes anything of the library but its public headers, or a header's include
# guard does not follow its path (TARNXML_ and the path from the top of the
# tree, or from include/tarnxml/ for a public header, upper case, with "_" for
# "/" and ".": builder/TARNNodeAttr.h has TARNXML_BUILDER_TARNNODEATTR_H), or a
# source opens with a header of its own folder (or a public header) that does
# not share its stem.
#   cmake -DSOURCE_DIR=<top of the tree> -DROOMS=env,text,... -P check_layering.cmake
# ROOMS lists the rooms from the bottom up (TARNXML_ROOMS of
# platform/CMakeLists.txt): a room may include its own headers, those of the
# rooms before it, and the public headers under include/.
cmake_minimum_required(VERSION 3.16)
if(NOT SOURCE_DIR OR NOT ROOMS)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<tree> -DROOMS=<room,...> -P check_layering.cmake")
endif()
string(REPLACE "," ";" rooms "${ROOMS}")

set(problems "")

# Every folder of platform/ is a declared room.
file(GLOB entries LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/platform ${SOURCE_DIR}/platform/*)
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY ${SOURCE_DIR}/platform/${entry} AND NOT entry IN_LIST rooms)
    string(APPEND problems "  platform/${entry} is not a declared room\n")
  endif()
endforeach()

# check(<file> <allowed top folders> <allowed rooms> [<allowed header>...]):
# the headers listed after the rooms are allowed one by one, from a top
# folder that is not.
function(check file tops allowedRooms)
  set(allowedHeaders ${ARGN})
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(header "${CMAKE_MATCH_1}")
    if(NOT header MATCHES "/")
      continue()  # a header next to the file
    endif()
    string(REGEX MATCH "^[^/]+" top "${header}")
    if(top STREQUAL "platform")
      string(REGEX MATCH "^platform/([^/]+)/" ignored "${header}")
      if(NOT CMAKE_MATCH_1 IN_LIST allowedRooms)
        string(APPEND problems "  ${shown} includes ${header}\n")
      endif()
    elseif(NOT top IN_LIST tops AND NOT header IN_LIST allowedHeaders)
      if(allowedHeaders)
        string(APPEND problems "  ${shown} includes ${header} (of ${top}/ it may include ${allowedHeaders} alone)\n")
      else()
        string(APPEND problems "  ${shown} includes ${header}\n")
      endif()
    endif()
  endforeach()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

set(below "")
foreach(room IN LISTS rooms)
  list(APPEND below ${room})
  file(GLOB files ${SOURCE_DIR}/platform/${room}/*.h ${SOURCE_DIR}/platform/${room}/*.cpp)
  foreach(file IN LISTS files)
    check(${file} "tarnxml" "${below}")
  endforeach()
endforeach()

# The builder and the engine sit on the rooms; neither reaches the program
# or the test code. The one tie upward is the builder's use of the engine's
# static services: the fingerprint and the modification time of the public
# class, and the time's text of engine/static_services.h. The engine
# constructs and runs a builder through the builder's public class, and
# includes none of the builder's own headers.
set(engineServices "engine/static_services.h")
set(engineMembers "Sha256;GetTimeModified")
string(REPLACE ";" " and " engineMembersShown "${engineMembers}")
file(GLOB files ${SOURCE_DIR}/builder/*.h ${SOURCE_DIR}/builder/*.cpp)
foreach(file IN LISTS files)
  check(${file} "tarnxml;builder" "${rooms}" ${engineServices})
  # Of the engine's public class, the static services alone.
  file(STRINGS ${file} uses REGEX "MORConverterXWOLDEngine")
  file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
  foreach(line IN LISTS uses)
    if(line MATCHES "^[ \t]*#[ \t]*include")
      continue()
    endif()
    string(REGEX REPLACE "MORConverterXWOLDEngine::([A-Za-z0-9_]+)" "" rest "${line}")
    string(REGEX MATCHALL "MORConverterXWOLDEngine::([A-Za-z0-9_]+)" members "${line}")
    foreach(member IN LISTS members)
      string(REGEX REPLACE "^MORConverterXWOLDEngine::" "" member "${member}")
      if(NOT member IN_LIST engineMembers)
        string(APPEND problems "  ${shown} uses MORConverterXWOLDEngine::${member} (of the engine the builder uses the static services ${engineMembersShown} alone)\n")
      endif()
    endforeach()
    if(rest MATCHES "MORConverterXWOLDEngine")
      string(APPEND problems "  ${shown} uses MORConverterXWOLDEngine otherwise than through its static services ${engineMembersShown}: ${line}\n")
    endif()
  endforeach()
endforeach()
file(GLOB files ${SOURCE_DIR}/engine/*.h ${SOURCE_DIR}/engine/*.cpp)
foreach(file IN LISTS files)
  check(${file} "tarnxml;engine" "${rooms}")
endforeach()

# The public faces of the parts of the library: the builder's class, the
# engine's, the views' document and the C face. A part of the library (a
# room of platform/, the builder, the engine, the views) includes a face of
# its own, or one of the ties the product asks for: the engine launches the
# builder, the builder uses the engine's static services (checked member by
# member above). The shared types of include/tarnxml/ are open to all.
set(faces
  "tarnxml/MORConverterTARNBuilder.h|builder|engine"
  "tarnxml/MORConverterXWOLDEngine.h|engine|builder"
  "tarnxml/ExchangeDocument.h|views|"
  "tarnxml/tarnxml.h|capi|")
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/platform/*.h ${SOURCE_DIR}/platform/*.cpp
  ${SOURCE_DIR}/builder/*.h ${SOURCE_DIR}/builder/*.cpp ${SOURCE_DIR}/engine/*.h ${SOURCE_DIR}/engine/*.cpp
  ${SOURCE_DIR}/views/*.h ${SOURCE_DIR}/views/*.cpp)
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" part "${file}")
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]tarnxml/")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "#[ \t]*include[ \t]*[\"<](tarnxml/[^\">]+)[\">]")
      continue()
    endif()
    set(header "${CMAKE_MATCH_1}")
    foreach(face IN LISTS faces)
      string(REPLACE "|" ";" fields "${face}")
      list(GET fields 0 faceHeader)
      list(GET fields 1 owner)
      list(GET fields 2 tied)
      if(header STREQUAL faceHeader AND NOT part STREQUAL owner AND NOT part STREQUAL tied)
        string(APPEND problems "  ${file} includes ${header}, the face of ${owner}/ (${part}/ does not use ${owner}/)\n")
      endif()
    endforeach()
  endforeach()
endforeach()

# The views sit on the rooms too, beside the builder and the engine.
file(GLOB files ${SOURCE_DIR}/views/*.h ${SOURCE_DIR}/views/*.cpp)
if(NOT files)
  string(APPEND problems "  views/ holds no source to check\n")
endif()
foreach(file IN LISTS files)
  check(${file} "tarnxml;views" "${rooms}")
endforeach()

# The C face stands on the public C++ classes and its own code only, as a
# host would: it is a host of its own, inside the library.
file(GLOB files ${SOURCE_DIR}/capi/*.h ${SOURCE_DIR}/capi/*.cpp)
if(NOT files)
  string(APPEND problems "  capi/ holds no source to check\n")
endif()
foreach(file IN LISTS files)
  check(${file} "tarnxml;capi" "")
endforeach()

# The program stands on the public headers and its own code only.
file(GLOB files ${SOURCE_DIR}/cli/*.h ${SOURCE_DIR}/cli/*.cpp)
if(NOT files)
  string(APPEND problems "  cli/ holds no source to check\n")
endif()
foreach(file IN LISTS files)
  check(${file} "tarnxml;cli" "")
endforeach()

# The Python module stands on the public headers alone, as any host would.
file(GLOB files ${SOURCE_DIR}/python/*.h ${SOURCE_DIR}/python/*.cpp)
foreach(file IN LISTS files)
  check(${file} "tarnxml" "")
endforeach()

# Outside platform/ the library reaches files through the env alone; the
# program keeps the few system headers it needs for its terminal and its
# output file, and no more than those.
set(fileAccessHeaders "fcntl.h;unistd.h;sys/stat.h;poll.h;dirent.h")
# forbid(<file> <headers> <why>)
function(forbid file headers why)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
  foreach(line IN LISTS includes)
    if(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>" AND CMAKE_MATCH_1 IN_LIST headers)
      string(APPEND problems "  ${shown} includes <${CMAKE_MATCH_1}> (${why})\n")
    endif()
  endforeach()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()
file(GLOB files ${SOURCE_DIR}/builder/*.h ${SOURCE_DIR}/builder/*.cpp ${SOURCE_DIR}/engine/*.h
  ${SOURCE_DIR}/engine/*.cpp ${SOURCE_DIR}/views/*.h ${SOURCE_DIR}/views/*.cpp ${SOURCE_DIR}/capi/*.h
  ${SOURCE_DIR}/capi/*.cpp)
foreach(file IN LISTS files)
  forbid(${file} "${fileAccessHeaders}" "the library reaches files through the env")
endforeach()
file(GLOB files ${SOURCE_DIR}/cli/*.h ${SOURCE_DIR}/cli/*.cpp)
foreach(file IN LISTS files)
  forbid(${file} "poll.h;dirent.h" "the program reads documents through the library")
endforeach()

# Include guards.
file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/include/*.h ${SOURCE_DIR}/builder/*.h ${SOURCE_DIR}/engine/*.h ${SOURCE_DIR}/views/*.h
  ${SOURCE_DIR}/capi/*.h ${SOURCE_DIR}/platform/*.h ${SOURCE_DIR}/testing/*.h ${SOURCE_DIR}/cli/*.h ${SOURCE_DIR}/python/*.h
  ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/fuzz/*.h ${SOURCE_DIR}/bench/*.h)
foreach(header IN LISTS headers)
  string(REGEX REPLACE "^include/tarnxml/" "" guard "${header}")
  string(REGEX REPLACE "\\.h$" "" guard "${guard}")
  string(TOUPPER "TARNXML_${guard}_H" guard)
  string(REGEX REPLACE "[^A-Z0-9_]" "_" guard "${guard}")
  file(STRINGS ${SOURCE_DIR}/${header} lines REGEX "^#(ifndef|define) ")
  list(LENGTH lines count)
  if(count LESS 2)
    string(APPEND problems "  ${header} has no include guard (${guard})\n")
    continue()
  endif()
  list(GET lines 0 first)
  list(GET lines 1 second)
  if(NOT first STREQUAL "#ifndef ${guard}" OR NOT second STREQUAL "#define ${guard}")
    string(APPEND problems "  ${header} is guarded by '${first}', not ${guard}\n")
  endif()
endforeach()

# A source that implements a header opens with it and carries its stem:
# builder/TARNBuilderImpl.cpp opens with builder/TARNBuilderImpl.h, and the
# source of a public header, in the part that implements it, with that public
# header (views/ExchangeDocument.cpp with tarnxml/ExchangeDocument.h).
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/builder/*.cpp ${SOURCE_DIR}/engine/*.cpp ${SOURCE_DIR}/views/*.cpp ${SOURCE_DIR}/capi/*.cpp
  ${SOURCE_DIR}/platform/*.cpp
  ${SOURCE_DIR}/testing/*.cpp ${SOURCE_DIR}/cli/*.cpp ${SOURCE_DIR}/python/*.cpp ${SOURCE_DIR}/tests/support/*.cpp
  ${SOURCE_DIR}/fuzz/*.cpp ${SOURCE_DIR}/bench/*.cpp)
foreach(source IN LISTS sources)
  file(STRINGS ${SOURCE_DIR}/${source} opening REGEX "^#[ \t]*include[ \t]" LIMIT_COUNT 1)
  if(NOT opening MATCHES "\"([^\"]+)\\.h\"")
    continue()  # opens with a system header: it implements none of ours
  endif()
  set(header "${CMAKE_MATCH_1}")
  get_filename_component(folder ${source} DIRECTORY)
  get_filename_component(headerFolder ${header} DIRECTORY)
  string(REGEX REPLACE "^tests/" "" testFolder "${folder}")
  if(NOT headerFolder STREQUAL folder AND NOT headerFolder STREQUAL "tarnxml" AND NOT headerFolder STREQUAL testFolder)
    continue()  # opens with a header of another part: it implements none of its own folder
  endif()
  get_filename_component(stem ${source} NAME_WE)
  get_filename_component(headerStem ${header} NAME_WE)
  if(NOT stem STREQUAL headerStem)
    string(APPEND problems "  ${source} opens with ${header}.h: a source and the header it implements share a stem\n")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "includes that run against the layering (rooms from the bottom: ${ROOMS}):\n${problems}")
endif()
message(STATUS "every include runs down the rooms: ${ROOMS}")
