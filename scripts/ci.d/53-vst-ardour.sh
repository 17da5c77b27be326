#!/usr/bin/env bash
# Ardour 7 headless (ardour7-lua on JACK's dummy driver) with the VST 2
# Lumaslice Stereo: session 1 edits a stored-pattern step of program A, makes
# program B current through Ardour's presets (the plug-in's programs), moves
# Mix, plays noise through it and saves. A new process loads the session: B
# must be current with its Mix, and after switching to A the edited step must
# be back, so the session kept the whole bank, not the current program only.
# Between the two, the editor's zoom in the saved chunk's instance block is
# set to 150: the restored instance must hand it out again.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
status=0
fail() { echo "53-vst-ardour: FAIL: $*"; status=1; }
ok() { echo "53-vst-ardour: ok: $*"; }

plugin=$root/build/native/plugin/LumasliceStereo.so
[ -e "$plugin" ] || { fail "no $plugin"; exit 1; }
command -v ardour7-lua >/dev/null || { fail "ardour7-lua is not installed (scripts/setup.sh)"; exit 1; }
scanner=/usr/lib/ardour7/ardour-vst-scanner
[ -x "$scanner" ] || { fail "no $scanner"; exit 1; }
work=$root/build/vst-ardour
rm -rf "$work"
mkdir -p "$work/home" "$work/vst" "$work/config/quillhaven/Lumaslice Demo"
cp "$plugin" "$work/vst/"
# Ardour takes a cache entry no newer than its plug-in as stale, and the
# scanner stamps whole seconds: a fresh build would never be listed.
touch -d "@$(($(date +%s) - 5))" "$work/vst/LumasliceStereo.so"
# The plug-in finds the build's factory bank through its setting.
printf '%s\n' "$root/build/native/plugin" >"$work/config/quillhaven/Lumaslice Demo/path"
session=$work/session
id=1363956530           # QLS2 as Ardour writes it
a=4 b=24 b_name="Wobble Growl"
step=$((80 + 3 * 48 + 0 * 16 + 5))  # P3 V6

. "$root/scripts/lib/jackd.sh"
start_jackd "$work" lumaslice-vst-ardour-$$ || { fail "jackd -d dummy did not come up"; cat "$work/jackd.log"; exit 1; }

ardour_env() {
  env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/config" \
    LXVST_PATH="$work/vst" LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$@"
}
noise() { grep -vE "unsupported datatype|unknown property|Ignored automation data" "$1" | tail -20; }

# ardour7-lua only reads Ardour's plug-in cache; its own scanner writes it,
# as the GUI's plug-in scan does.
if ! ardour_env "$scanner" -f "$work/vst/LumasliceStereo.so" >"$work/scan.txt" 2>&1 \
   || ! grep -q "Found Plugin: '2SLQ' Lumaslice Stereo" "$work/scan.txt"; then
  fail "Ardour's VST scanner:"; tail -20 "$work/scan.txt"; exit 1
fi

lua=$root/scripts/ci.d/ardour
edited=
if ardour_env ardour7-lua "$lua/vst-create.lua" "$session" "$id" "$a" "$b" "$step" >"$work/create.txt" 2>&1 \
   && grep -q "^saved$" "$work/create.txt"; then
  edited=$(sed -n 's/^edited \([^ \t]*\).*/\1/p' "$work/create.txt")
  peak=$(sed -n 's/^peak //p' "$work/create.txt")
  if grep -q "^parameters 561$" "$work/create.txt" && [ -n "$edited" ] \
     && awk -v p="$peak" 'BEGIN { exit !(p > -60) }'; then
    ok "Ardour loads the VST 2 edition, step $step of program $a set to $edited, program $b made current, noise peak $peak dBFS"
  else
    fail "session 1:"; noise "$work/create.txt"
  fi
else
  fail "session 1:"; noise "$work/create.txt"
fi

# The zoom as a user's pick would leave it, written into the session Ardour saved.
if [ -n "$edited" ]; then
  if python3 - "$session/vstcheck.ardour" <<'EOF'
import base64, struct, sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
start = text.index(">", text.index("<chunk")) + 1
end = text.index("</chunk>", start)
data = bytearray(base64.b64decode(text[start:end]))
at = 156
for _ in range(struct.unpack(">i", data[24:28])[0]):
    at += 56 + 4 * struct.unpack(">i", data[at + 24:at + 28])[0]
assert data[at:at + 12] == b"QLst" + struct.pack(">II", 8, 1), "no instance block after the bank image"
assert struct.unpack(">i", data[at + 12:at + 16])[0] == 100, "the default zoom is not 100"
data[at + 12:at + 16] = struct.pack(">i", 150)
open(path, "w", encoding="utf-8").write(text[:start] + base64.b64encode(bytes(data)).decode() + text[end:])
EOF
  then ok "session 1's chunk ends in the instance block (zoom 100), set to 150 for the reload"
  else fail "session 1's chunk in $session/vstcheck.ardour has no instance block"; edited=
  fi
fi

if [ -n "$edited" ] && ardour_env ardour7-lua "$lua/vst-load.lua" "$session" "$id" "$a" "$step" >"$work/load.txt" 2>&1 \
   && grep -q "^done$" "$work/load.txt"; then
  mix=$(sed -n 's/^mix //p' "$work/load.txt")
  got=$(sed -n 's/^step //p' "$work/load.txt")
  if awk -v m="$mix" -v g="$got" -v e="$edited" 'BEGIN { exit !(m > 0.365 && m < 0.375 && g - e < 0.001 && e - g < 0.001) }'; then
    ok "after the reload in a new process: Mix $mix, and program $a's step $step reads $got again"
  else
    fail "after the reload: Mix '$mix' (0.37 wanted), program $a's step $step '$got' ($edited wanted)"; noise "$work/load.txt"
  fi
  # Ardour puts its own copy of every parameter back after the load, so Mix
  # above reads 0.37 even from a wrong program; the bank the restored
  # instance hands out (snapshot taken before the switch to A) does not.
  if python3 - "$session/reloaded.ardour" "$a" "$b" "$b_name" "$step" "$edited" <<'EOF'
import base64, struct, sys, xml.etree.ElementTree as ET
path, a, b, b_name, step, edited = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], int(sys.argv[5]), float(sys.argv[6])
chunk = ET.parse(path).find(".//Processor[@type='lxvst']/lxvst/chunk")
data = base64.b64decode(chunk.text)
magic, _, kind, _, _, _, count, current = struct.unpack(">4sI4sIIIii", data[:32])
assert magic == b"CcnK" and kind == b"FxBk", "not a bank image"
programs, at = [], 156  # the bank header
for _ in range(count):
    size = struct.unpack(">I", data[at + 4:at + 8])[0]
    image = data[at:at + 8 + size]
    n = struct.unpack(">i", image[24:28])[0]
    programs.append((image[28:56].rstrip(b"\0").decode(), struct.unpack(">%df" % n, image[56:56 + 4 * n])))
    at += 8 + size
tag, _, version, zoom = struct.unpack(">4sIii", data[at:at + 16])
print("bank of %d programs, current %d %r, program %d step %d = %g, program %d Mix = %g, zoom %d" % (
    len(programs), current, programs[current][0], a, step, programs[a][1][step], b, programs[b][1][0], zoom))
assert count == 30 and len(programs) == 30
assert current == b and programs[b][0] == b_name
assert abs(programs[a][1][step] - edited) < 1e-3 and abs(programs[b][1][0] - 0.37) < 1e-3
assert tag == b"QLst" and version == 1 and zoom == 150 and at + 16 == len(data)
EOF
  then ok "the restored instance's bank: program $b current, program $a edited, the editor's zoom 150"
  else fail "the restored instance's bank in $session/reloaded.ardour is not the saved one"
  fi
else
  fail "session 2:"; noise "$work/load.txt"
fi

stop_jackd
exit $status
