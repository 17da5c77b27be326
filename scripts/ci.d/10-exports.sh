#!/usr/bin/env bash
# The plug-ins export the two entry names and nothing else, and the DLLs
# import only Windows system libraries.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
status=0

plugins="Lumaslice LumasliceStereo"

for plugin in $plugins; do
  so="$root/build/native/plugin/$plugin.so"
  exports=$(nm -D --defined-only "$so" | awk '{print $3}' | LC_ALL=C sort | tr '\n' ' ')
  if [ "$exports" = "VSTPluginMain main " ]; then
    echo "ok: $plugin.so exports: $exports"
  else
    echo "FAIL: $plugin.so exports: $exports"; status=1
  fi
done

system_dlls='^(KERNEL32|USER32|GDI32|ADVAPI32|msvcrt|SHELL32|ole32|COMDLG32|WINMM|api-ms-win-.*)\.dll$'
for arch in win32:i686 win64:x86_64; do
  dir=${arch%%:*}; tool=${arch##*:}-w64-mingw32-objdump
  for plugin in $plugins; do
    dll="$root/build/$dir/plugin/$plugin.dll"
    dump=$($tool -p "$dll")
    names=$(echo "$dump" | awk '/\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /^[[:space:]]*\[/{print $NF; next} on{on=0}' | LC_ALL=C sort | tr '\n' ' ')
    if [ "$names" = "VSTPluginMain main " ]; then
      echo "ok: $dir $plugin.dll exports: $names"
    else
      echo "FAIL: $dir $plugin.dll exports: $names"; status=1
    fi
    imports=$(echo "$dump" | awk '/DLL Name:/{print $3}')
    bad=$(echo "$imports" | grep -Eiv "$system_dlls" || true)
    if [ -z "$bad" ]; then
      echo "ok: $dir $plugin.dll imports only system DLLs: $(echo $imports)"
    else
      echo "FAIL: $dir $plugin.dll imports $bad"; status=1
    fi
  done
done
exit $status
