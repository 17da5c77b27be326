#!/usr/bin/env bash
# Builds build/installer/Lumaslice-setup.exe, both editions for 32-bit and
# for 64-bit hosts, from the Windows builds (build/win32, build/win64, made by scripts/test.sh or by
# cmake with the MinGW toolchain files) and the factory bank of the build.
#
#   scripts/build-installer.sh [--bank FILE] [--out FILE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bank=""
out="$root/build/installer/Lumaslice-setup.exe"
while [ $# -gt 0 ]; do
  case $1 in
    --bank) bank=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: $0 [--bank FILE] [--out FILE]" >&2; exit 2 ;;
  esac
done

dll32="$root/build/win32/plugin/Lumaslice.dll"
dll64="$root/build/win64/plugin/Lumaslice.dll"
stereo32="$root/build/win32/plugin/LumasliceStereo.dll"
stereo64="$root/build/win64/plugin/LumasliceStereo.dll"
if [ -z "$bank" ]; then
  # The bank is generated at build time; any build's copy is the same file.
  for dir in win32 win64 native; do
    found=$(find "$root/build/$dir" -name QHV-Lumaslice-default.fxb -type f 2>/dev/null | head -n 1)
    if [ -n "$found" ]; then bank=$found; break; fi
  done
fi
for f in "$dll32" "$dll64" "$stereo32" "$stereo64" "$bank"; do
  if [ -z "$f" ] || [ ! -f "$f" ]; then
    echo "build-installer: missing ${f:-the factory bank QHV-Lumaslice-default.fxb}; build win32 and win64 first (scripts/test.sh)" >&2
    exit 1
  fi
done
version=$(sed -n 's/^project(Lumaslice VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
mkdir -p "$(dirname "$out")"
makensis -V2 -WX -NOCD \
  "-DDLL32=$dll32" "-DDLL64=$dll64" "-DSTEREO32=$stereo32" "-DSTEREO64=$stereo64" "-DBANK=$bank" "-DOUTFILE=$out" "-DVERSION=${version:-1.0.0}" \
  "$root/installer/lumaslice.nsi"
echo "build-installer: $out"
