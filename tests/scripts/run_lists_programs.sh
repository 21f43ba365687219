#!/usr/bin/env bash
# scripts/run given a name it does not know: it fails, says so, and lists the programs it can
# start, the console ones marked, from a build folder of its own that it only configures.
set -euo pipefail
top=$1
work=$2
rm -rf "$work"
mkdir -p "$work"

fail() { echo "FAIL: $*" >&2; echo "--- scripts/run said:" >&2; cat "$work/out" >&2; exit 1; }

status=0
BULWARK_RUN_DIR="$work/build-run" "$top/scripts/run" no_such_program >"$work/out" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
grep -q "there is no program named 'no_such_program'" "$work/out" || fail "no word of the unknown name"
grep -Eq '^  bulwark_viewer +\(console\)$' "$work/out" || fail "bulwark_viewer is not listed as a console program"
grep -Eq '^  bulwshow32 *$' "$work/out" || fail "the demonstration program is not listed"
grep -Eq '^  stampview32 *$' "$work/out" || fail "the file-version viewer is not listed"

# Nothing was built: the list comes from the configured folder alone.
if find "$work/build-run" -name '*.o' | grep -q .; then fail "it compiled something"; fi
list="$work/build-run/programs.txt"
[ -f "$list" ] || fail "no program list in the run folder"
awk -F '\t' '$1 == "bulwark_viewer" && $2 == "console" && $3 ~ /\/bulwark_viewer$/ { found = 1 }
             END { exit !found }' "$list" || fail "the list's viewer line is wrong: $(cat "$list")"
echo "scripts/run lists its programs"
