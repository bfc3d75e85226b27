#!/usr/bin/env bash
# Runs one Windows program under the build tree's wine prefix (CTest's
# cross-compiling emulator). The build tree is found from the program's path
# (BUILD_DIR/bin/...) unless BUILD_DIR is set.
set -euo pipefail
if [ -z "${BUILD_DIR:-}" ]; then
  d="$(cd "$(dirname "$1")" && pwd)"
  while [ "$d" != "/" ] && [ ! -f "$d/CMakeCache.txt" ]; do d="$(dirname "$d")"; done
  [ -f "$d/CMakeCache.txt" ] && BUILD_DIR="$d"
fi
source "$(dirname "$0")/wine-env.sh"
exec wine "$@"
