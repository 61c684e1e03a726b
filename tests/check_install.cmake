# Installs a build tree into a scratch prefix, then builds and runs a small
# program against the installed library: through its CMake package and
# through pkg-config; and the same for a program written in C against the C
# face (C_CONSUMER_DIR, built with the C compiler CC).
foreach(var BUILD_DIR WORK_DIR CONSUMER_DIR C_CONSUMER_DIR LIBDIR VERSION CXX CC)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "check_install.cmake needs -D${var}=...")
  endif()
endforeach()

# Runs a command and stops the check when it fails.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${ARGN}\n${out}${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# The fingerprint must not be switched off by the caller's environment.
unset(ENV{tarnGen_NoSha256})

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(missing ${WORK_DIR}/missing-folder)
# A folder with a broken part and one whose product places a missing part: the
# consumer must print the file, line and text of the reason and the warning.
set(broken ${WORK_DIR}/broken-folder)
set(warned ${WORK_DIR}/warned-folder)
file(WRITE ${broken}/Broken.MORPart "<DesignDocument name=\"Broken\">\n<Instance></Link>\n</DesignDocument>\n")
file(WRITE ${warned}/Bike.MORProduct
  "<DesignDocument name=\"Bike\">\n\n<Instance name=\"Gone.1\" reference=\"Gone.MORPart\"/>\n</DesignDocument>\n")
# The C host's folders, the same documents, one pair for each way it is
# built: its whole build must find no document there before it.
foreach(way cmake pc)
  file(COPY ${broken}/Broken.MORPart DESTINATION ${WORK_DIR}/c-${way}/broken)
  file(COPY ${warned}/Bike.MORProduct DESTINATION ${WORK_DIR}/c-${way}/warned)
endforeach()

# The consumer's output holds the broken part's error and the warning, and
# the flat bill of materials of the document that was written.
function(check_messages output)
  foreach(expected
      "error: ${broken}/Broken.MORPart:2: malformed XML"
      "warning: ${warned}/Bike.MORProduct:3: instance 'Gone.1' places 'Gone.MORPart', which does not exist"
      "bom: 0 Bike 1"
      "${warned}/TARNXML.xml: the same as itself"
      "used: Bike 0")
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the consumer did not print \"${expected}\":\n${output}")
    endif()
  endforeach()
endfunction()

# The C host's output: the error and the warning with their kind, file and
# line, the stop, and every phase (it checks the same itself, and its exit
# status says so).
function(check_c_messages output folders)
  foreach(expected
      "error: ${folders}/broken/Broken.MORPart:2: malformed XML"
      "[other]"
      "stopped: the build was stopped"
      "warning: ${folders}/warned/Bike.MORProduct:3: instance 'Gone.1' places 'Gone.MORPart', which does not exist"
      "[missing-document]"
      "phase: listing\nphase: reading design documents\nphase: building nodes\nphase: writing"
      "counts: 1 products, 1 files"
      "all checks hold")
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the C consumer did not print \"${expected}\":\n${output}")
    endif()
  endforeach()
endfunction()

run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file
    ${LIBDIR}/libtarnxml.so
    include/tarnxml/MORConverterTARNBuilder.h
    include/tarnxml/MORConverterXWOLDEngine.h
    include/tarnxml/MORTypes.h
    include/tarnxml/tarnGen_Param.h
    include/tarnxml/export.h
    include/tarnxml/version.h
    include/tarnxml/Messages.h
    include/tarnxml/Progress.h
    include/tarnxml/DocumentCounts.h
    include/tarnxml/ExchangeDocument.h
    include/tarnxml/tarnxml.h
    ${LIBDIR}/cmake/tarnxml/tarnxmlConfig.cmake
    ${LIBDIR}/cmake/tarnxml/tarnxmlConfigVersion.cmake
    ${LIBDIR}/pkgconfig/tarnxml.pc
    bin/tarnxml)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()

# The installed program is a consumer of the installed library: it loads
# libtarnxml.so from the prefix (its run path) and prints the broken part's
# reason from the public message fields.
find_program(LDD_EXECUTABLE ldd)
if(LDD_EXECUTABLE)
  run("ldd of the installed program" ${LDD_EXECUTABLE} ${prefix}/bin/tarnxml)
  string(REGEX MATCH "libtarnxml\\.so[^\n]*" linked "${run_output}")
  if(NOT linked MATCHES "=> ${prefix}/")
    message(FATAL_ERROR "the installed tarnxml does not load the installed libtarnxml.so:\n${run_output}")
  endif()
endif()
execute_process(COMMAND ${prefix}/bin/tarnxml build ${broken}
  RESULT_VARIABLE program_result OUTPUT_VARIABLE program_out ERROR_VARIABLE program_err)
string(FIND "${program_err}" "tarnxml: error: ${broken}/Broken.MORPart:2: malformed XML" at)
if(NOT program_result EQUAL 1 OR at EQUAL -1)
  message(FATAL_ERROR "the installed tarnxml on a broken part gave ${program_result}:\n${program_out}${program_err}")
endif()

set(extra_flags "")
if(SANITIZE)
  set(extra_flags "-fsanitize=${SANITIZE}")
endif()

# Through the CMake package. The packages of the private libraries are made
# unfindable: the consumer must not need them.
set(generator_args "")
if(GENERATOR)
  set(generator_args -G ${GENERATOR})
endif()
run("configuring the consumer" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/cmake-consumer ${generator_args}
  -DCMAKE_CXX_COMPILER=${CXX}
  -DCMAKE_PREFIX_PATH=${prefix}
  -DTARNXML_EXPECTED_VERSION=${VERSION}
  -DCMAKE_DISABLE_FIND_PACKAGE_pugixml=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_OpenSSL=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON
  "-DCMAKE_CXX_FLAGS=${extra_flags}"
  "-DCMAKE_EXE_LINKER_FLAGS=${extra_flags}")
run("building the consumer" ${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-consumer)
run("running the consumer (CMake package)" ${WORK_DIR}/cmake-consumer/tarnxml_consumer ${missing} ${broken} ${warned})
check_messages("${run_output}")
message(STATUS "CMake package: ${run_output}")

# The C host through the CMake package, in a project that enables C alone.
run("configuring the C consumer" ${CMAKE_COMMAND} -S ${C_CONSUMER_DIR} -B ${WORK_DIR}/cmake-c-consumer ${generator_args}
  -DCMAKE_C_COMPILER=${CC}
  -DCMAKE_PREFIX_PATH=${prefix}
  -DTARNXML_EXPECTED_VERSION=${VERSION}
  "-DCMAKE_C_FLAGS=${extra_flags}"
  "-DCMAKE_EXE_LINKER_FLAGS=${extra_flags}")
run("building the C consumer" ${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-c-consumer)
run("running the C consumer (CMake package)" ${WORK_DIR}/cmake-c-consumer/tarnxml_consumer_c
  ${WORK_DIR}/c-cmake/broken ${WORK_DIR}/c-cmake/warned)
check_c_messages("${run_output}" ${WORK_DIR}/c-cmake)
message(STATUS "C host, CMake package: ${run_output}")

# Through pkg-config.
find_program(PKG_CONFIG_EXECUTABLE NAMES pkg-config pkgconf REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run("pkg-config --modversion" ${PKG_CONFIG_EXECUTABLE} --modversion tarnxml)
string(STRIP "${run_output}" pc_version)
if(NOT pc_version STREQUAL VERSION)
  message(FATAL_ERROR "pkg-config gives version '${pc_version}', expected '${VERSION}'")
endif()
# The build line the README shows, as it stands: the flags and the run path
# both from pkg-config.
run("pkg-config --cflags --libs" ${PKG_CONFIG_EXECUTABLE} --cflags --libs tarnxml)
string(STRIP "${run_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
run("pkg-config --variable=libdir" ${PKG_CONFIG_EXECUTABLE} --variable=libdir tarnxml)
string(STRIP "${run_output}" pc_libdir)
separate_arguments(extra_flags UNIX_COMMAND "${extra_flags}")
run("compiling the consumer with pkg-config" ${CXX} -std=c++17 -Wall -Wextra -Wpedantic -Werror ${extra_flags}
  ${CONSUMER_DIR}/main.cpp ${pc_flags} -Wl,-rpath,${pc_libdir} -o ${WORK_DIR}/pc-consumer)
# Run as a user runs it: no library path from the environment.
unset(ENV{LD_LIBRARY_PATH})
run("running the consumer (pkg-config)" ${WORK_DIR}/pc-consumer ${missing} ${broken} ${warned})
check_messages("${run_output}")
message(STATUS "pkg-config: ${run_output}")

# The C host with pkg-config, compiled as C: the README's build line for C.
run("compiling the C consumer with pkg-config" ${CC} -std=c99 -Wall -Wextra -Wpedantic -Werror ${extra_flags}
  ${C_CONSUMER_DIR}/main.c ${pc_flags} -Wl,-rpath,${pc_libdir} -o ${WORK_DIR}/pc-c-consumer)
run("running the C consumer (pkg-config)" ${WORK_DIR}/pc-c-consumer ${WORK_DIR}/c-pc/broken ${WORK_DIR}/c-pc/warned)
check_c_messages("${run_output}" ${WORK_DIR}/c-pc)
message(STATUS "C host, pkg-config: ${run_output}")
