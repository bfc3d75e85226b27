# Cross-compiles 32-bit Windows binaries on Debian with mingw-w64 (i686, the
# posix-threads flavour, which provides std::thread and std::mutex), and runs
# them under wine: through scripts/wine-run.sh in the source tree, or wine
# itself where the file is used on its own (the release archive carries it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh")
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh")
else()
  find_program(VORNA_WINE wine)
  if(VORNA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${VORNA_WINE}")
  endif()
endif()
