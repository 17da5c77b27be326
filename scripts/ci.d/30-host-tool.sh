#!/usr/bin/env bash
# End-to-end checks of the lumaslice host tool: the README's main job, the
# validator on our plug-in and on Debian's (with a display for editor cycles),
# and the validator's threaded automation under ThreadSanitizer.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export LUMASLICE_NO_DIALOGS=1  # load errors on standard error, never a box that waits
cd "$root"
status=0
fail() { echo "30-host-tool: FAIL: $*"; status=1; }

timeout 900 scripts/demo.sh || fail "scripts/demo.sh"
[ -s out/demo.wav ] && [ -s out/demo.png ] || fail "the demo wrote no WAV or PNG"
[ -s out/demo-stereo.wav ] && [ -s out/demo-stereo.png ] || fail "the demo wrote no Stereo WAV or PNG"

tool=build/native/tools/lumaslice/lumaslice
plugin=build/native/plugin/Lumaslice.so
stereo=build/native/plugin/LumasliceStereo.so

# Run from the build as the README shows, with no setting folder named: the
# plug-in finds the build's factory bank and reports no load error.
work=$(mktemp -d)
if env -u XDG_CONFIG_HOME -u XDG_CONFIG_DIRS -u LUMASLICE_NO_DIALOGS timeout 300 "$tool" render --demo-bars 1 \
     --output "$work/readme.wav" --no-png --quiet 2>"$work/readme.err"; then
  grep -q 'Load Error' "$work/readme.err" && fail "the tool run from the build found no bank: $(head -n 1 "$work/readme.err")"
  if ! info=$(env -u XDG_CONFIG_HOME -u XDG_CONFIG_DIRS timeout 120 "$tool" info); then
    fail "the tool's info run from the build"
  elif grep -q '^ *0  Init' <<<"$info"; then
    fail "the tool run from the build shows blank programs"
  fi
else
  fail "the tool run from the build as the README shows"
fi
rm -rf "$work"
display=()
command -v xvfb-run >/dev/null && display=(xvfb-run -a)

timeout 300 "${display[@]}" "$tool" validate --quick --plugin "$plugin" || fail "validate on Lumaslice"
timeout 300 "${display[@]}" "$tool" validate --quick --plugin "$stereo" || fail "validate on Lumaslice Stereo"

# The Stereo edition plays the same song the same at any host block size.
scratch=$(mktemp -d)
for blocks in 1 64 4096 random:1-3000:7; do
  timeout 300 "$tool" render --plugin "$stereo" --output "$scratch/blocks-${blocks//[:]/_}.wav" --no-png \
    --block "$blocks" --tempo 131 --set Shuffle=0.8 --set "Vol 2=0" --set "Vol 7=0.3" --set "Cut 4=0.1" \
    --set Reso=0.8 --quiet 2>/dev/null || fail "render through Lumaslice Stereo with blocks $blocks"
done
# The samples only: a float WAV's PEAK chunk carries the time it was written.
python3 - "$scratch"/blocks-*.wav <<'PY' || fail "Lumaslice Stereo renders differ between block sizes"
import struct, sys
def samples(path):
    data = open(path, "rb").read()
    at = data.find(b"data")
    return data[at + 8:at + 8 + struct.unpack("<I", data[at + 4:at + 8])[0]]
first = samples(sys.argv[1])
sys.exit(0 if all(samples(p) == first for p in sys.argv[2:]) and len(first) > 0 else 1)
PY
# A classic bank converted for it reads back through dump.
# (Through a file: grep -q ending the pipe early would fail it under pipefail.)
"$tool" bank stereo build/native/plugin/QHV-Lumaslice-default.fxb "$scratch/stereo.fxb" \
  && "$tool" bank dump "$scratch/stereo.fxb" >"$scratch/stereo.txt" && grep -q '^fx-id QLS2' "$scratch/stereo.txt" \
  || fail "bank stereo on the factory bank"
rm -rf "$scratch"
for p in /usr/lib/vst/3BandEQ-vst.so /usr/lib/vst/ZamComp-vst.so; do
  [ -e "$p" ] || { fail "$p is not installed"; continue; }
  timeout 300 "${display[@]}" "$tool" validate --quick --plugin "$p" 2>/dev/null || fail "validate on $p"
done

# The tool is left out of the sanitizer suites; build it and the plug-in under TSan here.
tsan=build/tsan-tool
if cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMASLICE_SANITIZER=thread \
     -DLUMASLICE_TESTS=OFF >"$tsan.configure.log" 2>&1 \
   && timeout 1200 cmake --build "$tsan" -j "$(nproc)" --target lumaslice Lumaslice LumasliceStereo; then
  for p in Lumaslice LumasliceStereo; do
    TSAN_OPTIONS="halt_on_error=1 exitcode=66" timeout 600 "$tsan/tools/lumaslice/lumaslice" validate --quick \
      --plugin "$tsan/plugin/$p.so" || fail "validate $p under ThreadSanitizer"
  done
else
  cat "$tsan.configure.log"
  fail "ThreadSanitizer build of the tool"
fi
exit $status
