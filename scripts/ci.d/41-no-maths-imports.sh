#!/usr/bin/env bash
# The samples must not depend on the C library of the machine they run on:
# on Windows msvcrt's maths is whatever that Windows (or Wine) ships, and
# rand differs between C libraries. The DLLs import none of the functions
# below at all; on Linux the audio path (engine and effect core) calls none.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
forbidden='^(tanf?|sinf?|cosf?|sincosf?|expf?|exp2f?|expm1f?|logf?|log2f?|log10f?|log1pf?|powf?|atanf?|atan2f?|asinf?|acosf?|tanhf?|sinhf?|coshf?|cbrtf?|rand|srand|rand_s)$'
status=0

check() {  # check NAME IMPORTED-SYMBOLS...
  local name=$1; shift
  local bad
  bad=$(printf '%s\n' "$@" | grep -E "$forbidden" | LC_ALL=C sort -u | tr '\n' ' ' || true)
  if [ -z "$bad" ]; then
    echo "ok: $name calls no library maths or random function"
  else
    echo "FAIL: $name calls $bad"; status=1
  fi
}

# The engine is its own library; the effect core's objects are lumaslice_core's.
objects=$(find "$root/build/native/engine/CMakeFiles/lumaslice_engine.dir" \
  "$root/build/native/CMakeFiles/lumaslice_core.dir/effect" -name '*.o' 2>/dev/null || true)
if [ -z "$objects" ]; then
  echo "FAIL: no engine or effect objects in build/native"; status=1
else
  mapfile -t syms < <(nm -u $objects | awk 'NF{print $NF}' | sed 's/@.*//')
  check "the native engine and effect core" "${syms[@]}"
fi

for arch in win32:i686 win64:x86_64; do
  dir=${arch%%:*}; tool=${arch##*:}-w64-mingw32-objdump
  for plugin in Lumaslice LumasliceStereo; do
    dll="$root/build/$dir/plugin/$plugin.dll"
    # Imported names of every DLL: the lines under "Hint/Ord Member-Name".
    mapfile -t syms < <($tool -p "$dll" | awk '/DLL Name:/{on=1; next} on && NF==0{on=0} on && $1 ~ /^[0-9a-f]+$/ && NF>=3{print $3}')
    check "$dir $plugin.dll (imports)" "${syms[@]}"
  done
done
exit $status
