# Sourced: start_xvfb WORK_DIR [WIDTHxHEIGHT] starts a private Xvfb (800x600
# unless told) on a free display number, exports DISPLAY and sets xvfb_pid
# (the caller ends it by that id).
start_xvfb() {
  local work="$1" size="${2:-800x600}"
  # Xvfb picks a free number and tells it on fd 3.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
}

# vorna_desktop APP...: the programs named run in the wine desktop "vorna",
# which draws a dialog's frame and title bar itself (there is no window
# manager), and where they see each other's windows; a program they start
# runs there too. Set once per prefix and program.
vorna_desktop() {
  local app
  if [ ! -f "$WINEPREFIX/.vorna-desktop" ]; then
    wine reg add "HKCU\\Software\\Wine\\Explorer\\Desktops" /v vorna /d 640x400 /f >/dev/null 2>&1
    touch "$WINEPREFIX/.vorna-desktop"
  fi
  for app in "$@"; do
    [ -f "$WINEPREFIX/.vorna-desktop-$app" ] && continue
    wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$app\\Explorer" /v Desktop /d vorna /f >/dev/null 2>&1
    touch "$WINEPREFIX/.vorna-desktop-$app"
  done
}
