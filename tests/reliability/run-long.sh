#!/usr/bin/env bash
# The long form of the soak and fault suite: runs every reliability program of
# a build tree with VORNA_SOAK_SCALE (default 100), all at once (each program
# uses a card and a state file of its own), keeps each program's log and
# prints the figures as the rows of a Markdown table (the table of
# tests/RELIABILITY.md).
# Usage: run-long.sh BUILD_DIR [SCALE] [PROGRAM...]   (programs: load card_fault
# toolkit_fault concurrency bad_input process; default all)
set -uo pipefail
BUILD_DIR="$(cd "${1:?usage: run-long.sh BUILD_DIR [SCALE] [PROGRAM...]}" && pwd)"
SCALE="${2:-100}"
shift $(( $# >= 2 ? 2 : 1 ))
programs=("$@")
[ ${#programs[@]} -eq 0 ] && programs=(load card_fault toolkit_fault concurrency bad_input process)
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../scripts/wine-env.sh"
"$here/../../scripts/wine-prefix.sh" "$BUILD_DIR"

logs="$BUILD_DIR/reliability-long"
mkdir -p "$logs"
status=0
echo "scale $SCALE, logs in $logs"
run_one() {  # run_one PROGRAM: runs it, prints its summary line, returns its exit code
  local p="$1" exe="$BUILD_DIR/bin/reliability_${1}_test.exe" start rc
  [ -f "$exe" ] || { echo "$p: missing $exe" >&2; return 1; }
  rm -f "$logs/$p.ini"
  start=$(date +%s)
  DRVXSIM_STATE="Z:$logs/$p.ini" VORNA_SOAK_SCALE="$SCALE" wine "$exe" --gtest_color=no >"$logs/$p.log" 2>&1
  rc=$?
  echo "$p: exit $rc, $(( $(date +%s) - start )) s, $(grep -ac '^\[       OK' "$logs/$p.log") passed," \
       "$(grep -ac '^\[  FAILED  \] .*ms)' "$logs/$p.log") failed"
  return $rc
}
pids=()
for p in "${programs[@]}"; do
  run_one "$p" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
wineserver -k 2>/dev/null

echo
echo "| case | runs | lines | faults injected | lost | duplicated | misrouted | leaked | notes |"
echo "|---|---|---|---|---|---|---|---|---|"
for p in "${programs[@]}"; do
  grep -a '^FIGURE|' "$logs/$p.log" 2>/dev/null | tr -d '\r' | awk -F'|' '{
    row = "| " $2
    for (i = 3; i <= 9; ++i) { split($i, kv, "="); row = row " | " kv[2] }
    print row " | " $10 " |"
  }'
done
exit $status
