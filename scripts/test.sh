#!/usr/bin/env bash
# The whole test suite: builds everything, then runs every test under wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
source "$root/scripts/wine-env.sh"
echo "test: running the tests under wine" >&2
set +e
ctest --test-dir "$root/build" -j"$(nproc)" --output-on-failure --timeout 600 "$@"
rc=$?
set -e
wineserver -k 2>/dev/null || true
exit $rc
