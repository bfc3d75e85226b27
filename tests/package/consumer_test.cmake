# The package as a user gets it: installs the build into a fresh prefix,
# checks the layout, configures and builds the consumer project against it
# with find_package and the cross toolchain, puts the DLLs beside the
# programs as the README says, runs them against the packaged simulator, and
# packs the release archive.
# cmake -DBUILD_DIR=.. -DSOURCE_DIR=.. -DWORK_DIR=.. -DGENERATOR=.. -DTOOLCHAIN=.. -DEMULATOR=.. -DCARD=.. -P consumer_test.cmake

function(run)
  cmake_parse_arguments(R "" "EXPECT_CODE;OUTPUT" "COMMAND" ${ARGN})
  if(NOT DEFINED R_EXPECT_CODE)
    set(R_EXPECT_CODE 0)
  endif()
  execute_process(COMMAND ${R_COMMAND} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 240)
  if(NOT code STREQUAL R_EXPECT_CODE)
    message(FATAL_ERROR "${R_COMMAND}\nexit code ${code}, expected ${R_EXPECT_CODE}\n${out}\n${err}")
  endif()
  if(R_OUTPUT)
    set(${R_OUTPUT} "${out}${err}" PARENT_SCOPE)
  endif()
endfunction()

function(expect_match text pattern what)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: \"${text}\" does not match \"${pattern}\"")
  endif()
endfunction()

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
run(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")

foreach(f bin/VornaSetup.exe bin/vornaterm.exe bin/vornapci.dll bin/simulator/DRVX40.DLL bin/simulator/Driverx.sys
          include/vornapci.h include/vornapci-cxx/iface/If_PCIt.h lib/libvornapci.dll.a lib/libvorna_iface.a
          lib/cmake/VornaPCI/VornaPCIConfig.cmake lib/cmake/VornaPCI/VornaPCIConfigVersion.cmake
          examples/vornapci_example.c examples/CMakeLists.txt README.md LICENSE)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "the package lacks ${f}")
  endif()
endforeach()
foreach(f bin/DRVX40.DLL bin/Driverx.sys)
  if(EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "${f} lies beside the real programs")
  endif()
endforeach()

# The README shows the example that is built here, word for word.
file(READ "${prefix}/README.md" readme)
file(READ "${prefix}/examples/vornapci_example.c" example)
string(FIND "${readme}" "${example}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md does not show examples/vornapci_example.c as it is")
endif()

run(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/package/consumer" -B "${WORK_DIR}/build" -G "${GENERATOR}"
    "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" "-DCMAKE_PREFIX_PATH=${prefix}" "-DVORNAPCI_EXAMPLES=${prefix}/examples"
    -DCMAKE_BUILD_TYPE=Release)
run(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}/build")

# The programs with vornapci.dll and, to work without a card, the simulator.
set(app "${WORK_DIR}/app")
file(MAKE_DIRECTORY "${app}")
file(COPY "${WORK_DIR}/build/example/vornapci_example.exe" "${WORK_DIR}/build/cxx_consumer.exe"
          "${prefix}/bin/vornapci.dll" "${prefix}/bin/simulator/DRVX40.DLL" DESTINATION "${app}")

string(REPLACE "." "\\." version_pattern "${VERSION}")  # the project's version, as the library prints it
run(COMMAND ${EMULATOR} "${app}/vornapci_example.exe" ${CARD} OUTPUT out)
expect_match("${out}" "vornapci ${version_pattern}\r?\ncard ${CARD}: V1\\.00 Vorna-PCI simulator\r?\ndigital inputs: 0x[0-9A-F][0-9A-F][0-9A-F][0-9A-F]"
             "the example")
math(EXPR absent "${CARD} + 1")
run(COMMAND ${EMULATOR} "${app}/vornapci_example.exe" ${absent} EXPECT_CODE 1 OUTPUT out)
expect_match("${out}" "vpci_open: Unable to create VornaPCI${absent} device!!.*\\(VPCI_ERROR_INIT\\)" "the example's error")
run(COMMAND ${EMULATOR} "${app}/cxx_consumer.exe" ${CARD} OUTPUT out)
expect_match("${out}" "vornapci ${version_pattern}\r?\nanswer: @@@@ c\\+\\+" "the C++ consumer")

# The release archive from the same tree.
run(COMMAND "${CMAKE_CPACK_COMMAND}" -G ZIP --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}/archive")
file(GLOB archive "${WORK_DIR}/archive/VornaPCI-*-win32.zip")
if(NOT archive)
  message(FATAL_ERROR "cpack made no VornaPCI-<version>-win32.zip")
endif()
run(COMMAND "${CMAKE_COMMAND}" -E tar tf "${archive}" OUTPUT listing)
foreach(f bin/VornaSetup.exe bin/vornapci.dll bin/simulator/DRVX40.DLL include/vornapci.h LICENSE)
  expect_match("${listing}" "VornaPCI-[0-9.]+-win32/${f}" "the archive")
endforeach()
message(STATUS "package consumer: all checks passed")
