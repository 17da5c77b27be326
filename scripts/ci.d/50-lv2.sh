#!/usr/bin/env bash
# The LV2 bundle judged by tools and hosts that others wrote: lv2_validate,
# lv2ls and lv2info; renders through lilv compared byte for byte with the
# VST 2 Stereo edition; jalv on jackd's dummy driver loading a preset by URI;
# lv2bench beside Debian's LV2 plug-ins.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
status=0
fail() { echo "50-lv2: FAIL: $*"; status=1; }
ok() { echo "50-lv2: ok: $*"; }

build=build/native
bundles=$root/$build/lv2-bundles
bundle=$bundles/lumaslice-stereo.lv2
uri=urn:quillhaven:lumaslice:stereo
work=$root/build/lv2-check
rm -rf "$work"
mkdir -p "$work"
export LUMASLICE_NO_DIALOGS=1
# Only our bundle: the judges must find it there and nowhere else.
export LV2_PATH=$bundles

[ -e "$bundle/lumaslice-stereo.so" ] || { fail "no bundle at $bundle (build $build first)"; exit 1; }

# --- lv2_validate, lv2ls, lv2info -------------------------------------------
if timeout 120 lv2_validate "$bundle"/*.ttl >"$work/validate.txt" 2>&1 \
   && grep -q "Found 0 errors" "$work/validate.txt" && ! grep -qiE "^(error|warning)" "$work/validate.txt"; then
  ok "lv2_validate: $(grep Found "$work/validate.txt")"
else
  fail "lv2_validate:"; grep -iE "^(error|warning)|Found" "$work/validate.txt" | head -40
fi

timeout 60 lv2ls >"$work/lv2ls.txt" 2>&1
grep -qx "$uri" "$work/lv2ls.txt" && ok "lv2ls finds $uri" || { fail "lv2ls does not list $uri"; cat "$work/lv2ls.txt"; }

timeout 60 lv2info "$uri" >"$work/lv2info.txt" 2>&1 || fail "lv2info $uri"
ports=$(grep -cE "^\s*Port [0-9]+:" "$work/lv2info.txt")
[ "$ports" -eq 17 ] && ok "lv2info lists 17 ports" || fail "lv2info lists $ports ports, expected 17"
for symbol in in_l in_r out_l out_r control notify step mix volume_glide filter_glide length shuffle cutoff \
              resonance mode filter pattern; do
  grep -qE "Symbol:\s+$symbol$" "$work/lv2info.txt" || fail "lv2info shows no port $symbol"
done
grep -qE "^\s*$uri#ui$" "$work/lv2info.txt" && grep -q "Class:  http://lv2plug.in/ns/extensions/ui#X11UI" "$work/lv2info.txt" \
  && ok "lv2info lists the X11 UI $uri#ui" || fail "lv2info lists no X11 UI $uri#ui"
# The presets by name: the factory bank's 30 program names, each once.
sed -n 's/^program "\(.*\)"$/\1/p' resources/factory-bank.txt | sort >"$work/bank-names.txt"
sed -n '/^\s*Presets:/,/^\s*$/p' "$work/lv2info.txt" | sed -e '1d' -e 's/^\s*//' | awk 'NF' | sort >"$work/preset-names.txt"
if [ "$(wc -l <"$work/bank-names.txt")" -eq 30 ] && cmp -s "$work/bank-names.txt" "$work/preset-names.txt"; then
  ok "lv2info lists the 30 presets by the factory programs' names"
else
  fail "lv2info's presets differ from the factory bank:"; diff "$work/bank-names.txt" "$work/preset-names.txt" | head
fi

# --- Renders: LV2 through lilv against the VST 2 Stereo edition --------------
# The VST 2 plug-in reads the factory bank through its setting, as installed.
mkdir -p "$work/config/quillhaven/Lumaslice Demo"
echo "$root/$build/plugin" >"$work/config/quillhaven/Lumaslice Demo/path"
vst() {
  XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/config timeout 120 "$build/tools/lumaslice/lumaslice" render \
    --plugin "$build/plugin/LumasliceStereo.so" --stopped --tempo 120 --no-png --format float --quiet "$@"
}
lv2() { timeout 120 "$build/lv2/lv2render" "$uri" "$@"; }
raw() { sndfile-convert -float32 "$1" "$2" >/dev/null; }

compare() {  # compare NAME RATE VST-ARGS... -- LV2-ARGS...
  local name=$1 rate=$2; shift 2
  local vargs=() largs=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do vargs+=("$1"); shift; done
  shift
  largs=("$@")
  local in=$work/noise-$rate.wav
  [ -e "$in" ] || "$build/lv2/lv2render" --noise "$in" --seconds 3 --rate "$rate" || { fail "no noise input"; return; }
  if ! vst --input "$in" --output "$work/$name-vst.wav" "${vargs[@]}"; then fail "$name: lumaslice render"; return; fi
  if ! lv2 --input "$in" --output "$work/$name-lv2.wav" "${largs[@]}"; then fail "$name: lv2render"; return; fi
  raw "$work/$name-vst.wav" "$work/$name-vst.raw" && raw "$work/$name-lv2.wav" "$work/$name-lv2.raw" && raw "$in" "$work/$name-in.raw" \
    || { fail "$name: sndfile-convert"; return; }
  if cmp -s "$work/$name-in.raw" "$work/$name-vst.raw"; then fail "$name: the output is the input itself"; return; fi
  if cmp "$work/$name-vst.raw" "$work/$name-lv2.raw"; then
    ok "$name: LV2 and VST 2 Stereo renders are byte for byte the same ($(stat -c %s "$work/$name-lv2.raw") bytes)"
  else
    fail "$name: the LV2 render differs from the VST 2 Stereo edition's"
  fi
}

compare preset-04 44100 --program 3 -- --preset $uri:preset:04
# Every control port away from the preset's value, other block sizes on each side.
compare ports-set 44100 --program 12 --set 4=0.37 --set 0=0.8 --set 6=0.5 --set 8=0.3 --set 3=0.2272727 \
  --set 7=0.25 --set 1=0.6 --set 2=0.45 --set 5=0.7 --block 300 \
  -- --preset $uri:preset:13 --set shuffle=37 --set mix=80 --set resonance=50 --set mode=3 --set length=3 \
  --set pattern=2 --set volume_glide=0.6 --set filter_glide=0.45 --set cutoff=70 --block 1000
compare filter-off-96k 96000 --program 19 --set 560=0 --block 64 -- --preset $uri:preset:20 --set filter=0 --block 4096

# --- jalv on jackd's dummy driver -------------------------------------------
. "$root/scripts/lib/jackd.sh"
if start_jackd "$work" lumaslice-lv2-$$; then
  { echo presets; sleep 1; echo "preset $uri:preset:05"; sleep 1; echo controls; sleep 1; echo monitors; sleep 1
    echo monitors; sleep 0.5; } | timeout 30 jalv -n lumaslice-jalv "$uri" >"$work/jalv.txt" 2>&1
  jalv_status=$?
  presets=$(grep -cE "^(> )?$uri:preset:[0-9]{2} \(" "$work/jalv.txt")
  # Preset 05, "Trance Gate Filtered": resonance 45 %, LP2, four beats.
  if [ $jalv_status -eq 0 ] && [ "$presets" -eq 30 ] && grep -q "resonance = 45.000000" "$work/jalv.txt" \
     && grep -q "mode = 2.000000" "$work/jalv.txt" && grep -q "length = 4.000000" "$work/jalv.txt"; then
    ok "jalv loads the plug-in, lists 30 presets and applies $uri:preset:05 by URI"
  else
    fail "jalv (status $jalv_status, $presets presets):"; tail -40 "$work/jalv.txt"
  fi
  steps=$(sed -n 's/^\(> \)*step = \([0-9.]*\)$/\2/p' "$work/jalv.txt")
  if [ -n "$steps" ] && echo "$steps" | awk '$1 < 1 || $1 > 16 { bad = 1 } END { exit bad }'; then
    ok "jalv plays it: the step output reads $(echo $steps)"
  else
    fail "jalv shows no step in 1 to 16: '$steps'"
  fi
else
  fail "jackd -d dummy did not come up"; cat "$work/jackd.log"
fi
stop_jackd

# --- Installation: a user's ~/.lv2 and the system's lib/lv2 ---------------------
home=$work/home
mkdir -p "$home"
if env -u LV2_PATH HOME="$home" bash scripts/install.sh --user "$build" >"$work/install-user.txt" 2>&1 \
   && [ "$(LV2_PATH=$home/.lv2 lv2ls 2>/dev/null)" = "$uri" ] \
   && [ "$(LV2_PATH=$home/.lv2 lv2info "$uri" 2>/dev/null | grep -cE "^\s*Port [0-9]+:")" -eq 17 ]; then
  ok "a user installation puts the bundle in ~/.lv2, where lilv finds it"
  HOME="$home" bash "$home/.local/share/lumaslice/uninstall" >/dev/null 2>&1 || fail "the user uninstall"
  [ ! -e "$home/.lv2/lumaslice-stereo.lv2" ] || fail "the uninstall left $home/.lv2/lumaslice-stereo.lv2"
else
  fail "user installation:"; cat "$work/install-user.txt"
fi
stage=$work/stage
if DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install-system.txt" 2>&1 \
   && [ "$(LV2_PATH=$stage/usr/lib/lv2 lv2ls 2>/dev/null)" = "$uri" ] \
   && validation=$(timeout 120 lv2_validate "$stage/usr/lib/lv2/lumaslice-stereo.lv2"/*.ttl 2>&1) \
   && grep -q "Found 0 errors" <<<"$validation"; then
  ok "a system installation (staged) puts the bundle in /usr/lib/lv2"
else
  fail "system installation:"; tail -20 "$work/install-system.txt"
fi

# --- lv2bench beside Debian's LV2 plug-ins ------------------------------------
others=(http://plugin.org.uk/swh-plugins/gate http://plugin.org.uk/swh-plugins/sc4 http://plugin.org.uk/swh-plugins/amp)
: >"$work/lv2bench.txt"
for u in "$uri" "${others[@]}"; do
  LV2_PATH=$bundles:/usr/lib/lv2 timeout 60 lv2bench -n 480000 -b 512 "$u" >>"$work/lv2bench.txt" 2>&1
done
if grep -qE "^[0-9.]+ $uri$" "$work/lv2bench.txt"; then
  ok "lv2bench runs it; seconds for 480000 frames in blocks of 512:"
  sed 's/^/    /' "$work/lv2bench.txt"
else
  fail "lv2bench did not run $uri:"; cat "$work/lv2bench.txt"
fi

exit $status
