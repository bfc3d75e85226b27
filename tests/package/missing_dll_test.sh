#!/usr/bin/env bash
# A program without the DLL it imports: wine prints nothing and exits with
# 53, and the scripts' runner (wine-run.sh) names the DLL that is missing;
# with the DLL beside it the program starts and nothing is said.
set -euo pipefail
BUILD_DIR="$(cd "$1" && pwd)"
runner="$(cd "$(dirname "$0")/../../scripts" && pwd)/wine-run.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
work="$(mktemp -d "$BUILD_DIR/nodll.XXXXXX")"
trap 'rm -rf "$work"' EXIT

cp "$BUILD_DIR/bin/capi_test.exe" "$BUILD_DIR/bin/DRVX40.DLL" "$work/"
set +e
"$runner" "$work/capi_test.exe" --gtest_list_tests >"$work/out" 2>"$work/err"
rc=$?
set -e
[ "$rc" -eq 53 ] || fail "exit code $rc, expected 53"
grep -qx "wine-run: capi_test.exe cannot start: missing DLL(s): vornapci.dll (neither beside it nor in the prefix's system32)" \
  "$work/err" || fail "the missing DLL is not named: $(cat "$work/err")"

cp "$BUILD_DIR/bin/vornapci.dll" "$work/"
"$runner" "$work/capi_test.exe" --gtest_list_tests >"$work/out" 2>"$work/err" || fail "did not start with its DLL"
[ ! -s "$work/err" ] || fail "unexpected: $(cat "$work/err")"
echo "the missing DLL is named"
