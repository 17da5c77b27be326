#!/usr/bin/env bash
# The LV2 edition's editor under Xvfb, loaded from the bundle as a host loads
# an X11 UI (a parent window and a write function, no plug-in instance),
# beside the VST 2 Stereo edition's editor: the same picture, the same edit
# for the same click, ports and the step output moving its controls.
# Bounded in time; Xvfb is stopped.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export LUMASLICE_NO_DIALOGS=1
[ -x "$root/build/native/tests/lv2/lv2_ui_test" ] || { echo "52-lv2-ui: FAIL: build/native's lv2_ui_test is not built"; exit 1; }
. "$root/scripts/lib/xvfb.sh"
xvfb_session
# The effects start from their defaults: no bank setting.
mkdir -p "$tmp/config"
status=0
# Native, and under ASan+UBSan when that build exists.
for build in native asan; do
  test=$root/build/$build/tests/lv2/lv2_ui_test
  [ -x "$test" ] || continue
  if XDG_CONFIG_HOME=$tmp/config XDG_CONFIG_DIRS=$tmp/config timeout 120 "$test" >"$tmp/out.txt" 2>&1 \
     && grep -q "\[  PASSED  \] 3 tests" "$tmp/out.txt"; then
    echo "52-lv2-ui: ok ($build): the LV2 UI draws, clicks and follows as the VST 2 Stereo editor does"
  else
    echo "52-lv2-ui: FAIL ($build):"; tail -40 "$tmp/out.txt"; status=1
  fi
done
exit $status
