#!/usr/bin/env bash
# The main job: build Lumaslice and its host tool, render the built-in demo
# loop through a gate-and-filter program and write the sound and its picture.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

build="$root/build/native"
mkdir -p "$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build.configure.log" 2>&1 \
  || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" --target Lumaslice lumaslice

mkdir -p "$root/out"
# Sixteenth-note gate over four beats, a moving low-pass with some resonance.
"$build/tools/lumaslice/lumaslice" render \
  --plugin "$build/plugin/Lumaslice.so" \
  --output "$root/out/demo.wav" --png "$root/out/demo.png" --out-channels 1 \
  --tempo 124 --demo-bars 4 \
  --set factor=x4 --set filter=lp2 --set resonance=0.55 --set volume-smooth=0.2 --set filter-smooth=0.4 --set mix=1 \
  --pattern "vol=x.xx x.x. xx.x x.xx" \
  --pattern "cut=0.25,0.35,0.5,0.7,0.3,0.45,0.6,0.9,0.25,0.35,0.5,0.7,0.4,0.6,0.8,1" \
  --pattern "res=0.3,0.3,0.5,0.8,0.3,0.3,0.5,1,0.3,0.3,0.5,0.8,0.3,0.5,0.7,1" \
  --quiet
echo "The demo loop through Lumaslice:"
echo "  sound:   $root/out/demo.wav"
echo "  picture: $root/out/demo.png"
