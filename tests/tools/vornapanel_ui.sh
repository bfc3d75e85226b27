#!/usr/bin/env bash
# vornapanel.exe in a real window under Xvfb (its own display, its own wine
# virtual desktop), worked by uiauto.exe against the simulated card:
#  1. --card N opens the card: the status line, the identity and the service;
#     output 3 switched on lights input lamp 3 (the card loops its outputs
#     back) and the word read back shows it; "?ver" typed and sent with Enter
#     brings the identity into the log pane; Tab reaches every control and
#     the mnemonics move the focus;
#  2. the card closed with its button is free for another program, and
#     opened again;
#  3. the window closed with the card open: the program ends with 0 and the
#     card is free;
#  4. a card that another program holds is shown as held, in the chooser and
#     in the status line.
# Usage: vornapanel_ui.sh BUILD_DIR [SCREENSHOT.png]  (the screenshot is
# taken in step 1, with the card open and a few lines in the log).
set -euo pipefail
BUILD_DIR="$(cd "$1" && pwd)"
SHOT="${2:-}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../scripts/wine-env.sh"
source "$here/../../scripts/xvfb.sh"

# Card numbers of this test's own: named objects are shared by the prefix
# (PANEL_CARD chooses another, e.g. 0 for the README's screenshot).
CARD="${PANEL_CARD:-171}"
HELD=172
TITLE="Vorna-PCI test panel"
DESKTOP=vornapanel
# Control numbers (tools/vornapanel/resource.h).
ID_CARDS=1001 ID_OPEN=1003 ID_IDENTITY=1004 ID_SERVICE=1005 ID_OUT_WORD=1011
ID_COMMAND=1030 ID_CLEARLOG=1033 ID_LOG=1034 ID_STATUS=1040
ID_LAMP3=1103 ID_OUT3=1203 ID_OUT15=1215 ID_VALUES=1020
VK_RETURN=13

work="$(mktemp -d "$BUILD_DIR/panel-ui.XXXXXX")"
xvfb_pid="" panel_pid="" holder_pid=""
cleanup() {
  exec 7>&- 2>/dev/null || true
  for pid in $panel_pid $holder_pid; do kill "$pid" 2>/dev/null || true; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

export DRVXSIM_CONFIGURED=1 DRVXSIM_CARDS="$CARD,$HELD" DRVXSIM_STATE="Z:$work/toolkit.ini"

start_xvfb "$work" 1280x720 || fail "Xvfb did not start"

# The panel runs in a wine virtual desktop of its own, which draws its frame
# and title bar (there is no window manager); uiauto looks into it.
if [ ! -f "$WINEPREFIX/.vornapanel-desktop" ]; then
  wine reg add "HKCU\\Software\\Wine\\AppDefaults\\vornapanel.exe\\Explorer" /v Desktop /d "$DESKTOP" /f >/dev/null 2>&1
  wine reg add "HKCU\\Software\\Wine\\Explorer\\Desktops" /v "$DESKTOP" /d 1100x640 /f >/dev/null 2>&1
  touch "$WINEPREFIX/.vornapanel-desktop"
fi

ui() {  # ui VERB [ARGS...]: uiauto on the panel's window
  wine "$BUILD_DIR/bin/uiauto.exe" "$1" --desktop "$DESKTOP" --window "$TITLE" "${@:2}" 2>>"$work/uiauto.err"
}
expect_text() {  # expect_text ID PART
  ui expect --id "$1" --text "$2" --timeout 30 || fail "control $1 did not show \"$2\": $(tail -n1 "$work/uiauto.err")"
}
start_panel() {
  wine "$BUILD_DIR/bin/vornapanel.exe" "$@" >"$work/panel.out" 2>&1 &
  panel_pid=$!
}
close_panel() {  # closes the window and expects the program to end with 0
  ui close --timeout 10 || fail "cannot close the panel"
  ui gone --timeout 30 || fail "the panel's window stayed"
  local rc=0
  for _ in $(seq 150); do kill -0 "$panel_pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$panel_pid" 2>/dev/null && fail "the panel did not end after its window closed"
  wait "$panel_pid" || rc=$?
  panel_pid=""
  [ "$rc" = 0 ] || fail "the panel ended with $rc"
}
card_list() { wine "$BUILD_DIR/bin/vornaterm.exe" --list 2>&1 | tr -d '\r'; }
expect_listed() {  # expect_listed LINE: vornaterm --list shows it (within a few seconds)
  for _ in $(seq 30); do
    card_list | grep -qxF "$1" && return 0
    sleep 0.5
  done
  fail "vornaterm --list did not show \"$1\": $(card_list | tr '\n' ' ')"
}

# 1. Open at start, an output looped back, ?ver from the console.
start_panel --card "$CARD"
expect_text $ID_STATUS "Card $CARD is open (interrupt service)"
expect_text $ID_SERVICE "interrupt"
expect_text $ID_IDENTITY "V1.00 Vorna-PCI simulator"
expect_text $ID_CARDS "card $CARD: open here"
expect_text $ID_LAMP3 "in 3: off"
# Tab reaches every control that takes input (the chooser is disabled while
# a card is open), in the window's order.
tabs="$(ui tabs | tr -d '\r')"
want="1002 1003 $(seq -s ' ' 1215 -1 1200) 1020 1030 1 1031 1032 1033 1034"
[ "$tabs" = "$want" ] || fail "Tab order: $tabs, expected $want"
expect_focus() {  # expect_focus LETTER ID: Alt+LETTER moves the focus to control ID
  ui alt --text "$1" || fail "cannot type Alt+$1"
  for _ in $(seq 50); do [ "$(ui focus | tr -d '\r')" = "$2" ] && return 0; sleep 0.1; done
  fail "Alt+$1 left the focus on control $(ui focus | tr -d '\r'), not $2"
}
expect_focus u $ID_OUT15
expect_focus m $ID_COMMAND
expect_focus b $ID_VALUES
ui click --id $ID_OUT3 || fail "cannot press output 3"
expect_text $ID_LAMP3 "in 3: on"
expect_text $ID_OUT_WORD "Outputs (read back): 0x0008 (8)"
ui click --id $ID_CLEARLOG || fail "cannot clear the log"
ui set --id $ID_COMMAND --text "?ver" || fail "cannot type the command"
ui key --id $ID_COMMAND --vk $VK_RETURN || fail "cannot press Enter"
expect_text $ID_LOG "> ?ver"
expect_text $ID_LOG "  V1.00 Vorna-PCI simulator"
if [ -n "$SHOT" ]; then
  # Unasked lines too, for the picture.
  ui set --id $ID_COMMAND --text "!send 2" || fail "cannot type the command"
  ui key --id $ID_COMMAND --vk $VK_RETURN || fail "cannot press Enter"
  expect_text $ID_LOG "[unasked] MSG 2 OF 2"
  sleep 1  # a few polls more: the rates have their samples
  read -r _ x y w h < <(ui rect | tr -d '\r')
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$SHOT"
fi

# 2. The card closed with its button, then opened again.
ui click --id $ID_OPEN || fail "cannot press Close"
expect_text $ID_STATUS "Card $CARD closed"
expect_text $ID_LAMP3 "in 3: unknown"
expect_listed "card $CARD: free"
expect_text $ID_CARDS "card $CARD: free"
ui click --id $ID_OPEN || fail "cannot press Open"
expect_text $ID_STATUS "Card $CARD is open"

# 3. The window closed with the card open.
close_panel
expect_listed "card $CARD: free"

# 4. A card held by another program.
mkfifo "$work/holder.in"
wine "$BUILD_DIR/bin/vornaterm.exe" --card "$HELD" <"$work/holder.in" >"$work/holder.out" 2>&1 &
holder_pid=$!
exec 7>"$work/holder.in"  # the holder's input stays open until the end
expect_listed "card $HELD: held by another program"
start_panel --card "$HELD"
expect_text $ID_STATUS "Card $HELD is held by another program: "
expect_text $ID_CARDS "card $HELD: held by another program"
expect_text $ID_IDENTITY "-"
close_panel
exec 7>&-
wait "$holder_pid" || true
holder_pid=""
echo "vornapanel: all UI checks passed"
