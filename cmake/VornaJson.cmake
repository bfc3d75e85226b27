# nlohmann/json, Debian's header-only nlohmann-json3-dev: the simulator reads
# device files with it, vornaterm writes its recordings' texts with it.
# The cross compiler must not see the build machine's /usr/include, so the
# library's own folder is copied into the build tree and offered as the
# interface target vorna_json.
find_path(VORNA_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VORNA_NLOHMANN_JSON_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev (scripts/bootstrap.sh)")
endif()
file(COPY "${VORNA_NLOHMANN_JSON_DIR}/nlohmann" DESTINATION "${CMAKE_BINARY_DIR}/third_party")
add_library(vorna_json INTERFACE)
target_include_directories(vorna_json SYSTEM INTERFACE "$<BUILD_INTERFACE:${CMAKE_BINARY_DIR}/third_party>")
