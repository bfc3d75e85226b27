# Test helpers. GoogleTest is built from source for the target, and every test
# program runs under wine through CTest's cross-compiling emulator. The wine
# prefix is a CTest fixture: created once, before the tests run in parallel.

if(VORNA_BUILD_TESTS)
  if(NOT EXISTS "${VORNA_GTEST_DIR}/CMakeLists.txt")
    message(WARNING "GoogleTest not found in ${VORNA_GTEST_DIR}: tests are not built.")
    set(VORNA_BUILD_TESTS OFF)
  else()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory("${VORNA_GTEST_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
    enable_testing()
    if(CMAKE_CROSSCOMPILING)
      add_test(NAME wine_prefix COMMAND "${CMAKE_SOURCE_DIR}/scripts/wine-prefix.sh" "${CMAKE_BINARY_DIR}")
      set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wineprefix)
    endif()
  endif()
endif()

# vorna_add_gtest(NAME SOURCES src... [LIBS lib...] [SERIAL] [TIMEOUT s])
# A GoogleTest program registered as one CTest case. Each case gets a state
# file of its own for the simulated toolkit (DRVXSIM_STATE), so that cases
# running in parallel never see each other's driver configuration.
function(vorna_add_gtest name)
  cmake_parse_arguments(T "SERIAL" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT VORNA_BUILD_TESTS)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vorna_platform gmock gtest_main)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set(state_dir "${CMAKE_BINARY_DIR}/test-state")
  file(MAKE_DIRECTORY "${state_dir}")
  if(CMAKE_CROSSCOMPILING)
    set(state_dir "Z:${state_dir}")  # wine maps the Unix root to drive Z:
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "BUILD_DIR=${CMAKE_BINARY_DIR};DRVXSIM_STATE=${state_dir}/${name}.ini")
  if(CMAKE_CROSSCOMPILING)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wineprefix)
  endif()
  if(T_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL ON)
  endif()
endfunction()
