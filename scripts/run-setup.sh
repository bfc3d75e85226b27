#!/usr/bin/env bash
# The main job: builds everything, then runs VornaSetup.exe under wine against
# the simulated toolkit in a real (virtual) window, prints the dialog's title,
# icon and text and the program's exit code, and leaves a screenshot of the
# dialog in docs/setup-dialog.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$root/build"
# The build's output goes to its log; its progress lines reach the terminal
# through fd 3.
VORNA_PROGRESS_FD=3 "$root/scripts/build.sh" 3>&2 >"$root/build/build.log" 2>&1 || { tail -n 40 "$root/build/build.log" >&2; exit 1; }
echo "run-setup: running VornaSetup.exe against the simulator in a virtual window" >&2
"$root/scripts/setup-dialog.sh" "$root/build" "$root/build/bin" "$root/docs/setup-dialog.png"
echo "screenshot: docs/setup-dialog.png"
