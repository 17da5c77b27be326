#!/usr/bin/env bash
# Lumaslice-setup.exe under Wine, in fresh prefixes inside the build tree:
# silent install of both editions, the files and the registry value the
# plug-ins read, the installed plug-ins loading and rendering in a 32-bit and a 64-bit process,
# custom folders, a reinstall that moves a folder, the failures of a silent
# install, and an uninstall that leaves the prefix as it was. lumaslice.exe
# of both Windows builds drives the installed plug-ins: bank, render,
# validate, and the editor in a Wine window under Xvfb with a screenshot.
#
# LUMASLICE_BANK=file uses that bank instead of the one the build made.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# Every Wine process of these prefixes sees one X server, so that the
# editor's windows can open (a prefix started without a display keeps none).
if [ -z "${LUMASLICE_UNDER_XVFB:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "FAIL: xvfb-run is missing (package xvfb)"; exit 1; }
  exec env LUMASLICE_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# A load error of the plug-in goes to standard error, never into a modal box.
export LUMASLICE_NO_DIALOGS=1
work="$root/build/wine-install"
setup="$work/Lumaslice-setup.exe"
status=0
limit=120

fail() { echo "FAIL: $*"; status=1; }
ok() { echo "ok: $*"; }

rm -rf "$work"
mkdir -p "$work"
bank_args=()
[ -n "${LUMASLICE_BANK:-}" ] && bank_args=(--bank "$LUMASLICE_BANK")
if ! "$root/scripts/build-installer.sh" --out "$setup" "${bank_args[@]}"; then
  echo "FAIL: cannot build the installer"; exit 1
fi
bank_src=$(find "$root/build/win32/plugin" "$root/build/win64/plugin" "$root/build/native/plugin" -name QHV-Lumaslice-default.fxb -type f 2>/dev/null | head -n 1)
[ -n "${LUMASLICE_BANK:-}" ] && bank_src=$LUMASLICE_BANK

new_prefix() {  # new_prefix NAME [ARCH]
  export WINEPREFIX="$work/$1"
  if [ $# -gt 1 ]; then export WINEARCH=$2; else unset WINEARCH; fi
  timeout 300 wineboot -i >/dev/null 2>&1
  timeout 300 wineserver -w
  drive="$WINEPREFIX/drive_c"
}

# Everything under drive_c but Windows' own folders and the temp folders.
snapshot() {
  (cd "$drive" && find . \( -path ./windows -o -path './users/*/Temp' -o -path './users/*/AppData/Local/Temp' \) -prune -o -print | LC_ALL=C sort)
}

regval() {  # regval KEY NAME: the value in the 32-bit view, or nothing
  timeout $limit wine reg query "$1" /v "$2" /reg:32 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

regkey_exists() { timeout $limit wine reg query "$1" /reg:32 >/dev/null 2>&1; }

install() {  # install ARGS...: the exit code of a silent install
  timeout $limit wine "$setup" /S "$@"
  local rc=$?
  timeout $limit wineserver -w
  return $rc
}

# The uninstaller copies itself to the temp folder and returns at once;
# wineserver -w waits for the copy to finish.
uninstall() {
  local cmd exe
  cmd=$(regval 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Lumaslice' QuietUninstallString)
  exe=$(echo "$cmd" | sed -n 's/^"\([^"]*\)".*/\1/p')
  if [ -z "$exe" ]; then fail "no QuietUninstallString in the uninstall entry"; return 1; fi
  timeout $limit wine "$exe" /S
  local rc=$?
  timeout $limit wineserver -w
  return $rc
}

settings='HKLM\SOFTWARE\quillhaven\Lumaslice Demo'
uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Lumaslice'

check_same() {  # check_same INSTALLED BUILT WHAT
  if [ -f "$1" ] && cmp -s "$1" "$2"; then ok "$3 installed"; else fail "$3 is not at ${1#$drive/}"; fi
}

check_gone() {  # check_gone BEFORE-SNAPSHOT WHAT
  local after
  after=$(snapshot)
  if [ "$after" = "$1" ]; then
    ok "$2: uninstall left no file or folder behind"
  else
    fail "$2: the uninstall left: $(diff <(echo "$1") <(echo "$after") | grep '^[<>]' | tr '\n' ' ')"
  fi
  if regkey_exists 'HKLM\SOFTWARE\quillhaven'; then fail "$2: HKLM\\SOFTWARE\\quillhaven is still there"; else ok "$2: registry key removed"; fi
  if regkey_exists "$uninstall_key"; then fail "$2: the uninstall entry is still there"; else ok "$2: uninstall entry removed"; fi
}

# The installed plug-in loads and renders in a host process of its own
# bitness; its samples are those of the build's plug-in.
check_renders() {  # check_renders BUILD INSTALLED-DLL
  local exe="$root/build/$1/tests/crossplatform/same_samples.exe" listing
  [ -f "$exe" ] || { fail "$1: no same_samples.exe in the build"; return; }
  listing=$(timeout 600 wine "$exe" --plugin "$(winepath -w "$2")" | tr -d '\r')
  if [ -n "$listing" ] && [ "$listing" = "$(timeout 600 wine "$exe" | tr -d '\r')" ]; then
    ok "$1: the installed Lumaslice.dll loads and renders like the built one"
  else
    fail "$1: the installed Lumaslice.dll does not render like the built one"
  fi
}

# The offset of the first data chunk's samples in a WAV file.
wav_data_offset() {
  local at
  at=$(LC_ALL=C grep -obUa 'data' "$1" | head -n 1 | cut -d: -f1)
  [ -n "$at" ] && echo $((at + 8))
}

# Reference renders of the native tool: the demo loop as the input, and its
# accumulating render, which carries no noise and must come out the same.
reference_made=""
make_reference() {
  [ -n "$reference_made" ] && return 0
  local tool="$root/build/native/tools/lumaslice/lumaslice"
  [ -x "$tool" ] || { fail "no native lumaslice tool in build/native"; return 1; }
  # The native plug-in finds the same factory bank through its own setting.
  local config="$work/config"
  mkdir -p "$config/quillhaven/Lumaslice Demo"
  printf '%s' "$root/build/native/plugin" >"$config/quillhaven/Lumaslice Demo/path"
  XDG_CONFIG_HOME="$config" timeout $limit "$tool" render --accumulate --no-png --quiet --output "$work/ref-out.wav" \
    --write-input "$work/ref-in.wav" --plugin "$root/build/native/plugin/Lumaslice.so" 2>"$work/ref.err" \
    || { fail "native reference render"; return 1; }
  if grep -q 'Load Error' "$work/ref.err"; then fail "the native reference found no bank: $(head -n 1 "$work/ref.err")"; return 1; fi
  reference_made=1
}

# The installed Stereo edition reads the same bank through the same registry
# value: lumaslice.exe of the build lists its 30 factory programs.
check_stereo() {  # check_stereo BUILD INSTALLED-DLL
  local exe="$root/build/$1/tools/lumaslice/lumaslice.exe" info programs named
  [ -f "$exe" ] || { fail "$1: no lumaslice.exe in the build"; return; }
  info=$(timeout $limit wine "$exe" info --plugin "$(winepath -w "$2")" 2>&1 | tr -d '\r')
  programs=$(echo "$info" | sed -n '/^programs/,$p' | tail -n +2 | grep -E '^ +[0-9]+  ')
  named=$(echo "$programs" | grep -cvE '^ +[0-9]+  Init [0-9]+$')
  if ! grep -q '^product *Lumaslice Stereo$' <<<"$info"; then
    fail "$1: lumaslice.exe info of the installed Stereo edition: $(echo "$info" | head -n 4 | tr '\n' '|')"
  elif grep -q 'Load Error' <<<"$info"; then
    fail "$1: Stereo edition, load error: $(echo "$info" | grep 'Load Error' | head -n 2 | tr '\n' ' ')"
  elif [ "$(echo "$programs" | wc -l)" -eq 30 ] && [ "$named" -eq 30 ]; then
    ok "$1: the installed Stereo edition lists the 30 programs of the installed bank"
  else
    fail "$1: $named of 30 programs of the Stereo edition come from the bank"
  fi
}

# lumaslice.exe of a build drives an installed plug-in: info, the demo
# render with both picture formats, the same samples as the native tool
# from the same input file, and the validator.
check_tool() {  # check_tool BUILD INSTALLED-DLL
  local exe="$root/build/$1/tools/lumaslice/lumaslice.exe" dll out info
  [ -f "$exe" ] || { fail "$1: no lumaslice.exe in the build"; return; }
  dll=$(winepath -w "$2")
  out="$work/$1-tool"
  mkdir -p "$out"
  info=$(timeout $limit wine "$exe" info --plugin "$dll" 2>&1 | tr -d '\r')
  if grep -q '^vendor *quillhaven$' <<<"$info" && grep -q '^unique ID *QLSL' <<<"$info" \
     && grep -q '^parameters *559$' <<<"$info"; then
    ok "$1: lumaslice.exe info reads the installed plug-in"
  else
    fail "$1: lumaslice.exe info: $(echo "$info" | head -n 12 | tr '\n' '|')"
  fi
  # The installed bank, found through the registry value: 30 programs of
  # its own names and no load error (errors go to standard error here).
  local programs named
  programs=$(echo "$info" | sed -n '/^programs/,$p' | tail -n +2 | grep -E '^ +[0-9]+  ')
  named=$(echo "$programs" | grep -cvE '^ +[0-9]+  Init [0-9]+$')
  if grep -q 'Load Error' <<<"$info"; then
    fail "$1: load error with the installed bank: $(echo "$info" | grep 'Load Error' | head -n 2 | tr '\n' ' ')"
  elif [ "$(echo "$programs" | wc -l)" -eq 30 ] && [ "$named" -eq 30 ]; then
    ok "$1: all 30 programs come from the installed bank ($(echo "$programs" | head -n 1 | sed 's/^ *0  //'), ...)"
  else
    fail "$1: $named of 30 programs come from the bank"
  fi
  if timeout $limit wine "$exe" render --plugin "$dll" --quiet --output "$(winepath -w "$out/demo.wav")" \
       && timeout $limit wine "$exe" render --plugin "$dll" --quiet --output "$(winepath -w "$out/demo2.wav")" \
            --png "$(winepath -w "$out/demo2.bmp")" \
       && [ "$(head -c 4 "$out/demo.wav")" = RIFF ] && [ "$(head -c 4 "$out/demo.png" | tail -c 3)" = PNG ] \
       && [ "$(head -c 2 "$out/demo2.bmp")" = BM ]; then
    ok "$1: lumaslice.exe renders the demo to WAV, PNG and BMP"
  else
    fail "$1: lumaslice.exe render of the demo"
  fi
  if make_reference; then
    timeout $limit wine "$exe" render --plugin "$dll" --accumulate --no-png --quiet \
      --input "$(winepath -w "$work/ref-in.wav")" --output "$(winepath -w "$out/acc.wav")"
    local a b
    a=$(wav_data_offset "$work/ref-out.wav"); b=$(wav_data_offset "$out/acc.wav" 2>/dev/null)
    if [ -n "$a" ] && [ -n "$b" ] && cmp -s <(tail -c +$((a + 1)) "$work/ref-out.wav") <(tail -c +$((b + 1)) "$out/acc.wav"); then
      ok "$1: lumaslice.exe renders a WAV file to the same samples as the native tool"
    else
      fail "$1: lumaslice.exe's accumulating render differs from the native one"
    fi
  fi
  # The editor in a Wine window under Xvfb, with a screenshot of it.
  local test="$root/build/$1/tests/crossplatform/editor_window_test.exe"
  if [ -f "$test" ]; then
    if LUMASLICE_PLUGIN="$dll" LUMASLICE_SHOT="$(winepath -w "$out/editor.bmp")" \
         timeout 300 wine "$test" >"$out/editor.txt" 2>&1 \
       && grep -q '^\[  PASSED  \] 6 tests' "$out/editor.txt" && [ "$(head -c 2 "$out/editor.bmp" 2>/dev/null)" = BM ]; then
      ok "$1: the installed editor opens in a Wine window (screenshot ${out#$root/}/editor.bmp)"
    else
      fail "$1: editor in a Wine window:"; tr -d '\r' <"$out/editor.txt" | grep -E 'FAILED|SKIPPED|Failure|error' | head -n 10
    fi
  else
    fail "$1: no editor_window_test.exe in the build"
  fi
  if timeout $limit wine "$exe" shot "$(winepath -w "$out/shot.bmp")" click:30,36 >/dev/null 2>&1 \
     && [ "$(head -c 2 "$out/shot.bmp")" = BM ]; then
    ok "$1: lumaslice.exe shot draws the editor to BMP"
  else
    fail "$1: lumaslice.exe shot"
  fi
  if timeout 600 wine "$exe" validate --quick --plugin "$dll" >"$out/validate.txt" 2>&1; then
    ok "$1: lumaslice.exe validate passes ($(tr -d '\r' <"$out/validate.txt" | grep -E '^[0-9]+ passed'))"
  else
    fail "$1: lumaslice.exe validate:"; tr -d '\r' <"$out/validate.txt" | grep -E '^(FAIL|[0-9]+ passed)'
  fi
}

pf32="Program Files (x86)"
pf64="Program Files"
program_dir="C:\\Program Files (x86)\\quillhaven\\Lumaslice"

echo "--- 64-bit prefix, default folders"
new_prefix win64
before=$(snapshot)
if install; then ok "silent install exits 0"; else fail "silent install exited $?"; fi
check_same "$drive/$pf32/Steinberg/VstPlugins/Lumaslice.dll" "$root/build/win32/plugin/Lumaslice.dll" "32-bit Lumaslice.dll"
check_same "$drive/$pf64/Steinberg/VstPlugins/Lumaslice.dll" "$root/build/win64/plugin/Lumaslice.dll" "64-bit Lumaslice.dll"
check_same "$drive/$pf32/Steinberg/VstPlugins/LumasliceStereo.dll" "$root/build/win32/plugin/LumasliceStereo.dll" "32-bit LumasliceStereo.dll"
check_same "$drive/$pf64/Steinberg/VstPlugins/LumasliceStereo.dll" "$root/build/win64/plugin/LumasliceStereo.dll" "64-bit LumasliceStereo.dll"
check_same "$drive/$pf32/quillhaven/Lumaslice/QHV-Lumaslice-default.fxb" "$bank_src" "factory bank"
path=$(regval "$settings" path)
if [ "$path" = "$program_dir" ]; then ok "registry value path (32-bit view) = $path"; else fail "registry value path is '$path'"; fi
if timeout $limit wine reg query "$settings" /reg:64 >/dev/null 2>&1; then fail "the settings key is in the 64-bit view too"; else ok "settings key only in the 32-bit view"; fi
name=$(regval "$uninstall_key" DisplayName)
[ "$name" = "Lumaslice" ] && ok "Add/Remove Programs entry" || fail "uninstall entry DisplayName is '$name'"
check_renders win32 "$drive/$pf32/Steinberg/VstPlugins/Lumaslice.dll"
check_renders win64 "$drive/$pf64/Steinberg/VstPlugins/Lumaslice.dll"
check_tool win32 "$drive/$pf32/Steinberg/VstPlugins/Lumaslice.dll"
check_tool win64 "$drive/$pf64/Steinberg/VstPlugins/Lumaslice.dll"
check_stereo win32 "$drive/$pf32/Steinberg/VstPlugins/LumasliceStereo.dll"
check_stereo win64 "$drive/$pf64/Steinberg/VstPlugins/LumasliceStereo.dll"

# Reinstall into another 32-bit folder: the old copy and its folders go.
if install '/VST32=C:\Moved VST'; then ok "reinstall exits 0"; else fail "reinstall exited $?"; fi
[ -f "$drive/Moved VST/Lumaslice.dll" ] && [ -f "$drive/Moved VST/LumasliceStereo.dll" ] && ok "reinstall moved both 32-bit plug-ins" \
  || fail "not both plug-ins in C:\\Moved VST"
[ -e "$drive/$pf32/Steinberg" ] && fail "the old 32-bit folder stayed after the move" || ok "old 32-bit folder removed"
[ -f "$drive/$pf64/Steinberg/VstPlugins/Lumaslice.dll" ] && [ -f "$drive/$pf64/Steinberg/VstPlugins/LumasliceStereo.dll" ] \
  && ok "64-bit plug-ins kept" || fail "the reinstall lost a 64-bit plug-in"
if uninstall; then ok "uninstall exits 0"; else fail "uninstall exited $?"; fi
check_gone "$before" "default folders"

echo "--- custom folders, 32-bit only"
mkdir -p "$drive/Audio"
echo keep >"$drive/Audio/keep.txt"
before=$(snapshot)
# Wine quotes every argument with a blank; NSIS's own /D= must not be
# quoted, so only the plug-in folder has blanks here.
if install /NOVST64 '/VST32=C:\Audio\VST 32\' '/D=C:\Audio\LumasliceFiles\'; then ok "custom install exits 0"; else fail "custom install exited $?"; fi
[ -f "$drive/Audio/VST 32/Lumaslice.dll" ] && [ -f "$drive/Audio/VST 32/LumasliceStereo.dll" ] && ok "32-bit plug-ins in the chosen folder" \
  || fail "not both plug-ins in C:\\Audio\\VST 32"
[ -e "$drive/$pf64/Steinberg" ] && fail "/NOVST64 still installed the 64-bit plug-in" || ok "/NOVST64 left the 64-bit plug-in out"
[ -f "$drive/Audio/LumasliceFiles/QHV-Lumaslice-default.fxb" ] && ok "bank in the chosen program folder" || fail "no bank in C:\\Audio\\LumasliceFiles"
path=$(regval "$settings" path)
[ "$path" = 'C:\Audio\LumasliceFiles' ] && ok "path has no trailing backslash: $path" || fail "registry value path is '$path'"
if uninstall; then ok "uninstall exits 0"; else fail "uninstall exited $?"; fi
[ -f "$drive/Audio/keep.txt" ] && ok "a folder that was there before keeps its files" || fail "the uninstall removed C:\\Audio\\keep.txt"
check_gone "$before" "custom folders"

echo "--- failures of a silent install"
before=$(snapshot)
log="$work/install.log"
rm -f "$log"
install "/LOG=$(winepath -w "$log")" '/VST32=C:\Same' '/VST64=C:\Same\'
rc=$?
[ $rc -ne 0 ] && grep -q "cannot share the folder" "$log" 2>/dev/null && ok "one folder for both plug-ins: exit $rc, '$(tail -n 1 "$log" | tr -d '\r')'" \
  || fail "one folder for both plug-ins: exit $rc"
[ -e "$drive/Same" ] && fail "the refused install created C:\\Same" || ok "the refused install wrote nothing"
echo blocker >"$drive/Blocked"
install "/LOG=$(winepath -w "$log")" '/VST64=C:\Blocked\VST'
rc=$?
[ $rc -ne 0 ] && grep -q 'Cannot create the folder C:\\Blocked\\VST' "$log" && ok "uncreatable folder: exit $rc, '$(tail -n 1 "$log" | tr -d '\r')'" \
  || fail "uncreatable folder: exit $rc"
mkdir -p "$drive/InUse/Lumaslice.dll"
install "/LOG=$(winepath -w "$log")" '/VST64=C:\InUse'
rc=$?
[ $rc -ne 0 ] && grep -q 'Cannot replace C:\\InUse\\Lumaslice.dll' "$log" && ok "unreplaceable plug-in: exit $rc, '$(tail -n 1 "$log" | tr -d '\r')'" \
  || fail "unreplaceable plug-in: exit $rc"
# The Stereo edition cannot be put in place: the classic just put beside it goes again.
mkdir -p "$drive/StereoInUse/LumasliceStereo.dll"
install "/LOG=$(winepath -w "$log")" '/VST64=C:\StereoInUse'
rc=$?
[ $rc -ne 0 ] && grep -q 'Cannot replace C:\\StereoInUse\\LumasliceStereo.dll' "$log" && ok "unreplaceable Stereo edition: exit $rc" \
  || fail "unreplaceable Stereo edition: exit $rc"
[ -e "$drive/StereoInUse/Lumaslice.dll" ] && fail "the failed install left C:\\StereoInUse\\Lumaslice.dll" \
  || ok "the failed install took its classic plug-in away again"
# What those attempts did install, the uninstaller takes away again, and
# it leaves what was not its own.
if uninstall; then ok "uninstall after failed installs exits 0"; else fail "uninstall after failed installs exited $?"; fi
[ -d "$drive/InUse/Lumaslice.dll" ] && [ -d "$drive/StereoInUse/LumasliceStereo.dll" ] && [ -f "$drive/Blocked" ] && ok "the uninstall kept what was not its own" || fail "the uninstall removed what was not its own"
rm -rf "$drive/InUse" "$drive/StereoInUse" "$drive/Blocked"
check_gone "$before" "failed installs"

echo "--- 32-bit prefix"
new_prefix win32 win32
before=$(snapshot)
if install; then ok "install on 32-bit Windows exits 0"; else fail "install on 32-bit Windows exited $?"; fi
check_same "$drive/Program Files/Steinberg/VstPlugins/Lumaslice.dll" "$root/build/win32/plugin/Lumaslice.dll" "32-bit Lumaslice.dll on 32-bit Windows"
check_same "$drive/Program Files/Steinberg/VstPlugins/LumasliceStereo.dll" "$root/build/win32/plugin/LumasliceStereo.dll" "32-bit LumasliceStereo.dll on 32-bit Windows"
path=$(regval "$settings" path)
[ "$path" = 'C:\Program Files\quillhaven\Lumaslice' ] && ok "registry value path = $path" || fail "registry value path is '$path'"
check_renders win32 "$drive/Program Files/Steinberg/VstPlugins/Lumaslice.dll"
check_tool win32 "$drive/Program Files/Steinberg/VstPlugins/Lumaslice.dll"
check_stereo win32 "$drive/Program Files/Steinberg/VstPlugins/LumasliceStereo.dll"
if uninstall; then ok "uninstall exits 0"; else fail "uninstall exited $?"; fi
check_gone "$before" "32-bit Windows"

timeout 60 wineserver -k 2>/dev/null || true
exit $status
