#!/usr/bin/env bash
# A demanding host in real X11 windows (tests/host/x11_host_test.cpp): its
# own Xvfb with a low client limit, so that sharing connections is what lets
# many editors open; native, ASan and TSan builds, each bounded in time.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export LUMASLICE_NO_DIALOGS=1
export LUMASLICE_TEST_MAX_CLIENTS=64
. "$root/scripts/lib/xvfb.sh"
xvfb_session -maxclients "$LUMASLICE_TEST_MAX_CLIENTS"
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
