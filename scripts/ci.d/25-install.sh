#!/usr/bin/env bash
# The factory bank end to end on Linux: `lumaslice bank` builds what the build
# step built and dumps it back as its text; a user and a system installation
# put the plug-in, the bank and the setting where they belong; an installed
# plug-in loads the bank with no message and names its 30 programs; a missing
# setting and a corrupted bank give their messages; the manifest uninstalls.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/native"
tool="$build/tools/lumaslice/lumaslice"
bank="$build/plugin/QHV-Lumaslice-default.fxb"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "25-install: FAIL: $*"; status=1; }

[ -x "$tool" ] && [ -s "$bank" ] || { echo "25-install: build/native with the tool is needed"; exit 1; }

# The tool and the build step agree, and dump prints the text back.
"$tool" bank build "$root/resources/factory-bank.txt" "$work/factory.fxb" || fail "bank build"
cmp -s "$work/factory.fxb" "$bank" || fail "bank build differs from the build step's bank"
[ "$(stat -c %s "$bank")" -eq 68916 ] || fail "the factory bank is not 68916 bytes"
"$tool" bank dump "$bank" >"$work/dump.txt" || fail "bank dump"
grep -v '^#' "$root/resources/factory-bank.txt" | diff -u - "$work/dump.txt" >/dev/null ||
  fail "bank dump does not print the factory text"

# Runs `lumaslice info` as a user whose home is $1, without a display.
info() {
  env -u DISPLAY -u XDG_CONFIG_HOME -u XDG_CONFIG_DIRS -u LUMASLICE_NO_DIALOGS HOME="$1" \
    timeout 120 "$tool" info --plugin "$2" >"$work/info.out" 2>"$work/info.err"
}

# User installation.
home="$work/home"
mkdir -p "$home"
HOME="$home" cmake --install "$build" --prefix "$home/.local" >/dev/null || fail "user install"
for f in "$home/.vst/Lumaslice.so" "$home/.local/share/lumaslice/QHV-Lumaslice-default.fxb" \
         "$home/.config/quillhaven/Lumaslice Demo/path"; do
  [ -f "$f" ] || fail "user install did not write $f"
done
[ "$(cat "$home/.config/quillhaven/Lumaslice Demo/path")" = "$home/.local/share/lumaslice" ] ||
  fail "the user setting does not name the bank folder"
info "$home" "$home/.vst/Lumaslice.so" || fail "info on the installed plug-in"
grep -q 'Load Error' "$work/info.err" && fail "the installed plug-in reported: $(cat "$work/info.err")"
names=$(sed -n '/^programs /,$p' "$work/info.out" | grep -cE '^ +[0-9]+  [^ ]')
[ "$names" -eq 30 ] || fail "info listed $names programs, not 30"
grep -q 'Trance Gate Classic' "$work/info.out" || fail "program 0 is not the factory one"
grep -qE '^ +[0-9]+  Init ' "$work/info.out" && fail "a program kept its default name"

# A corrupted bank: message 3 on standard error, and the programs keep their defaults.
installed="$home/.local/share/lumaslice/QHV-Lumaslice-default.fxb"
truncate -s 5000 "$installed"
info "$home" "$home/.vst/Lumaslice.so"
grep -qx 'Lumaslice: Load Error: Preset file QHV-Lumaslice-default.fxb is corrupted.' "$work/info.err" ||
  fail "no corrupted message: $(cat "$work/info.err")"
grep -q 'Trance Gate Classic' "$work/info.out" || fail "program 0, before the cut, was not kept"
grep -q 'Init 30' "$work/info.out" || fail "program 29, after the cut, does not keep its default"

# Uninstall by the manifest.
xargs -d '\n' rm -f <"$build/install_manifest.txt"
for f in "$home/.vst/Lumaslice.so" "$installed" "$home/.config/quillhaven/Lumaslice Demo/path"; do
  [ -e "$f" ] && fail "uninstall left $f"
done

# No setting at all: messages 1 and 2.
info "$home" "$build/plugin/Lumaslice.so"
grep -q 'Lumaslice: Load Error: Lumaslice Demo registry key could not be opened.' "$work/info.err" ||
  fail "no message 1 without a setting"
grep -q 'Lumaslice: Load Error: Lumaslice preset file QHV-Lumaslice-default.fxb could not be opened.' \
  "$work/info.err" || fail "no message 2 without a setting"

# System installation, staged.
stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null || fail "system install"
for f in /usr/lib/vst/Lumaslice.so /usr/share/lumaslice/QHV-Lumaslice-default.fxb \
         "/etc/xdg/quillhaven/Lumaslice Demo/path"; do
  [ -f "$stage$f" ] || fail "system install did not write $f"
done
[ "$(cat "$stage/etc/xdg/quillhaven/Lumaslice Demo/path" 2>/dev/null)" = /usr/share/lumaslice ] ||
  fail "the system setting does not name /usr/share/lumaslice"

[ $status -eq 0 ] && echo "25-install: ok"
exit $status
