#!/usr/bin/env bash
# A demanding host in real X11 windows (tests/host/x11_host_test.cpp): its
# own Xvfb with a low client limit, so that sharing connections is what lets
# many editors open; native, ASan and TSan builds, each bounded in time.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export LUMASLICE_NO_DIALOGS=1
export LUMASLICE_TEST_MAX_CLIENTS=64
tmp=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is not installed (scripts/deps/editor.txt)"; exit 1; }
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -maxclients "$LUMASLICE_TEST_MAX_CLIENTS" \
  3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
if [ ! -s "$tmp/display" ]; then
  echo "FAIL: Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1
fi
export DISPLAY=":$(head -n1 "$tmp/display")"
echo "Xvfb on $DISPLAY, at most $LUMASLICE_TEST_MAX_CLIENTS clients"

status=0
for build in native asan tsan; do
  test="$root/build/$build/tests/host/host_x11_test"
  [ -x "$test" ] || { [ "$build" = native ] && { echo "FAIL: $test missing"; status=1; }; continue; }
  if timeout 120 "$test" --gtest_brief=1 >"$tmp/$build.log" 2>&1; then
    echo "ok: host behaviours in real windows ($build)"
  else
    echo "FAIL: host behaviours in real windows ($build)"; grep -v "Load Error\|Please backup" "$tmp/$build.log" | tail -40
    status=1
  fi
done
exit $status
