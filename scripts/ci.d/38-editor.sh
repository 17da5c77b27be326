#!/usr/bin/env bash
# The editor in a real X11 window: starts its own Xvfb, runs the window test
# (native, and under ASan and TSan when those builds exist) and checks that
# `lumaslice shot` draws the golden picture. Bounded in time; Xvfb is killed.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export LUMASLICE_NO_DIALOGS=1  # load errors on standard error, never a box that waits
. "$root/scripts/lib/xvfb.sh"
xvfb_session
echo "Xvfb on $DISPLAY"

status=0
for build in native asan tsan; do
  test="$root/build/$build/tests/editor/editor_x11_test"
  [ -x "$test" ] || { [ "$build" = native ] && { echo "FAIL: $test missing"; status=1; }; continue; }
  if timeout 120 "$test" --gtest_brief=1; then echo "ok: editor in a real window ($build)"
  else echo "FAIL: editor in a real window ($build)"; status=1; fi
done

# The Windows back-end under Wine on the same display, where the Windows builds exist.
if command -v wine >/dev/null; then
  for build in win32 win64; do
    test="$root/build/$build/tests/editor/editor_win32_test.exe"
    [ -f "$test" ] || continue
    if WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
         timeout 240 wine "$test" --gtest_brief=1 >"$tmp/wine-$build.txt" 2>&1 \
       && grep -qE '^\[  PASSED  \] [1-9]' "$tmp/wine-$build.txt" && ! grep -q '^\[  SKIPPED \]' "$tmp/wine-$build.txt"; then
      echo "ok: the Win32 editor window under Wine shows the kit's pictures ($build)"
    else
      echo "FAIL: the Win32 editor window under Wine ($build)"; tr -d '\r' <"$tmp/wine-$build.txt" | grep -E 'FAILED|SKIPPED|Failure' | head -n 10
      status=1
    fi
  done
fi

tool="$root/build/native/tools/lumaslice/lumaslice"
golden="$root/tests/editor/golden/editor_open.png"
if [ -x "$tool" ]; then
  # cairo writes the same bytes for the same pixels.
  if timeout 60 "$tool" shot "$tmp/shot.png" >/dev/null && cmp -s "$tmp/shot.png" "$golden"; then
    echo "ok: lumaslice shot draws the golden picture"
  else
    echo "FAIL: lumaslice shot differs from $golden"; status=1
  fi
  stereo_golden="$root/tests/editor/golden/editor_stereo_open.png"
  if timeout 60 "$tool" shot --edition stereo "$tmp/stereo.png" >/dev/null && cmp -s "$tmp/stereo.png" "$stereo_golden"; then
    echo "ok: lumaslice shot draws the Stereo edition's golden picture"
  else
    echo "FAIL: lumaslice shot --edition stereo differs from $stereo_golden"; status=1
  fi
  for zoom in 150 200; do
    zoomed_golden="$root/tests/editor/golden/editor_stereo_$zoom.png"
    if timeout 60 "$tool" shot --edition stereo --zoom "$zoom" "$tmp/stereo-$zoom.png" >/dev/null \
       && cmp -s "$tmp/stereo-$zoom.png" "$zoomed_golden"; then
      echo "ok: lumaslice shot draws the Stereo edition's golden picture at $zoom %"
    else
      echo "FAIL: lumaslice shot --edition stereo --zoom $zoom differs from $zoomed_golden"; status=1
    fi
  done
fi
exit $status
