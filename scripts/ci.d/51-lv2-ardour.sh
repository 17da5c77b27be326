#!/usr/bin/env bash
# Ardour 7 headless (ardour7-lua on JACK's dummy driver: Debian's Ardour has
# no dummy back-end of its own) plays noise through Lumaslice Stereo on a
# stereo track with a factory preset and two ports moved, saves the session;
# a new process loads it, reads the ports and writes a user preset from the
# restored instance, whose state must be the state the first process saved.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
status=0
fail() { echo "51-lv2-ardour: FAIL: $*"; status=1; }
ok() { echo "51-lv2-ardour: ok: $*"; }

uri=urn:quillhaven:lumaslice:stereo
bundles=$root/build/native/lv2-bundles
[ -e "$bundles/lumaslice-stereo.lv2/lumaslice-stereo.so" ] || { fail "no bundle in $bundles"; exit 1; }
command -v ardour7-lua >/dev/null || { fail "ardour7-lua is not installed (scripts/setup.sh)"; exit 1; }
work=$root/build/lv2-ardour
rm -rf "$work"
mkdir -p "$work/home"
session=$work/session

. "$root/scripts/lib/jackd.sh"
start_jackd "$work" lumaslice-ardour-$$ || { fail "jackd -d dummy did not come up"; cat "$work/jackd.log"; exit 1; }

# Ardour writes its user presets under HOME: a scratch one.
ardour() { HOME=$work/home LV2_PATH=$bundles timeout 120 ardour7-lua "$@"; }

if ardour "$root/scripts/ci.d/ardour/create.lua" "$session" "$uri" >"$work/create.txt" 2>&1 \
   && grep -q "^saved$" "$work/create.txt"; then
  steps=$(sed -n 's/^steps //p' "$work/create.txt")
  peak=$(sed -n 's/^peak //p' "$work/create.txt")
  distinct=$(echo "$steps" | tr ' ' '\n' | awk 'NF' | sort -u | wc -l)
  if grep -q "^preset Wobble Growl$" "$work/create.txt" && [ "$distinct" -ge 3 ] \
     && awk -v p="$peak" 'BEGIN { exit !(p > -60) }'; then
    ok "Ardour plays noise through it with preset 25: steps $steps, peak $peak dBFS"
  else
    fail "session 1 (steps '$steps', peak '$peak'):"; grep -vE "unsupported datatype|unknown property" "$work/create.txt" | tail -20
  fi
else
  fail "session 1:"; grep -vE "unsupported datatype|unknown property" "$work/create.txt" | tail -20
fi

if ardour "$root/scripts/ci.d/ardour/load.lua" "$session" >"$work/load.txt" 2>&1 && grep -q "^saved$" "$work/load.txt"; then
  # Ports moved from the preset, and one the preset set.
  if grep -q "^mix 37.0" "$work/load.txt" && grep -q "^pattern 3.0" "$work/load.txt" \
     && grep -q "^resonance 55.0" "$work/load.txt"; then
    ok "after the reload in a new process the ports are as set: mix 37, pattern 3, resonance 55"
  else
    fail "the reloaded ports:"; grep -E "^(mix|pattern|resonance) " "$work/load.txt"
  fi
else
  fail "session 2:"; grep -vE "unsupported datatype|unknown property" "$work/load.txt" | tail -20
fi

# The state block as lilv writes it: the session's against the restored instance's.
state_of() { sed -n '/state:state \[/,$p' "$1" | sed -e '/^\t\] [.;]$/,$d'; }
saved=$(grep -o 'state-dir="[^"]*"' "$session/lv2check.ardour" | head -1 | cut -d'"' -f2)
saved_ttl=$(ls "$session"/plugins/*/"$saved"/state.ttl 2>/dev/null | head -1)
reloaded_ttl=$(ls "$work"/home/.lv2/*.lv2/reloaded.ttl 2>/dev/null | head -1)
if [ -z "$saved_ttl" ] || [ -z "$reloaded_ttl" ]; then
  fail "no saved state ('$saved_ttl') or no preset of the reloaded instance ('$reloaded_ttl')"
elif ! grep -q "#name> \"Wobble Growl\"" "$saved_ttl" || ! grep -q "#selected> \"3\"" "$saved_ttl"; then
  fail "the session's state does not hold the preset's name and the selected pattern 3"
elif [ "$(state_of "$saved_ttl")" = "$(state_of "$reloaded_ttl")" ] && [ "$(state_of "$saved_ttl" | wc -l)" -gt 500 ]; then
  ok "the reloaded instance holds the saved stored patterns, working pattern, clipboard and name"
else
  fail "the reloaded instance's state differs from the saved one:"
  diff <(state_of "$saved_ttl") <(state_of "$reloaded_ttl") | head -20
fi

stop_jackd
exit $status
