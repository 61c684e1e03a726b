# Shows that the layering check refuses what the layout forbids: a copy of
# the tree's sources, each case given one forbidden tie, must fail the check,
# and the check must name the file and the tie. The copy as it stands must
# pass, so that each refusal is the case's own.
#   cmake -DSOURCE_DIR=<top of the tree> -DROOMS=env,text,... -DCHECK=check_layering.cmake
#         -DWORK_DIR=<scratch> -P check_layering_refuses.cmake
cmake_minimum_required(VERSION 3.16)
foreach(var SOURCE_DIR ROOMS CHECK WORK_DIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "check_layering_refuses.cmake needs -D${var}=...")
  endif()
endforeach()

# The folders the check reads, their headers and sources alone.
set(copy ${WORK_DIR}/tree)
file(REMOVE_RECURSE ${copy})
file(MAKE_DIRECTORY ${copy})
foreach(folder include builder engine views capi platform testing cli python tests fuzz bench)
  if(IS_DIRECTORY ${SOURCE_DIR}/${folder})
    file(COPY ${SOURCE_DIR}/${folder} DESTINATION ${copy} FILES_MATCHING PATTERN "*.h" PATTERN "*.cpp")
  endif()
endforeach()

# run(<result var> <output var>)
function(run resultVar outputVar)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${copy} -DROOMS=${ROOMS} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${resultVar} ${result} PARENT_SCOPE)
  set(${outputVar} "${out}${err}" PARENT_SCOPE)
endfunction()

run(result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the layering check refuses the copy of the tree as it stands:\n${output}")
endif()

# file|line added at its end ("<sc>" for a semicolon)|words the refusal must hold
set(cases
  "builder/references.cpp|#include \"engine/TARNEngineImpl.h\"|builder/references.cpp includes engine/TARNEngineImpl.h"
  "builder/identifiers.cpp|void Launch(MORConverterXWOLDEngine& engine) { engine.LaunchXWOLD()<sc> }|builder/identifiers.cpp uses MORConverterXWOLDEngine otherwise"
  "builder/references.cpp|static const HRESULT kScope = &MORConverterXWOLDEngine::BuildScope<sc>|uses MORConverterXWOLDEngine::BuildScope"
  "engine/TARNEngineImpl.cpp|#include \"builder/TARNBuilderImpl.h\"|engine/TARNEngineImpl.cpp includes builder/TARNBuilderImpl.h"
  "views/bom.cpp|#include \"tarnxml/MORConverterTARNBuilder.h\"|views/bom.cpp includes tarnxml/MORConverterTARNBuilder.h, the face of builder/"
  "builder/documents.cpp|#include \"tarnxml/ExchangeDocument.h\"|builder/documents.cpp includes tarnxml/ExchangeDocument.h, the face of views/"
  "platform/design/Stamp.cpp|#include \"tarnxml/MORConverterXWOLDEngine.h\"|platform/design/Stamp.cpp includes tarnxml/MORConverterXWOLDEngine.h"
  "platform/text/ascii.h|#include \"platform/xml/MORXMLDOM.h\"|platform/text/ascii.h includes platform/xml/MORXMLDOM.h"
  "views/bom.cpp|#include \"builder/TARNNodeAttr.h\"|views/bom.cpp includes builder/TARNNodeAttr.h")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 target)
  list(GET parts 1 added)
  list(GET parts 2 words)
  string(REPLACE "<sc>" ";" added "${added}")
  if(NOT EXISTS ${copy}/${target})
    message(FATAL_ERROR "the case's file ${target} is not in the tree: the case needs another file")
  endif()
  file(READ ${copy}/${target} original)
  file(APPEND ${copy}/${target} "\n${added}\n")
  run(result output)
  file(WRITE ${copy}/${target} "${original}")
  if(result EQUAL 0)
    message(FATAL_ERROR "the layering check let through ${target} with: ${added}")
  endif()
  string(FIND "${output}" "${words}" said)
  if(said EQUAL -1)
    message(FATAL_ERROR "the layering check refused ${target} with ${added} without saying \"${words}\":\n${output}")
  endif()
endforeach()
list(LENGTH cases count)
message(STATUS "the layering check refuses each of ${count} forbidden ties")
