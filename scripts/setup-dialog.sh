#!/usr/bin/env bash
# Runs VornaSetup.exe under wine in a real window (its own Xvfb), reads the
# message dialog with uiauto.exe, optionally takes a screenshot of it, presses
# OK and reports the program's exit code:
#   title: ...   icon: ...   text: ...   exit code: N
# Usage: setup-dialog.sh BUILD_DIR [PROGRAM_DIR] [SCREENSHOT.png]
# PROGRAM_DIR holds the VornaSetup.exe to run (default BUILD_DIR/bin).
set -euo pipefail
BUILD_DIR="$(cd "$1" && pwd)"
PROGRAM_DIR="$(cd "${2:-$BUILD_DIR/bin}" && pwd)"
SHOT="${3:-}"
source "$(dirname "$0")/wine-env.sh"
source "$(dirname "$0")/xvfb.sh"
source "$(dirname "$0")/dll-check.sh"
for program in "$PROGRAM_DIR/VornaSetup.exe" "$BUILD_DIR/bin/uiauto.exe"; do
  missing="$(missing_dlls "$program" | tr '\n' ' ')"
  [ -z "$missing" ] || { echo "setup-dialog: $program cannot start: missing DLL(s): $missing" >&2; exit 1; }
done

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own.
start_xvfb "$work" || exit 1

# The two programs run in a wine desktop of their own. Their output goes to
# files: wineserver lingers and would hold a pipe open.
vorna_desktop VornaSetup.exe uiauto.exe
wine "$PROGRAM_DIR/VornaSetup.exe" >"$work/setup.out" 2>&1 &
setup_pid=$!
wine "$BUILD_DIR/bin/uiauto.exe" show --timeout 60 --out "Z:$work/dialog" >"$work/uiauto.out" 2>&1 || true
if [ ! -s "$work/dialog" ]; then
  cat "$work/uiauto.out" >&2
  kill "$setup_pid" 2>/dev/null || true
  wait "$setup_pid" 2>/dev/null || true
  echo "exit code: none (no dialog appeared)"
  exit 1
fi
grep -v '^rect:' "$work/dialog" | tr -d '\r'
if [ -n "$SHOT" ]; then
  read -r _ x y w h < <(grep '^rect:' "$work/dialog" | tr -d '\r')
  import -window root -crop "$((w + 24))x$((h + 24))+$((x - 12))+$((y - 12))" +repage "$SHOT"
fi
wine "$BUILD_DIR/bin/uiauto.exe" ok --timeout 10 >/dev/null 2>&1
set +e
wait "$setup_pid"
rc=$?
set -e
echo "exit code: $rc"
