#!/usr/bin/env bash
# The Linux, 32-bit and 64-bit Windows plug-ins must compute the very same
# samples: the scenario renderer of each build loads its own plug-in and
# prints one hash per scenario; all three listings must be equal. On a
# difference the raw output is dumped and the first differing sample named.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# A load error of the plug-in goes to standard error, never into a modal box.
export LUMASLICE_NO_DIALOGS=1
out="$root/build/same-samples"
rm -rf "$out"
mkdir -p "$out"
limit=600

run() {  # run BUILD [--dump DIR]: prints the renderer's listing
  local build=$1; shift
  case $build in
    native)
      timeout $limit "$root/build/native/tests/crossplatform/same_samples" \
        --plugin "$root/build/native/plugin/Lumaslice.so" "$@" ;;
    win32|win64)
      local args=(--plugin "$(winepath -w "$root/build/$build/plugin/Lumaslice.dll")")
      [ $# -eq 2 ] && args+=(--dump "$(winepath -w "$2")")
      timeout $limit wine "$root/build/$build/tests/crossplatform/same_samples.exe" "${args[@]}" | tr -d '\r' ;;
  esac
}

status=0
for build in native win32 win64; do
  if ! run $build >"$out/$build.txt" 2>"$out/$build.err"; then
    echo "FAIL: the $build renderer failed:"; cat "$out/$build.err"; status=1
  fi
done
[ $status -eq 0 ] || exit 1
if [ ! -s "$out/native.txt" ]; then
  echo "FAIL: the native renderer printed nothing"; exit 1
fi

for build in win32 win64; do
  if cmp -s "$out/native.txt" "$out/$build.txt"; then
    echo "ok: $build renders the same samples as native ($(wc -l <"$out/native.txt") scenarios)"
    continue
  fi
  echo "FAIL: $build differs from native:"
  diff "$out/native.txt" "$out/$build.txt"
  status=1
  mkdir -p "$out/native-raw" "$out/$build-raw"
  [ -d "$out/native-raw" ] && [ -n "$(ls -A "$out/native-raw")" ] || run native --dump "$out/native-raw" >/dev/null
  run $build --dump "$out/$build-raw" >/dev/null
  for f in "$out/native-raw"/*.f32; do
    name=$(basename "$f" .f32)
    other="$out/$build-raw/$name.f32"
    [ -f "$other" ] || { echo "  $name: no $build output"; continue; }
    byte=$(cmp "$f" "$other" 2>/dev/null | sed -n 's/.*byte \([0-9]*\).*/\1/p')
    [ -n "$byte" ] && echo "  $name: first difference at float $(((byte - 1) / 4)) of the dump (channel 0, then channel 1)"
  done
done

# The random scenarios on Windows against the listing recorded from an earlier
# Linux build (the native one is compared by its CTest test).
expected="$root/tests/crossplatform/random_scenarios.expected"
count=$(wc -l <"$expected")
for build in win32 win64; do
  (timeout $limit wine "$root/build/$build/tests/crossplatform/random_scenarios.exe" --count "$count" \
    --plugin "$(winepath -w "$root/build/$build/plugin/Lumaslice.dll")" 2>/dev/null | tr -d '\r' \
    >"$out/$build-random.txt") &
done
wait
for build in win32 win64; do
  if cmp -s "$expected" "$out/$build-random.txt"; then
    echo "ok: $build renders the $count random scenarios as recorded"
  else
    echo "FAIL: $build renders random scenarios differently:"
    diff "$expected" "$out/$build-random.txt" | head -20
    status=1
  fi
done
exit $status
