#!/usr/bin/env bash
# The factory bank and the Linux installation end to end, in a build folder of
# its own (build/install-check), never one that a user's commands use:
# `lumaslice bank` builds what the build step built and dumps it back; a user
# installation puts both editions, the LV2 bundle, the bank, the setting and
# the tool where they belong; the installed tool on the PATH loads the
# installed plug-in, and each installed edition names its 30 factory programs; a corrupted bank and a missing setting give
# their messages; the installation refuses to overwrite files that are not
# its own; the uninstall removes exactly what it installed, keeps what changed
# since, and the folders that are not empty, whatever was installed meanwhile.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/install-check"
tool="$build/tools/lumaslice/lumaslice"
bank="$build/plugin/QHV-Lumaslice-default.fxb"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "25-install: FAIL: $*"; status=1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMASLICE_TESTS=OFF \
  >"$work/configure.log" 2>&1 && cmake --build "$build" -j "$(nproc)" >"$work/build.log" 2>&1 ||
  { cat "$work/configure.log" "$work/build.log"; echo "25-install: FAIL: the build"; exit 1; }

# The tool and the build step agree, and dump prints the text back.
"$tool" bank build "$root/resources/factory-bank.txt" "$work/factory.fxb" || fail "bank build"
cmp -s "$work/factory.fxb" "$bank" || fail "bank build differs from the build step's bank"
[ "$(stat -c %s "$bank")" -eq 68916 ] || fail "the factory bank is not 68916 bytes"
"$tool" bank dump "$bank" >"$work/dump.txt" || fail "bank dump"
grep -v '^#' "$root/resources/factory-bank.txt" | diff -u - "$work/dump.txt" >/dev/null ||
  fail "bank dump does not print the factory text"

# Runs a tool as a user whose home is $1, without a display: info [--plugin P].
as_user() {
  local home=$1; shift
  env -u DISPLAY -u XDG_CONFIG_HOME -u XDG_CONFIG_DIRS -u LUMASLICE_NO_DIALOGS -u LUMASLICE_CONFIG_DIR \
    HOME="$home" PATH="$home/.local/bin:$PATH" "$@"
}
# What every installation holds under its plug-in folders VST and LV2.
plugins() {  # plugins VST LV2
  echo "$1/Lumaslice.so" "$1/LumasliceStereo.so"
  local f
  for f in lumaslice-stereo.so lumaslice-stereo-ui.so manifest.ttl lumaslice-stereo.ttl presets.ttl; do
    echo "$2/lumaslice-stereo.lv2/$f"
  done
}
info() {  # info HOME [--plugin P]: the PATH's lumaslice
  local home=$1; shift
  as_user "$home" timeout 120 lumaslice info "$@" >"$work/info.out" 2>"$work/info.err"
}
install_as() {  # install_as HOME ARGS...
  local home=$1; shift
  as_user "$home" bash "$root/scripts/install.sh" "$@" "$build" >"$work/install.out" 2>&1
}

# User installation.
home="$work/home"
mkdir -p "$home/.local/share"          # exists before: the uninstall must keep it
install_as "$home" --user || fail "user install: $(cat "$work/install.out")"
data="$home/.local/share/lumaslice"
setting="$home/.config/quillhaven/Lumaslice Demo/path"
for f in $(plugins "$home/.vst" "$home/.lv2") "$data/QHV-Lumaslice-default.fxb" "$setting" \
         "$data/install-manifest" "$data/uninstall" "$home/.local/share/doc/lumaslice/user-guide.md"; do
  [ -f "$f" ] || fail "user install did not write $f"
done
[ "$(cat "$setting")" = "$data" ] || fail "the user setting does not name the bank folder"
[ "$(as_user "$home" sh -c 'command -v lumaslice')" = "$home/.local/bin/lumaslice" ] ||
  fail "lumaslice is not on the user's PATH"

# The plain `lumaslice` plays the installed plug-in and its bank.
info "$home" || fail "info through the installed tool: $(cat "$work/info.err")"
grep -qx "plug-in      $home/.local/libexec/lumaslice/Lumaslice.so" "$work/info.out" ||
  fail "the installed tool did not load the installed plug-in: $(head -1 "$work/info.out")"
[ "$(readlink -f "$home/.local/libexec/lumaslice/Lumaslice.so")" = "$home/.vst/Lumaslice.so" ] ||
  fail "the tool's plug-in link does not lead to ~/.vst"
grep -q 'Load Error' "$work/info.err" && fail "the installed plug-in reported: $(cat "$work/info.err")"
names=$(sed -n '/^programs /,$p' "$work/info.out" | grep -cE '^ +[0-9]+  [^ ]')
[ "$names" -eq 30 ] || fail "info listed $names programs, not 30"
grep -q 'Trance Gate Classic' "$work/info.out" || fail "program 0 is not the factory one"
grep -qE '^ +[0-9]+  Init ' "$work/info.out" && fail "a program kept its default name"
cmp -s "$home/.vst/LumasliceStereo.so" "$build/plugin/LumasliceStereo.so" || fail "~/.vst/LumasliceStereo.so is not the build's"

# The Stereo edition finds the same bank through the same setting.
info "$home" --plugin "$home/.vst/LumasliceStereo.so" || fail "info of the installed Stereo edition: $(cat "$work/info.err")"
grep -qx "plug-in      $home/.vst/LumasliceStereo.so" "$work/info.out" ||
  fail "info did not load the installed Stereo edition: $(head -1 "$work/info.out")"
grep -q 'Load Error' "$work/info.err" && fail "the installed Stereo edition reported: $(cat "$work/info.err")"
names=$(sed -n '/^programs /,$p' "$work/info.out" | grep -E '^ +[0-9]+  [^ ]' | grep -cvE '^ +[0-9]+  Init ')
[ "$names" -eq 30 ] || fail "the Stereo edition listed $names factory programs, not 30"
grep -q 'Trance Gate Classic' "$work/info.out" || fail "the Stereo edition's program 0 is not the factory one"

# Installing again over its own files needs nothing more.
install_as "$home" --user || fail "a second install over the first: $(cat "$work/install.out")"

# A corrupted bank: message 3 on standard error, and the programs keep their defaults.
installed="$data/QHV-Lumaslice-default.fxb"
truncate -s 5000 "$installed"
info "$home"
grep -qx 'Lumaslice: Load Error: Preset file QHV-Lumaslice-default.fxb is corrupted.' "$work/info.err" ||
  fail "no corrupted message: $(cat "$work/info.err")"
grep -q 'Trance Gate Classic' "$work/info.out" || fail "program 0, before the cut, was not kept"
grep -q 'Init 30' "$work/info.out" || fail "program 29, after the cut, does not keep its default"

# Another installation whose files would land on this one's refuses and changes nothing.
before=$(find "$home" -printf '%p %s %l\n' | sort | sha256sum)
install_as "$home" --user --prefix "$home/other" && fail "a second prefix overwrote ~/.vst/Lumaslice.so"
grep -q "$home/.vst/Lumaslice.so" "$work/install.out" || fail "the refusal does not name the file in the way"
[ "$(find "$home" -printf '%p %s %l\n' | sort | sha256sum)" = "$before" ] || fail "a refused install changed files"

# What ran in between must not matter: a staged system install from the same
# build, and a plug-in of someone else's in ~/.vst.
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null || fail "staged system install"
echo "someone else's" >"$home/.vst/Other.so"

as_user "$home" "$data/uninstall" >"$work/uninstall.out" 2>&1 || fail "uninstall: $(cat "$work/uninstall.out")"
for f in $(plugins "$home/.vst" "$home/.lv2") "$home/.lv2" "$setting" "$home/.local/bin/lumaslice" \
         "$data/install-manifest" "$data/uninstall" "$home/.local/libexec" "$home/.local/share/doc" "$home/.config" "$home/.local/bin"; do
  [ -e "$f" ] || [ -L "$f" ] && fail "uninstall left $f"
done
for f in "$home/.vst/Other.so" "$installed" "$home/.local/share"; do
  [ -e "$f" ] || fail "uninstall removed $f, which was not its own"
done
grep -q "^kept $installed: it changed since the installation" "$work/uninstall.out" ||
  fail "the uninstall does not say it kept the changed bank"
for f in Lumaslice.so LumasliceStereo.so; do
  grep -q "^removed $home/.vst/$f$" "$work/uninstall.out" || fail "the uninstall does not say it removed $f"
done
grep -q "^kept the folder $home/.vst: it is not empty" "$work/uninstall.out" || fail "the uninstall does not name the kept ~/.vst"
rm -f "$installed" "$home/.vst/Other.so"

# No setting at all: messages 1 and 2.
# (Empty setting folders of its own: the tool points the build's plug-in at the
# build's bank only where no setting folder is named.)
mkdir -p "$work/no-setting"
as_user "$home" env XDG_CONFIG_HOME="$work/no-setting" XDG_CONFIG_DIRS="$work/no-setting" \
  timeout 120 "$tool" info --plugin "$build/plugin/Lumaslice.so" >"$work/info.out" 2>"$work/info.err"
grep -q 'Lumaslice: Load Error: Lumaslice Demo registry key could not be opened.' "$work/info.err" ||
  fail "no message 1 without a setting"
grep -q 'Lumaslice: Load Error: Lumaslice preset file QHV-Lumaslice-default.fxb could not be opened.' \
  "$work/info.err" || fail "no message 2 without a setting"

# A file that someone else replaced is not overwritten without --replace.
home2="$work/home2"
mkdir -p "$home2/.vst"
echo "someone else's Lumaslice" >"$home2/.vst/Lumaslice.so"
install_as "$home2" --user && fail "the install overwrote a Lumaslice.so that was not its own"
[ "$(cat "$home2/.vst/Lumaslice.so")" = "someone else's Lumaslice" ] || fail "the refused install changed the file"
[ -e "$home2/.local" ] && fail "the refused install wrote $home2/.local"
install_as "$home2" --user --replace || fail "--replace: $(cat "$work/install.out")"
cmp -s "$home2/.vst/Lumaslice.so" "$build/plugin/Lumaslice.so" || fail "--replace did not install the plug-in"

# The system layout, into scratch folders: the plug-ins in PREFIX/lib/vst and PREFIX/lib/lv2.
sys="$work/sys"
LUMASLICE_CONFIG_DIR="$sys/xdg" bash "$root/scripts/install.sh" --system --prefix "$sys/usr" "$build" \
  >"$work/install.out" 2>&1 || fail "system install: $(cat "$work/install.out")"
for f in $(plugins "$sys/usr/lib/vst" "$sys/usr/lib/lv2"); do
  [ -f "$f" ] || fail "the system install did not write ${f#"$sys"}"
done
[ "$(readlink "$sys/usr/libexec/lumaslice/Lumaslice.so")" = ../../lib/vst/Lumaslice.so ] ||
  fail "the system tool's plug-in link is not relative"
[ "$(cat "$sys/xdg/quillhaven/Lumaslice Demo/path")" = "$sys/usr/share/lumaslice" ] || fail "the system setting"
"$sys/usr/share/lumaslice/uninstall" >/dev/null || fail "system uninstall"
[ -e "$sys" ] && fail "the system uninstall left $(find "$sys" | head -3)"

# The staged system layout a package is made of.
for f in $(plugins /usr/lib/vst /usr/lib/lv2) /usr/share/lumaslice/QHV-Lumaslice-default.fxb \
         "/etc/xdg/quillhaven/Lumaslice Demo/path" /usr/libexec/lumaslice/lumaslice \
         /usr/share/doc/lumaslice/user-guide.md; do
  [ -f "$work/stage$f" ] || fail "the staged system install did not write $f"
done
[ "$(readlink "$work/stage/usr/bin/lumaslice")" = ../libexec/lumaslice/lumaslice ] || fail "the staged /usr/bin/lumaslice"
[ "$(cat "$work/stage/etc/xdg/quillhaven/Lumaslice Demo/path" 2>/dev/null)" = /usr/share/lumaslice ] ||
  fail "the system setting does not name /usr/share/lumaslice"

# Plain `cmake --install` into a prefix in the home folder: the recorded user
# installation, which its uninstall removes without a trace.
home3="$work/home3"
mkdir -p "$home3"
as_user "$home3" cmake --install "$build" --prefix "$home3/.local" >"$work/install.out" 2>&1 ||
  fail "cmake --install for a user: $(cat "$work/install.out")"
for f in $(plugins "$home3/.vst" "$home3/.lv2") "$home3/.local/share/lumaslice/install-manifest" "$home3/.local/bin/lumaslice"; do
  [ -e "$f" ] || fail "cmake --install for a user did not write $f"
done
as_user "$home3" "$home3/.local/share/lumaslice/uninstall" >/dev/null 2>&1 || fail "uninstall after cmake --install"
[ -z "$(ls -A "$home3")" ] || fail "the uninstall after cmake --install left $(find "$home3" -mindepth 1 | head -3)"

[ $status -eq 0 ] && echo "25-install: ok"
exit $status
