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

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and tells it on fd 3.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "setup-dialog: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

# The two programs run in a wine desktop of their own, which draws the
# dialog's frame and title bar itself (there is no window manager); set once
# per prefix. Their output goes to files: wineserver lingers and would hold a
# pipe open.
if [ ! -f "$WINEPREFIX/.vorna-desktop" ]; then
  for app in VornaSetup.exe uiauto.exe; do
    wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$app\\Explorer" /v Desktop /d vorna /f >/dev/null 2>&1
  done
  wine reg add "HKCU\\Software\\Wine\\Explorer\\Desktops" /v vorna /d 640x400 /f >/dev/null 2>&1
  touch "$WINEPREFIX/.vorna-desktop"
fi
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
