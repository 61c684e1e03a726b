# Installs a build tree into a scratch prefix and runs the Python package's
# tests against the installed package: imported from PREFIX/PYTHON_DIR, where
# the install put it, with the library found from the module's own place.
foreach(var BUILD_DIR WORK_DIR PYTHON_DIR PYTEST)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "check_python_install.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the install failed (${result}):\n${err}")
endif()
set(site ${prefix}/${PYTHON_DIR})
foreach(file __init__.py _api.py _checks.py _errors.py _results.py _core.pyi py.typed)
  if(NOT EXISTS ${site}/tarnxml/${file})
    message(FATAL_ERROR "the install has no ${PYTHON_DIR}/tarnxml/${file}")
  endif()
endforeach()
list(GET PYTEST 0 python)
# The package is the installed one, and the library it loads the installed one too.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${site} ${python} -c
          "import tarnxml, tarnxml._core, sys; print(tarnxml.__file__); print(open('/proc/self/maps').read())"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed package cannot be imported (${result}):\n${err}")
endif()
string(FIND "${out}" "${site}/tarnxml/__init__.py" at)
if(at EQUAL -1)
  message(FATAL_ERROR "Python took another tarnxml than the installed one:\n${out}")
endif()
string(REGEX MATCH "[^ \n]*/libtarnxml\\.so[^ \n]*" library "${out}")
string(FIND "${library}" "${prefix}/" at)
if(NOT at EQUAL 0)
  message(FATAL_ERROR "the installed module loaded '${library}', not the library of ${prefix}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ENVIRONMENT} PYTHONPATH=${site} ${PYTEST}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the Python tests failed against the install in ${prefix}")
endif()
