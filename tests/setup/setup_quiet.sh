#!/usr/bin/env bash
# VornaSetup.exe as a deployment tool runs it: each outcome with /quiet and
# /log, on a real (virtual) display, where a dialog would be a real window
# that blocks the program. For each case: the exit code, the log's lines, and
# that no dialog appeared (a watcher looks for one for as long as the program
# runs). Then the refusals (bad arguments, a log that cannot be written),
# /? with its usage on standard output, and without a console the usage and a
# refusal in a dialog (none when quiet).
set -euo pipefail
BUILD_DIR="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../scripts/wine-env.sh"
source "$here/../../scripts/xvfb.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }
work="$(mktemp -d "$BUILD_DIR/quiet.XXXXXX")"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work"
# One desktop for the programs and the watcher, so that it sees their windows.
vorna_desktop VornaSetup.exe uiauto.exe exit_code_of.exe
export DRVXSIM_STATE="Z:$work/toolkit.ini"
installed="$WINEPREFIX/drive_c/windows/system32/drivers/Driverx.sys"

# run_quiet NAME EXPECTED_CODE PROGRAM_DIR [ARGS...]: runs the program with
# a watcher for dialogs beside it (a dialog that appears is pressed away and
# fails the case); leaves the program's output in $work/NAME.out. With
# ALONE=1 the program has no standard handles and no console.
run_quiet() {
  local name="$1" expected="$2" dir="$3" direct=0 program rc
  shift 3
  rm -f "$work/$name.dialog"
  wine "$BUILD_DIR/bin/uiauto.exe" show --timeout 120 --out "Z:$work/$name.dialog" >/dev/null 2>&1 &
  local watcher=$!
  # The full exit code, from a Windows program that starts it; a folder too
  # long for that is started by wine, whose exit status keeps the low 8 bits
  # (the log has the full code).
  [ ${#dir} -lt 200 ] || direct=1
  if [ $direct -eq 0 ]; then
    (cd "$work" && exec timeout 60 wine "$BUILD_DIR/bin/exit_code_of.exe" ${ALONE:+--alone} \
      "$(winepath -w "$dir/VornaSetup.exe")" "VornaSetup.exe $*" >"$work/$name.out" 2>&1) &
  else
    (cd "$work" && exec timeout 60 wine "$dir/VornaSetup.exe" "$@" >"$work/$name.out" 2>&1) &
  fi
  program=$!
  while kill -0 "$program" 2>/dev/null && [ ! -s "$work/$name.dialog" ]; do sleep 0.2; done
  if [ -s "$work/$name.dialog" ]; then
    wine "$BUILD_DIR/bin/uiauto.exe" ok --timeout 5 >/dev/null 2>&1 || true
    wait "$program" || true
    fail "$name: a dialog appeared: $(tr -d '\r' <"$work/$name.dialog" | tr '\n' ' ')"
  fi
  set +e
  wait "$program"
  rc=$?
  set -e
  kill "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  if [ $direct -eq 0 ]; then
    rc="$(sed -n 's/^exit code: \([0-9]*\)\r*$/\1/p' "$work/$name.out")"
  else
    expected=$((expected % 256))
  fi
  [ "$rc" = "$expected" ] || fail "$name: exit code $rc, expected $expected; output: $(cat "$work/$name.out")"
  echo "$name: exit code $rc, no dialog"
}
# expect_log NAME TEXT...: each text appears in the log, in this order.
expect_log() {
  local name="$1" rest
  shift
  rest="$(tr -d '\r' <"$work/$name.log")"
  for text in "$@"; do
    [[ "$rest" == *"$text"* ]] || fail "$name: '$text' missing (or out of order) in the log:"$'\n'"$(cat "$work/$name.log")"
    rest="${rest#*"$text"}"
  done
}

# 1. Success.
rm -f "$installed"
run_quiet success 0 "$BUILD_DIR/bin" /quiet /log "Z:$work/success.log"
expect_log success "options: /quiet /log" "toolkit library: " "Driverx.sys: copied" "driver set-up: done" \
  "net stop driverx: exit code" "net start driverx: exit code" \
  "outcome: DriverX installation successful." "exit code: 0"
cmp -s "$installed" "$BUILD_DIR/bin/Driverx.sys" || fail "success: driver file not copied"

# 2. The toolkit library missing beside the program.
mkdir "$work/nodll"
cp "$BUILD_DIR/bin/VornaSetup.exe" "$BUILD_DIR/bin/Driverx.sys" "$work/nodll/"
run_quiet nodll 1603 "$work/nodll" /log "Z:$work/nodll.log" /quiet
expect_log nodll "DRVX40.DLL not loaded" "failed: DriverX installation failed!!" \
  'outcome: DriverX installation failed !!\rUnable to load DRVX40.DLL.' "exit code: 1603"

# 3. A configuration step failing in the toolkit.
DRVXSIM_FAIL=HwConfigureDevice run_quiet configure 1603 "$BUILD_DIR/bin" /quiet /log "Z:$work/configure.log"
expect_log configure "driver set-up: installing" "failed: VornaPCI Device configuration failed!!" \
  "outcome: DriverX installation failed !!" "exit code: 1603"
grep -q "net st" "$work/configure.log" && fail "configure: the service was restarted after a failure"

# 4. A program folder the path helpers reject (over 2048 characters).
long="$work/long"
for _ in 1 2 3 4 5 6 7 8 9; do long="$long/$(printf 'd%.0s' $(seq 240))"; done
mkdir -p "$long"
cp "$BUILD_DIR/bin/VornaSetup.exe" "$BUILD_DIR/bin/DRVX40.DLL" "$BUILD_DIR/bin/Driverx.sys" "$long/"
rm -f "$installed"
run_quiet folder 1603 "$long" /quiet /log "Z:$work/folder.log"
expect_log folder "program folder: (none)" "failed: The program's folder is not known." "exit code: 1603"
[ ! -e "$installed" ] || fail "folder: a driver file was installed"

# 5. Refusals: nothing is installed, and no log is begun.
run_quiet badargs 1639 "$BUILD_DIR/bin" /quiet /log "Z:$work/badargs.log" /force
grep -q 'unknown argument "/force"' "$work/badargs.out" || fail "badargs: no reason given: $(cat "$work/badargs.out")"
[ ! -e "$work/badargs.log" ] || fail "badargs: a log was begun"
run_quiet nolog 1622 "$BUILD_DIR/bin" /quiet /log "Z:$work/no/such/folder/setup.log"
grep -q "the log file cannot be written" "$work/nolog.out" || fail "nolog: no reason given: $(cat "$work/nolog.out")"

# 6. The usage, on standard output when there is one.
run_quiet usage 0 "$BUILD_DIR/bin" "/?"
grep -q "Usage: VornaSetup.exe \[/quiet\] \[/log FILE\] \[/?\]" "$work/usage.out" || fail "usage: $(cat "$work/usage.out")"

# 7. Without a console or standard handles, as started from the desktop: the
# usage and a refusal come in a dialog, unless the run is quiet.
# expect_dialog NAME EXPECTED_CODE TITLE TEXT ARGS...
expect_dialog() {
  local name="$1" expected="$2" title="$3" text="$4" program rc
  shift 4
  (cd "$work" && exec timeout 60 wine "$BUILD_DIR/bin/exit_code_of.exe" --alone \
    "$(winepath -w "$BUILD_DIR/bin/VornaSetup.exe")" "VornaSetup.exe $*" >"$work/$name.out" 2>&1) &
  program=$!
  wine "$BUILD_DIR/bin/uiauto.exe" show --timeout 30 --out "Z:$work/$name.dialog" >/dev/null 2>&1 || true
  wine "$BUILD_DIR/bin/uiauto.exe" ok --timeout 5 >/dev/null 2>&1 || true
  wait "$program" || true
  [ -f "$work/$name.dialog" ] && sed -i 's/\r$//' "$work/$name.dialog"
  grep -qxF "title: $title" "$work/$name.dialog" || fail "$name: no dialog titled $title: $(cat "$work/$name.dialog" 2>/dev/null)"
  grep -qF "$text" "$work/$name.dialog" || fail "$name: the dialog lacks '$text': $(cat "$work/$name.dialog")"
  rc="$(sed -n 's/^exit code: \([0-9]*\)\r*$/\1/p' "$work/$name.out")"
  [ "$rc" = "$expected" ] || fail "$name: exit code $rc, expected $expected"
  echo "$name: exit code $rc, dialog \"$title\""
}
expect_dialog usage_box 0 Informationen "Usage: VornaSetup.exe [/quiet] [/log FILE] [/?]" "/?"
expect_dialog refusal_box 1639 Fehler 'VornaSetup: unknown argument "/force"' /force
ALONE=1 run_quiet refusal_quiet 1639 "$BUILD_DIR/bin" /quiet /force
echo "all quiet cases passed"
