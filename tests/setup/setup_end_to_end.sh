#!/usr/bin/env bash
# VornaSetup.exe end to end, in a real window under Xvfb: the success dialog
# with the simulated toolkit, the copied driver file and the configuration the
# toolkit recorded; a second run that leaves the installed file alone; the
# failure dialog when DRVX40.DLL is missing beside the program; and a program
# folder too long to accept, which copies nothing (not even a driver file left
# in the current folder) and reports the failure.
set -euo pipefail
BUILD_DIR="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
dialog="$here/../../scripts/setup-dialog.sh"
source "$here/../../scripts/wine-env.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_line() {  # expect_line OUTPUT LINE
  grep -qxF -- "$2" <<<"$1" || fail "expected line '$2' in:"$'\n'"$1"
}

drivers="$WINEPREFIX/drive_c/windows/system32/drivers"
installed="$drivers/Driverx.sys"
work="$(mktemp -d "$BUILD_DIR/e2e.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export DRVXSIM_STATE="Z:$work/toolkit.ini"

# 1. A fresh machine: the driver file is copied and the toolkit configured.
rm -f "$installed"
out="$("$dialog" "$BUILD_DIR")"
echo "$out"
expect_line "$out" "title: Informationen"
expect_line "$out" "icon: information"
expect_line "$out" "text: DriverX installation successful."
expect_line "$out" "exit code: 0"
cmp -s "$installed" "$BUILD_DIR/bin/Driverx.sys" || fail "driver file not copied to $installed"
# The device class and its 104-byte record, as the toolkit keeps them.
record="68000000FFFFFFFF0500000000000000FFFFFFFF0000000000000000FFFFFFFF0000000006000000"
record+="0200000000000000FFFFFFFF0000000000000000FFFFFFFF0A11000004210000FFFFFFFF02000000"
record+="000000000200020000000000FFFFFFFF0100000000000000"
config="$(tr -d '\r' <"$work/toolkit.ini")"
expect_line "$config" "Configured=1"
expect_line "$config" "Class=VornaPCI"
expect_line "$config" "Record=$record"

# 2. Installed before: the file stays as it is, and the set-up still succeeds.
echo "installed earlier" >"$installed"
out="$("$dialog" "$BUILD_DIR")"
expect_line "$out" "text: DriverX installation successful."
expect_line "$out" "exit code: 0"
[ "$(cat "$installed")" = "installed earlier" ] || fail "an existing driver file was overwritten"

# 3. No toolkit library beside the program.
mkdir "$work/nodll"
cp "$BUILD_DIR/bin/VornaSetup.exe" "$BUILD_DIR/bin/Driverx.sys" "$work/nodll/"
rm -f "$installed"
out="$("$dialog" "$BUILD_DIR" "$work/nodll")"
echo "$out"
expect_line "$out" "title: Fehler"
expect_line "$out" "icon: error"
expect_line "$out" 'text: DriverX installation failed !!\rUnable to load DRVX40.DLL.'
expect_line "$out" "exit code: 0"
[ -f "$installed" ] || fail "the driver file copy was not attempted without the library"
rm -f "$installed"

# 4. A program folder over 2048 characters, which the path helpers reject, and
# a driver file planted in the current folder.
long="$work/long"
for _ in 1 2 3 4 5 6 7 8 9; do long="$long/$(printf 'd%.0s' $(seq 240))"; done
mkdir -p "$long" "$work/current"
cp "$BUILD_DIR/bin/VornaSetup.exe" "$BUILD_DIR/bin/DRVX40.DLL" "$BUILD_DIR/bin/Driverx.sys" "$long/"
echo "planted" >"$work/current/Driverx.sys"
out="$(cd "$work/current" && "$dialog" "$BUILD_DIR" "$long")"
echo "$out"
expect_line "$out" "title: Fehler"
expect_line "$out" "icon: error"
expect_line "$out" "text: DriverX installation failed !!"
expect_line "$out" "exit code: 0"
[ ! -e "$installed" ] || fail "a driver file was installed from outside the program's folder: $(cat "$installed")"
