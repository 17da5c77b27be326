#!/usr/bin/env bash
# The main job: build Lumaslice and its host tool, render the built-in demo
# loop through a gate-and-filter program and write the sound and its picture,
# once through the classic edition (mono) and once through Lumaslice Stereo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

build="$root/build/native"
mkdir -p "$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build.configure.log" 2>&1 \
  || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" --target Lumaslice LumasliceStereo lumaslice factory_bank

mkdir -p "$root/out"
# The plug-in finds the factory bank of this build through its setting, as an
# installed one would, so the render needs nothing installed.
config="$build/demo-config"
mkdir -p "$config/quillhaven/Lumaslice Demo"
printf '%s\n' "$build/plugin" >"$config/quillhaven/Lumaslice Demo/path"
export XDG_CONFIG_HOME="$config" XDG_CONFIG_DIRS="$config"

tool="$build/tools/lumaslice/lumaslice"
plugin="$build/plugin/Lumaslice.so"
# A program as the editor and hosts number them, 1 to 30, or by its name.
wanted=${LUMASLICE_DEMO_PROGRAM:-26}
if [[ $wanted =~ ^[0-9]+$ ]]; then
  (( wanted >= 1 && wanted <= 30 )) || { echo "LUMASLICE_DEMO_PROGRAM: $wanted is not a program 1 to 30" >&2; exit 2; }
  index=$((wanted - 1))
else
  index=$("$tool" info "$plugin" | awk -v name="$wanted" '
    /^programs/ { listing = 1; next }
    listing && NF >= 2 { n = $1; $1 = ""; sub(/^ +/, ""); if (tolower($0) == tolower(name)) { print n; exit } }')
  [ -n "$index" ] || { echo "LUMASLICE_DEMO_PROGRAM: no factory program is named '$wanted'" >&2; exit 2; }
fi
"$tool" render --plugin "$plugin" \
  --output "$root/out/demo.wav" --png "$root/out/demo.png" --out-channels 1 \
  --tempo 124 --demo-bars 4 --program "$index" \
  --quiet
"$tool" render --plugin "$build/plugin/LumasliceStereo.so" \
  --output "$root/out/demo-stereo.wav" --png "$root/out/demo-stereo.png" --out-channels 2 \
  --tempo 124 --demo-bars 4 --program "$index" \
  --quiet
echo "The demo loop through Lumaslice, factory program $((index + 1)):"
echo "  sound:   $root/out/demo.wav"
echo "  picture: $root/out/demo.png"
echo "The same through Lumaslice Stereo, in stereo:"
echo "  sound:   $root/out/demo-stereo.wav"
echo "  picture: $root/out/demo-stereo.png"
