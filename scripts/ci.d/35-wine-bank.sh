#!/usr/bin/env bash
# The registry layer under Wine: with the key written by Wine's reg into the
# 32-bit view, both DLLs load the factory bank with no message; with the key
# gone, message 1 (and 2) appear. The key is removed again on every path, so
# that the Windows test suites keep starting from the programs' defaults.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
export WINEDEBUG=-all
export LUMASLICE_NO_DIALOGS=1  # messages on standard error, never a box
key='HKLM\SOFTWARE\quillhaven\Lumaslice Demo'
status=0
fail() { echo "35-wine-bank: FAIL: $*"; status=1; }
cleanup() {
  timeout 60 wine reg delete "$key" /f /reg:32 >/dev/null 2>&1
  timeout 60 wine reg delete "$key" /f /reg:64 >/dev/null 2>&1
}
trap cleanup EXIT
cleanup

out=$(mktemp)
err=$(mktemp)
trap 'cleanup; rm -f "$out" "$err"' EXIT

for arch in win32 win64; do
  build="$root/build/$arch"
  loader="$build/tests/platform/bank_dll_loader.exe"
  dll="$build/plugin/Lumaslice.dll"
  [ -f "$loader" ] && [ -f "$dll" ] && [ -f "$build/plugin/QHV-Lumaslice-default.fxb" ] ||
    { fail "$arch: loader, DLL or bank not built"; continue; }
  folder=$(winepath -w "$build/plugin" 2>/dev/null)
  dllpath=$(winepath -w "$dll" 2>/dev/null)

  # The 32-bit view names the bank; a bogus 64-bit key must not be the one read.
  timeout 60 wine reg add "$key" /v path /t REG_SZ /d "$folder" /f /reg:32 >/dev/null 2>&1 || fail "$arch: reg add"
  timeout 60 wine reg add "$key" /v path /t REG_SZ /d 'C:\nowhere' /f /reg:64 >/dev/null 2>&1
  timeout 120 wine "$loader" "$dllpath" >"$out" 2>"$err" || fail "$arch: loader failed: $(cat "$err")"
  tr -d '\r' <"$out" >"$out.unix" && mv "$out.unix" "$out"
  grep -q 'Load Error' "$err" && fail "$arch: messages with the key set: $(tr -d '\r' <"$err")"
  [ "$(head -n 1 "$out")" = "current 0" ] || fail "$arch: program 0 is not current"
  [ "$(sed -n 2p "$out")" = "Trance Gate Classic" ] || fail "$arch: program 0 is '$(sed -n 2p "$out")'"
  [ "$(tail -n +2 "$out" | grep -cv '^Init ')" -eq 30 ] || fail "$arch: not all 30 programs came from the bank"

  cleanup
  timeout 120 wine "$loader" "$dllpath" >"$out" 2>"$err"
  grep -q 'Lumaslice Demo registry key could not be opened' "$err" || fail "$arch: no message 1 without the key"
  grep -q 'QHV-Lumaslice-default.fxb could not be opened' "$err" || fail "$arch: no message 2 without the key"
  [ "$(tail -n +2 "$out" | grep -c '^Init ')" -eq 30 ] || fail "$arch: programs changed without a bank"
done

[ $status -eq 0 ] && echo "35-wine-bank: ok"
exit $status
