#!/usr/bin/env bash
# Runs one Windows program under the build tree's wine prefix (CTest's
# cross-compiling emulator). The build tree is found from the program's path
# (BUILD_DIR/bin/...) unless BUILD_DIR is set. A program that wine cannot
# start for a missing DLL (exit code 53, and nothing printed) gets a line on
# standard error that names the DLL.
set -euo pipefail
if [ -z "${BUILD_DIR:-}" ]; then
  d="$(cd "$(dirname "$1")" && pwd)"
  while [ "$d" != "/" ] && [ ! -f "$d/CMakeCache.txt" ]; do d="$(dirname "$d")"; done
  [ -f "$d/CMakeCache.txt" ] && BUILD_DIR="$d"
fi
here="$(dirname "$0")"
source "$here/wine-env.sh"
source "$here/dll-check.sh"
# The program runs as a child so that its exit code can be looked at; a
# signal to this script (CTest's time limit) is passed on to it.
wine "$@" <&0 &
pid=$!
trap 'kill -TERM "$pid" 2>/dev/null' TERM INT HUP
set +e
while :; do
  wait "$pid"
  rc=$?
  kill -0 "$pid" 2>/dev/null || break  # a trapped signal ends the wait early
done
set -e
if [ "$rc" -eq 53 ] && [ -f "$1" ]; then
  missing="$(missing_dlls "$1" | tr '\n' ' ')"
  [ -z "$missing" ] || echo "wine-run: $(basename "$1") cannot start: missing DLL(s): ${missing% } (neither beside it nor in the prefix's system32)" >&2
fi
exit $rc
