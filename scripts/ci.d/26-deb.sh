#!/usr/bin/env bash
# The Debian package: scripts/build-deb.sh builds it in its own build folder,
# lintian finds no error or warning, and apt-get installs it with both
# editions and the LV2 bundle; the installed tool plays each installed edition with the factory bank that the setting in
# /etc/xdg names; a remove leaves only the conffile, a purge leaves nothing,
# and folders that existed before stay.
#
# The installation is real (as root, where the package is not installed, none
# of its files exist and it needs no other package); elsewhere it goes into a scratch dpkg root, where
# dependencies are not checked and the tool is not run. Either way the state
# is restored: the package is purged on every exit.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
status=0
fail() { echo "26-deb: FAIL: $*"; status=1; }

deb=$(bash "$root/scripts/build-deb.sh" "$work/out" 2>"$work/build.err") || {
  cat "$work/build.err"; echo "26-deb: FAIL: build-deb.sh"; rm -rf "$work"; exit 1; }

lintian --fail-on error,warning "$deb" >"$work/lintian.out" 2>&1 || fail "lintian: $(cat "$work/lintian.out")"

# Every path the package holds, without the leading dot.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^\.\?$' | sort >"$work/paths"
conffile=/etc/xdg/quillhaven/lumaslice-bank-path
[ "$(dpkg-deb -I "$deb" conffiles)" = "$conffile" ] || fail "the conffiles are not exactly $conffile"
for p in /usr/lib/vst/Lumaslice.so /usr/lib/vst/LumasliceStereo.so \
         /usr/lib/lv2/lumaslice-stereo.lv2/{lumaslice-stereo.so,lumaslice-stereo-ui.so,manifest.ttl,lumaslice-stereo.ttl,presets.ttl} \
         /usr/share/lumaslice/QHV-Lumaslice-default.fxb "$conffile" \
         "/etc/xdg/quillhaven/Lumaslice Demo/path" /usr/bin/lumaslice /usr/share/doc/lumaslice/user-guide.md \
         /usr/share/doc/lumaslice/copyright /usr/share/doc/lumaslice/changelog.gz; do
  grep -qxF "$p" "$work/paths" || fail "the package lacks $p"
done
depends=", $(dpkg-deb -f "$deb" Depends),"
for dep in libc6 libstdc++6 libx11-6 libsndfile1 libcairo2; do
  case "$depends" in *", $dep "*|*", $dep,"*) ;; *) fail "Depends does not name $dep: $depends" ;; esac
done

real=1
reason=""
if [ "$(id -u)" -ne 0 ]; then real=0; reason="not root"
elif known=$(dpkg-query -W -f='${Status}' lumaslice 2>/dev/null) && grep -qv 'not-installed' <<<"$known"; then
  real=0; reason="a lumaslice package is known to dpkg here"
elif simulated=$(apt-get install -s "$deb" 2>/dev/null) \
     && [ "$(grep '^Inst ' <<<"$simulated" | grep -cv '^Inst lumaslice ')" -gt 0 ]; then
  real=0; reason="it would install other packages too"
else
  while IFS= read -r p; do
    if [ -e "$p" ] || [ -L "$p" ]; then [ -d "$p" ] && [ ! -L "$p" ] && continue; real=0; reason="$p exists"; break; fi
  done <"$work/paths"
fi
# Folders that are there before, which a purge must keep.
while IFS= read -r p; do [ -d "$p" ] && echo "$p"; done <"$work/paths" >"$work/dirs-before"

if [ $real -eq 1 ]; then
  dpkg_() { dpkg "$@"; }
  sysroot=""
  trap 'dpkg-query -W lumaslice >/dev/null 2>&1 && dpkg --purge lumaslice >/dev/null 2>&1; rm -rf "$work"' EXIT
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.out" 2>&1 ||
    fail "apt-get install: $(tail -5 "$work/apt.out")"
else
  echo "26-deb: installing into a scratch dpkg root ($reason)"
  sysroot="$work/sysroot"
  mkdir -p "$sysroot/var/lib/dpkg/info" "$sysroot/var/lib/dpkg/updates" "$sysroot/var/lib/dpkg/triggers"
  : >"$sysroot/var/lib/dpkg/status"; : >"$sysroot/var/lib/dpkg/available"
  dpkg_() { dpkg --root="$sysroot" --log=/dev/null --force-depends --force-not-root --force-script-chrootless "$@"; }
  trap 'rm -rf "$work"' EXIT
  : >"$work/dirs-before"
  dpkg_ -i "$deb" >"$work/apt.out" 2>&1 || fail "dpkg -i: $(tail -5 "$work/apt.out")"
fi
state() { dpkg-query ${sysroot:+--admindir="$sysroot/var/lib/dpkg"} -W -f='${Status}' lumaslice 2>/dev/null; }

[ "$(state)" = "install ok installed" ] || fail "not installed after the install: $(state)"
while IFS= read -r p; do
  [ -e "$sysroot$p" ] || [ -L "$sysroot$p" ] || fail "the install did not put $p in place"
done <"$work/paths"

if [ $real -eq 1 ]; then
  # A user without a setting of their own gets the system's.
  mkdir -p "$work/home"
  env -u DISPLAY -u XDG_CONFIG_HOME -u XDG_CONFIG_DIRS HOME="$work/home" LUMASLICE_NO_DIALOGS=1 \
    timeout 120 lumaslice info >"$work/info.out" 2>"$work/info.err" || fail "lumaslice info: $(cat "$work/info.err")"
  grep -qx 'plug-in      /usr/libexec/lumaslice/Lumaslice.so' "$work/info.out" || fail "the tool did not load the package's plug-in"
  grep -q 'Load Error' "$work/info.err" && fail "the installed plug-in reported: $(cat "$work/info.err")"
  grep -q 'Trance Gate Classic' "$work/info.out" || fail "the factory bank did not load"
  env -u DISPLAY -u XDG_CONFIG_HOME -u XDG_CONFIG_DIRS HOME="$work/home" LUMASLICE_NO_DIALOGS=1 \
    timeout 120 lumaslice info --plugin /usr/lib/vst/LumasliceStereo.so >"$work/info.out" 2>"$work/info.err" ||
    fail "lumaslice info of the Stereo edition: $(cat "$work/info.err")"
  grep -q 'Load Error' "$work/info.err" && fail "the installed Stereo edition reported: $(cat "$work/info.err")"
  grep -q 'Trance Gate Classic' "$work/info.out" || fail "the Stereo edition did not load the factory bank"
fi

# Remove: only the conffile stays, as Debian intends, with the folders that hold it.
if [ $real -eq 1 ]; then apt-get remove -y -qq lumaslice >"$work/apt.out" 2>&1 || fail "apt-get remove"
else dpkg_ -r lumaslice >"$work/apt.out" 2>&1 || fail "dpkg -r"; fi
[ "$(state)" = "deinstall ok config-files" ] || fail "after the remove the state is: $(state)"
while IFS= read -r p; do
  if [ -L "$sysroot$p" ] || [ -f "$sysroot$p" ]; then
    [ "$p" = "$conffile" ] || fail "the remove left $p"
  fi
done <"$work/paths"
[ -f "$sysroot$conffile" ] || fail "the remove took the conffile too"

# Purge: nothing of the package is left; folders that were there before stay.
if [ $real -eq 1 ]; then apt-get purge -y -qq lumaslice >"$work/apt.out" 2>&1 || fail "apt-get purge"
else dpkg_ -P lumaslice >"$work/apt.out" 2>&1 || fail "dpkg -P"; fi
[ -z "$(state | grep -v not-installed)" ] || fail "after the purge the state is: $(state)"
while IFS= read -r p; do
  if grep -qxF "$p" "$work/dirs-before"; then
    [ -d "$sysroot$p" ] || fail "the purge removed $p, which was there before"
  elif [ -e "$sysroot$p" ] || [ -L "$sysroot$p" ]; then
    fail "the purge left $p"
  fi
done <"$work/paths"

[ $status -eq 0 ] && echo "26-deb: ok"
exit $status
