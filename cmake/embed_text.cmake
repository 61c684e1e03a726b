# Writes a C++ source that holds the text of a file as one constant:
#   cmake -DINPUT=<file> -DOUTPUT=<source> -DNAME=<constant> -P embed_text.cmake
# The text stands in a raw string literal, so it must not hold its closing
# delimiter.
file(READ ${INPUT} text)
string(FIND "${text}" ")tarnxml_embedded\"" found)
if(NOT found EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the closing delimiter of the raw string")
endif()
file(WRITE ${OUTPUT}.new "// Generated from ${INPUT}; do not edit.\nextern const char ${NAME}[];\nconst char ${NAME}[] = R\"tarnxml_embedded(${text})tarnxml_embedded\";\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.new ${OUTPUT})
file(REMOVE ${OUTPUT}.new)
