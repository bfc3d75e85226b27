#!/usr/bin/env bash
# The main job: builds everything, then runs VornaSetup.exe under wine against
# the simulated toolkit in a real (virtual) window, prints the dialog's title,
# icon and text and the program's exit code, and leaves a screenshot of the
# dialog in docs/setup-dialog.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# The build says what it does on standard error; its full output is in
# build/build.log.
"$root/scripts/build.sh"
# What the run needs beside the programs: the simulated toolkit library and
# its stand-in driver file.
for f in VornaSetup.exe uiauto.exe DRVX40.DLL Driverx.sys; do
  [ -f "$root/build/bin/$f" ] || { echo "run-setup: build/bin/$f is missing (see build/build.log)" >&2; exit 1; }
done
echo "run-setup: running VornaSetup.exe against the simulator in a virtual window" >&2
"$root/scripts/setup-dialog.sh" "$root/build" "$root/build/bin" "$root/docs/setup-dialog.png"
echo "screenshot: docs/setup-dialog.png"
