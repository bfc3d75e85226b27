# The installed tree and the release archive:
#   bin/            VornaSetup.exe, vornaterm.exe, vornapanel.exe, vornaserver.exe,
#                   vornapci.dll
#   bin/simulator/  the simulated DRVX40.DLL and stand-in Driverx.sys, kept
#                   apart so that no program finds them by accident
#   include/        vornapci.h; include/vornapci-cxx/ the C++ headers
#   lib/            the import libraries (libvornapci.dll.a for mingw,
#                   vornapci.lib for Visual Studio), the C++ static
#                   libraries and cmake/VornaPCI/ (package config and
#                   version file)
#   cmake/          the mingw-w64 toolchain file, for building on Debian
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

# vornapci.lib, the import library for Visual Studio's linker, made from the
# same .def by llvm-dlltool: its short import members carry the safe
# exception handler mark that Visual Studio's x86 linker asks of every
# object (GNU dlltool's members lack it), and map the compiler's decorated
# names (_vpci_open@8) onto the plain exports. A Visual Studio build of the
# library makes its own.
if(MINGW)
  find_program(VORNA_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 DOC "llvm-dlltool, for vornapci.lib")
  if(VORNA_LLVM_DLLTOOL)
    set(msvc_implib "${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/vornapci.lib")
    add_custom_command(OUTPUT "${msvc_implib}"
      COMMAND "${VORNA_LLVM_DLLTOOL}" -m i386 -k -d "${PROJECT_SOURCE_DIR}/capi/vornapci.def" -l "${msvc_implib}"
      DEPENDS "${PROJECT_SOURCE_DIR}/capi/vornapci.def"
      COMMENT "Import library of vornapci.dll for Visual Studio")
    add_custom_target(vornapci_msvc_implib ALL DEPENDS "${msvc_implib}")
    install(FILES "${msvc_implib}" DESTINATION ${VORNA_INSTALL_LIBDIR})
  else()
    message(WARNING "llvm-dlltool not found: the package has no vornapci.lib for Visual Studio")
  endif()
endif()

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
install(FILES cmake/toolchain-mingw-i686.cmake DESTINATION cmake)
# The package's own README, for the SDK's user (the developers' README stays
# with the sources), with the example's source as it ships.
file(READ examples/vornapci_example.c VORNA_EXAMPLE_SOURCE)
set(VORNA_VERSION ${PROJECT_VERSION})
configure_file(docs/sdk/README.md.in "${CMAKE_BINARY_DIR}/package/README.md" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS examples/vornapci_example.c)
install(FILES "${CMAKE_BINARY_DIR}/package/README.md" LICENSE DESTINATION .)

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
