#!/usr/bin/env bash
# Installs what is missing, configures and builds everything into build/, and
# creates the build tree's wine prefix. Shared by run-setup.sh and test.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/bootstrap.sh"
cmake --preset mingw -S "$root" >/dev/null
cmake --build "$root/build" -j"$(nproc)"
"$root/scripts/wine-prefix.sh" "$root/build"
