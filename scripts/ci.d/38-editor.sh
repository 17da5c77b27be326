#!/usr/bin/env bash
# The editor in a real X11 window: starts its own Xvfb, runs the window test
# (native, and under ASan and TSan when those builds exist) and checks that
# `lumaslice shot` draws the golden picture. Bounded in time; Xvfb is killed.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export LUMASLICE_NO_DIALOGS=1  # load errors on standard error, never a box that waits
tmp=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is not installed (scripts/deps/editor.txt)"; exit 1; }
# Xvfb picks a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
if [ ! -s "$tmp/display" ]; then
  echo "FAIL: Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1
fi
export DISPLAY=":$(head -n1 "$tmp/display")"
echo "Xvfb on $DISPLAY"

status=0
for build in native asan tsan; do
  test="$root/build/$build/tests/editor/editor_x11_test"
  [ -x "$test" ] || { [ "$build" = native ] && { echo "FAIL: $test missing"; status=1; }; continue; }
  if timeout 120 "$test" --gtest_brief=1; then echo "ok: editor in a real window ($build)"
  else echo "FAIL: editor in a real window ($build)"; status=1; fi
done

tool="$root/build/native/tools/lumaslice/lumaslice"
golden="$root/tests/editor/golden/editor_open.png"
if [ -x "$tool" ]; then
  # cairo writes the same bytes for the same pixels.
  if timeout 60 "$tool" shot "$tmp/shot.png" >/dev/null && cmp -s "$tmp/shot.png" "$golden"; then
    echo "ok: lumaslice shot draws the golden picture"
  else
    echo "FAIL: lumaslice shot differs from $golden"; status=1
  fi
fi
exit $status
