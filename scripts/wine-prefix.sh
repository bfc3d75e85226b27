#!/usr/bin/env bash
# Creates the build tree's 32-bit wine prefix once, and starts its wineserver
# with the prefix's services ahead of the tests: programs that start many at
# a time into a cold server wait seconds each for its start-up.
# Usage: wine-prefix.sh [BUILD_DIR]
set -euo pipefail
BUILD_DIR="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
source "$(dirname "$0")/wine-env.sh"
warm_up() {
  # Stays up for a minute after the last program ends; exits with 2 when a
  # server already runs. Output to /dev/null: the server outlives this script
  # and would hold a caller's pipe open.
  wineserver -p 60 </dev/null >/dev/null 2>&1 || true
  wine cmd /c ver </dev/null >/dev/null 2>&1
}
if [ -f "$WINEPREFIX/system.reg" ] && [ -d "$WINEPREFIX/drive_c/windows/system32" ]; then
  warm_up
  exit 0
fi
mkdir -p "$WINEPREFIX"
# Another process may be creating it right now: serialise on a lock file.
exec 9>"$BUILD_DIR/.wineprefix.lock"
flock 9
# The servers these start outlive the script: they must not inherit the lock,
# or a later run that has to create the prefix anew waits on it for ever.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >"$BUILD_DIR/wineboot.log" 2>&1 9>&-
  wineserver -w 9>&-
fi
warm_up 9>&-
