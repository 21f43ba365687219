#!/usr/bin/env bash
# scripts/run asked for a window program where there is no display: it says so, with the
# command for a virtual display, before compiling anything.
set -euo pipefail
top=$1
work=$2
rm -rf "$work"
mkdir -p "$work"

fail() { echo "FAIL: $*" >&2; echo "--- scripts/run said:" >&2; cat "$work/out" >&2; exit 1; }

status=0
env -u DISPLAY -u WAYLAND_DISPLAY BULWARK_RUN_DIR="$work/build-run" \
  "$top/scripts/run" bulwshow32 >"$work/out" 2>&1 </dev/null || status=$?
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
grep -q "bulwshow32 opens windows and there is no display" "$work/out" || fail "no word of the missing display"
grep -q 'xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" .*scripts/run bulwshow32' "$work/out" \
  || fail "no virtual display command"
if find "$work/build-run" -name '*.o' | grep -q .; then fail "it compiled something first"; fi
echo "scripts/run says there is no display before it builds"
