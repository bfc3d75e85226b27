# The installed tree and the release archive:
#   bin/            VornaSetup.exe, vornaterm.exe, vornapci.dll
#   bin/simulator/  the simulated DRVX40.DLL and stand-in Driverx.sys, kept
#                   apart so that no program finds them by accident
#   include/        vornapci.h; include/vornapci-cxx/ the C++ headers
#   lib/            the import library, the C++ static libraries and
#                   cmake/VornaPCI/ (package config and version file)
#   examples/       the C example and its CMake project
#   README.md, LICENSE
# `cmake --install build --prefix DIR` lays it out; `cpack -G ZIP` in the
# build folder packs it as VornaPCI-<version>-win32.zip.
include(CMakePackageConfigHelpers)

set(VORNA_INSTALL_LIBDIR lib)
set(VORNA_INSTALL_CXX_INCLUDEDIR include/vornapci-cxx)
set(VORNA_INSTALL_CMAKEDIR lib/cmake/VornaPCI)

install(TARGETS VornaSetup vornaterm RUNTIME DESTINATION bin)
install(TARGETS vornapci EXPORT VornaPCITargets
  RUNTIME DESTINATION bin
  ARCHIVE DESTINATION ${VORNA_INSTALL_LIBDIR})
install(FILES capi/vornapci.h DESTINATION include)

# The C++ interface for mingw users: its static libraries and the headers its
# public header includes, under their own folder.
install(TARGETS vorna_iface vorna_platform vorna_driverx ARCHIVE DESTINATION ${VORNA_INSTALL_LIBDIR})
foreach(layer platform driverx iface)
  install(DIRECTORY ${layer}/ DESTINATION ${VORNA_INSTALL_CXX_INCLUDEDIR}/${layer} FILES_MATCHING PATTERN "*.h")
endforeach()

if(TARGET drvx40_sim)
  install(TARGETS drvx40_sim RUNTIME DESTINATION bin/simulator)
  install(FILES "${VORNA_BIN_DIR}/Driverx.sys" DESTINATION bin/simulator)
  install(FILES simulator/README.md DESTINATION bin/simulator)
  # The built-in firmware and the example, as device files to start from.
  install(DIRECTORY simulator/devices/ DESTINATION bin/simulator/devices)
endif()

install(FILES examples/vornapci_example.c examples/CMakeLists.txt DESTINATION examples)
install(FILES README.md LICENSE DESTINATION .)

# The C++ libraries' link interfaces, taken from their targets so that the
# package follows them (vorna_NAME becomes VornaPCI::NAME).
foreach(layer platform driverx iface)
  get_target_property(deps vorna_${layer} INTERFACE_LINK_LIBRARIES)
  list(TRANSFORM deps REPLACE "^vorna_" "VornaPCI::")
  set(VORNA_${layer}_LINK "${deps}")
endforeach()

install(EXPORT VornaPCITargets NAMESPACE VornaPCI:: DESTINATION ${VORNA_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/VornaPCIConfig.cmake.in "${CMAKE_BINARY_DIR}/VornaPCIConfig.cmake"
  INSTALL_DESTINATION ${VORNA_INSTALL_CMAKEDIR}
  PATH_VARS VORNA_INSTALL_LIBDIR VORNA_INSTALL_CXX_INCLUDEDIR)
# The same major version, and a 32-bit consumer (the check of pointer size).
write_basic_package_version_file("${CMAKE_BINARY_DIR}/VornaPCIConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_BINARY_DIR}/VornaPCIConfig.cmake" "${CMAKE_BINARY_DIR}/VornaPCIConfigVersion.cmake"
  DESTINATION ${VORNA_INSTALL_CMAKEDIR})

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME VornaPCI)
set(CPACK_PACKAGE_VENDOR "the VornaPCI developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME "VornaPCI-${PROJECT_VERSION}-win32")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
include(CPack)
