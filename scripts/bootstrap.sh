#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine, and only what is
# missing: the i386 architecture, the i686 mingw-w64 cross compiler, wine with
# its 32-bit part, Xvfb, ImageMagick (screenshots), GoogleTest sources, CMake,
# nlohmann/json (device files), Python 3 (the build makes the cursor files
# with it), llvm (its llvm-dlltool makes the package's vornapci.lib for
# Visual Studio) and clang with lld (the package test builds a program in
# Visual Studio's conventions with clang-cl and lld-link); those three add
# about 55 MB to download and half a minute to a minute to the install; and
# PyVISA with its pure-Python backend (the client in vornaserver's tests).
# Safe to run again: a machine that has everything is left alone.
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

for p in cmake python3 g++-mingw-w64-i686-posix wine wine32:i386 wine64 xvfb googletest \
         imagemagick nlohmann-json3-dev llvm clang lld python3-pyvisa python3-pyvisa-py; do
  have_pkg "$p" || need+=("$p")
done

if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
# The progress line goes to the descriptor VORNA_PROGRESS_FD names when the
# caller sets it (run-setup.sh logs the rest), else to standard error.
echo "bootstrap: installing packages (about 1.5 minutes): ${need[*]}" >&"${VORNA_PROGRESS_FD:-2}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
