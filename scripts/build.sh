#!/usr/bin/env bash
# Installs what is missing, configures and builds everything into build/, and
# creates the build tree's wine prefix. Shared by run-setup.sh and test.sh.
# Each long step says what it does in one line on standard error, or on the
# descriptor VORNA_PROGRESS_FD names (run-setup.sh sends the steps' own output
# to a log and its terminal there); standard output carries only the tools' own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
say() { echo "$*" >&"${VORNA_PROGRESS_FD:-2}"; }
"$root/scripts/bootstrap.sh"
say "build: configuring and building into build/"
cmake --preset mingw -S "$root" >/dev/null
cmake --build "$root/build" -j"$(nproc)"
[ -f "$root/build/wineprefix/system.reg" ] || say "build: creating the 32-bit wine prefix in build/wineprefix"
# The wine servers it starts outlive this script: they must not keep the
# progress descriptor (a caller's pipe, e.g. run-setup.sh | tee) open.
if [ -n "${VORNA_PROGRESS_FD:-}" ]; then
  "$root/scripts/wine-prefix.sh" "$root/build" {VORNA_PROGRESS_FD}>&-
else
  "$root/scripts/wine-prefix.sh" "$root/build"
fi
