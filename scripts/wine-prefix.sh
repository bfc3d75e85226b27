#!/usr/bin/env bash
# Creates the build tree's 32-bit wine prefix once; later calls return at once.
# Usage: wine-prefix.sh [BUILD_DIR]
set -euo pipefail
BUILD_DIR="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
source "$(dirname "$0")/wine-env.sh"
if [ -f "$WINEPREFIX/system.reg" ] && [ -d "$WINEPREFIX/drive_c/windows/system32" ]; then
  exit 0
fi
mkdir -p "$WINEPREFIX"
# Another process may be creating it right now: serialise on a lock file.
exec 9>"$BUILD_DIR/.wineprefix.lock"
flock 9
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >"$BUILD_DIR/wineboot.log" 2>&1
  wineserver -w
fi
