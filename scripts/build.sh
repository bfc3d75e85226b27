#!/usr/bin/env bash
# Installs what is missing, configures and builds everything into build/, and
# creates the build tree's wine prefix. Shared by run-setup.sh and test.sh.
# The steps' own output goes to build/build.log; what the script says about
# them (each step, the build's progress every few seconds, and on a failure
# the log's last lines) goes to standard error, or to the descriptor
# VORNA_PROGRESS_FD names when the caller sets it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
log="$root/build/build.log"
say() { echo "$*" >&"${VORNA_PROGRESS_FD:-2}"; }
failed() {  # failed STEP
  say "build: $1 failed; the end of build/build.log:"
  tail -n 40 "$log" >&"${VORNA_PROGRESS_FD:-2}"
  exit 1
}
mkdir -p "$root/build"
: >"$log"
"$root/scripts/bootstrap.sh"
say "build: configuring and building into build/ (the first build takes a few minutes; full log: build/build.log)"
cmake --preset mingw -S "$root" >>"$log" 2>&1 || failed "configuring"

# The build's percentage, at most every 5 seconds, from its own lines.
progress() {
  local line percent="" shown="" start=$SECONDS last=$SECONDS
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    [[ "$line" =~ ^\[\ *([0-9]+)%\] ]] && percent="${BASH_REMATCH[1]}"
    if [ -n "$percent" ] && [ "$percent" != "$shown" ] && [ $((SECONDS - last)) -ge 5 ]; then
      say "build: ${percent}% after $((SECONDS - start)) s"
      shown="$percent"
      last=$SECONDS
    fi
  done
  [ $((SECONDS - start)) -lt 5 ] || say "build: done after $((SECONDS - start)) s"
}
set +e
cmake --build "$root/build" -j"$(nproc)" 2>&1 | progress
rc=${PIPESTATUS[0]}
set -e
[ "$rc" -eq 0 ] || failed "the build"

[ -f "$root/build/wineprefix/system.reg" ] || say "build: creating the 32-bit wine prefix in build/wineprefix"
# The wine servers it starts outlive this script: they must not keep the
# progress descriptor (a caller's pipe, e.g. run-setup.sh | tee) open.
if [ -n "${VORNA_PROGRESS_FD:-}" ]; then
  "$root/scripts/wine-prefix.sh" "$root/build" {VORNA_PROGRESS_FD}>&- >>"$log" 2>&1
else
  "$root/scripts/wine-prefix.sh" "$root/build" >>"$log" 2>&1
fi
