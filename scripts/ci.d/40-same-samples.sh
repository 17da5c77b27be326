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

run() {  # run PLUGIN BUILD [--dump DIR]: prints the renderer's listing
  local plugin=$1 build=$2; shift 2
  case $build in
    native)
      timeout $limit "$root/build/native/tests/crossplatform/same_samples" \
        --plugin "$root/build/native/plugin/$plugin.so" "$@" ;;
    win32|win64)
      local args=(--plugin "$(winepath -w "$root/build/$build/plugin/$plugin.dll")")
      [ $# -eq 2 ] && args+=(--dump "$(winepath -w "$2")")
      timeout $limit wine "$root/build/$build/tests/crossplatform/same_samples.exe" "${args[@]}" | tr -d '\r' ;;
  esac
}

status=0
# Both editions: each has its own listing, compared across the three builds.
for plugin in Lumaslice LumasliceStereo; do
  for build in native win32 win64; do
    if ! run $plugin $build >"$out/$plugin-$build.txt" 2>"$out/$plugin-$build.err"; then
      echo "FAIL: the $build renderer failed for $plugin:"; cat "$out/$plugin-$build.err"; status=1
    fi
  done
done
[ $status -eq 0 ] || exit 1

for plugin in Lumaslice LumasliceStereo; do
  native="$out/$plugin-native.txt"
  if [ ! -s "$native" ]; then
    echo "FAIL: the native renderer printed nothing for $plugin"; status=1; continue
  fi
  for build in win32 win64; do
    if cmp -s "$native" "$out/$plugin-$build.txt"; then
      echo "ok: $build $plugin renders the same samples as native ($(wc -l <"$native") scenarios)"
      continue
    fi
    echo "FAIL: $build $plugin differs from native:"
    diff "$native" "$out/$plugin-$build.txt"
    status=1
    raw="$out/$plugin-native-raw"
    mkdir -p "$raw" "$out/$plugin-$build-raw"
    [ -n "$(ls -A "$raw")" ] || run $plugin native --dump "$raw" >/dev/null
    run $plugin $build --dump "$out/$plugin-$build-raw" >/dev/null
    for f in "$raw"/*.f32; do
      name=$(basename "$f" .f32)
      other="$out/$plugin-$build-raw/$name.f32"
      [ -f "$other" ] || { echo "  $name: no $build output"; continue; }
      byte=$(cmp "$f" "$other" 2>/dev/null | sed -n 's/.*byte \([0-9]*\).*/\1/p')
      [ -n "$byte" ] && echo "  $name: first difference at float $(((byte - 1) / 4)) of the dump (channel 0, then channel 1)"
    done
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
