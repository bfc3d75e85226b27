# The package as a user gets it: installs the build into a fresh prefix,
# checks the layout, configures and builds the consumer project against it
# with find_package and the cross toolchain, puts the DLLs beside the
# programs as the README says, runs them against the packaged simulator, and
# packs the release archive. Then, from nothing but the archive unpacked into
# an empty folder, the steps of its own README: the example built with the
# toolchain file it carries, and run; and, where clang-cl, lld-link and
# llvm-dlltool are at hand (CLANG_CL), a C program built in Visual Studio's
# conventions against the vornapci.lib the package config picks for it.
# cmake -DBUILD_DIR=.. -DSOURCE_DIR=.. -DWORK_DIR=.. -DGENERATOR=.. -DTOOLCHAIN=.. -DEMULATOR=.. -DCARD=..
#       [-DCLANG_CL=ON -DDLLTOOL=..] -P consumer_test.cmake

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

foreach(f bin/VornaSetup.exe bin/vornaterm.exe bin/vornapanel.exe bin/vornaserver.exe bin/vornapci.dll bin/simulator/DRVX40.DLL bin/simulator/Driverx.sys
          include/vornapci.h include/vornapci-cxx/iface/If_PCIt.h lib/libvornapci.dll.a lib/libvorna_iface.a
          lib/vornapci.lib lib/cmake/VornaPCI/VornaPCIConfig.cmake lib/cmake/VornaPCI/VornaPCIConfigVersion.cmake
          cmake/toolchain-mingw-i686.cmake examples/vornapci_example.c examples/CMakeLists.txt README.md LICENSE)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "the package lacks ${f}")
  endif()
endforeach()
foreach(f bin/DRVX40.DLL bin/Driverx.sys)
  if(EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "${f} lies beside the real programs")
  endif()
endforeach()

# The package's own README, which shows the example that is built here word
# for word.
file(READ "${prefix}/README.md" readme)
expect_match("${readme}" "## What is inside" "the package's README")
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
foreach(f bin/VornaSetup.exe bin/vornapanel.exe bin/vornaserver.exe bin/vornapci.dll bin/simulator/DRVX40.DLL include/vornapci.h LICENSE)
  expect_match("${listing}" "VornaPCI-[0-9.]+-win32/${f}" "the archive")
endforeach()

# The archive alone, unpacked into an empty folder, built as its README says.
set(unpacked "${WORK_DIR}/unpacked")
file(MAKE_DIRECTORY "${unpacked}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${archive}" WORKING_DIRECTORY "${unpacked}" RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the archive does not unpack")
endif()
file(GLOB root "${unpacked}/VornaPCI-*-win32")
run(COMMAND "${CMAKE_COMMAND}" -S "${root}/examples" -B "${root}/build-example" -G "${GENERATOR}"
    "-DCMAKE_TOOLCHAIN_FILE=${root}/cmake/toolchain-mingw-i686.cmake" "-DCMAKE_PREFIX_PATH=${root}")
run(COMMAND "${CMAKE_COMMAND}" --build "${root}/build-example")
file(COPY "${root}/bin/vornapci.dll" "${root}/bin/simulator/DRVX40.DLL" DESTINATION "${root}/build-example")
run(COMMAND ${EMULATOR} "${root}/build-example/vornapci_example.exe" ${CARD} OUTPUT out)
expect_match("${out}" "vornapci ${version_pattern}\r?\ncard ${CARD}: V1\\.00 Vorna-PCI simulator" "the example from the archive")

if(CLANG_CL)
  run(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/package/msvc" -B "${WORK_DIR}/msvc" -G "${GENERATOR}"
      "-DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/tests/package/msvc/toolchain-clang-msvc.cmake"
      "-DCMAKE_PREFIX_PATH=${root}" "-DDLLTOOL=${DLLTOOL}" "-DCARD=${CARD}" -DCMAKE_BUILD_TYPE=Release OUTPUT out)
  expect_match("${out}" "import library: [^\n]*/lib/vornapci\\.lib" "the package's choice for Visual Studio")
  run(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}/msvc")
  file(COPY "${root}/bin/vornapci.dll" "${root}/bin/simulator/DRVX40.DLL" DESTINATION "${WORK_DIR}/msvc")
  run(COMMAND ${EMULATOR} "${WORK_DIR}/msvc/msvc_consumer.exe" OUTPUT out)
  expect_match("${out}" "vornapci ${version_pattern}\r?\nopen: VPCI_OK\r?\nquery: VPCI_OK @@@@ msvc \\(11 bytes\\)"
               "the Visual Studio-style program")
else()
  message(STATUS "package consumer: clang-cl, lld-link or llvm-dlltool missing: the Visual Studio side is not tested")
endif()
message(STATUS "package consumer: all checks passed")
