#!/usr/bin/env bash
# Installs a build of Lumaslice for you or for everyone, and records every file
# and link it put in place, with its checksum, and every folder it created, in
# PREFIX/share/lumaslice/install-manifest beside an `uninstall` script that
# removes exactly those again.
#
#   scripts/install.sh [--user | --system] [--prefix PREFIX] [--replace] [BUILD]
#
#   --user     (default unless root) plug-ins into ~/.vst and ~/.lv2, the rest
#              into ~/.local (the tool into ~/.local/bin), the bank setting
#              into $XDG_CONFIG_HOME (default ~/.config)
#   --system   (default as root) plug-ins into PREFIX/lib/vst and PREFIX/lib/lv2,
#              the rest into PREFIX (default /usr/local), the setting into /etc/xdg
#   --replace  overwrite files at the destinations that this installation did
#              not put there (otherwise it stops and names them)
#   BUILD      the configured and built folder (default build/native)
# LUMASLICE_CONFIG_DIR in the environment names another folder for the setting.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

scope=user
[ "$(id -u)" -eq 0 ] && scope=system
prefix=""
replace=0
build="$root/build/native"
while [ $# -gt 0 ]; do
  case "$1" in
    --user) scope=user ;;
    --system) scope=system ;;
    --prefix) prefix=${2:?--prefix needs a folder}; shift ;;
    --prefix=*) prefix=${1#--prefix=} ;;
    --replace) replace=1 ;;
    -h|--help) sed -n '2,18s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "install: unknown option $1" >&2; exit 2 ;;
    *) build=$1 ;;
  esac
  shift
done
die() { echo "install: $*" >&2; exit 1; }

[ -f "$build/cmake_install.cmake" ] || die "$build is not a configured build folder (run cmake --build first)"
if [ "$scope" = user ]; then
  [ -n "${HOME:-}" ] && [ "$HOME" != / ] || die "a user installation needs HOME"
  prefix=${prefix:-$HOME/.local}
  vst_dir="$HOME/.vst"
  lv2_dir="$HOME/.lv2"
  config_dir="$HOME/.config"
  case "${XDG_CONFIG_HOME:-}" in /*) config_dir=$XDG_CONFIG_HOME ;; esac
else
  prefix=${prefix:-/usr/local}
  vst_dir="$prefix/lib/vst"
  lv2_dir="$prefix/lib/lv2"
  config_dir=/etc/xdg
fi
config_dir=${LUMASLICE_CONFIG_DIR:-$config_dir}
case "$prefix" in /*) ;; *) die "the prefix must be an absolute folder" ;; esac
case "$config_dir" in /*) ;; *) die "the setting's folder must be absolute: $config_dir" ;; esac
prefix=$(realpath -m "$prefix")
data_dir="$prefix/share/lumaslice"
manifest="$data_dir/install-manifest"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
if ! DESTDIR="$stage/root" cmake --install "$build" --prefix "$prefix" >"$stage/cmake.log" 2>&1; then
  cat "$stage/cmake.log" >&2
  die "cmake --install failed"
fi

# Where a staged path goes: the plug-in folders and the setting move for a user.
place() {
  case "$1" in
    "$prefix/lib/vst"|"$prefix/lib/vst/"*) echo "$vst_dir${1#"$prefix/lib/vst"}" ;;
    "$prefix/lib/lv2"|"$prefix/lib/lv2/"*) echo "$lv2_dir${1#"$prefix/lib/lv2"}" ;;
    /etc/xdg|/etc/xdg/*) echo "$config_dir${1#/etc/xdg}" ;;
    *) echo "$1" ;;
  esac
}

# The previous installation of this prefix, if any: path -> recorded line.
declare -A previous=()
declare -a previous_dirs=()
if [ -f "$manifest" ]; then
  while IFS=$'\t' read -r kind value path; do
    case "$kind" in
      f|l) previous[$path]="$kind"$'\t'"$value" ;;
      d) previous_dirs+=("$value") ;;
    esac
  done <"$manifest"
fi

# What is at PATH now, in the manifest's terms.
describe() {
  if [ -L "$1" ]; then printf 'l\t%s' "$(readlink "$1")"
  elif [ -f "$1" ]; then printf 'f\t%s' "$(sha256sum <"$1" | cut -d' ' -f1)"
  elif [ -e "$1" ]; then printf 'other'
  fi
}

declare -a sources=() targets=() entries=()
conflicts=()
while IFS= read -r -d '' staged; do
  final=${staged#"$stage/root"}
  case "$final" in *$'\t'*|*$'\n'*) die "cannot record a file name with a tab or line end: $final" ;; esac
  dest=$(place "$final")
  if [ -L "$staged" ]; then
    # Relative links stay relative unless the link or what it points at moved.
    link=$(readlink "$staged")
    pointed=$(realpath -m "$(dirname "$final")/$link")
    if [ "$dest" != "$final" ] || [ "$(place "$pointed")" != "$pointed" ]; then link=$(place "$pointed"); fi
    entry="l"$'\t'"$link"
  else
    entry="f"$'\t'"$(sha256sum <"$staged" | cut -d' ' -f1)"
  fi
  now=$(describe "$dest")
  if [ -n "$now" ] && [ "$now" != "${previous[$dest]:-}" ]; then
    conflicts+=("$dest")
  fi
  sources+=("$staged"); targets+=("$dest"); entries+=("$entry")
done < <(find "$stage/root" \( -type f -o -type l \) -print0 | sort -z)

if [ ${#conflicts[@]} -gt 0 ] && [ $replace -eq 0 ]; then
  echo "install: these files are in the way and were not put there by this installation:" >&2
  printf '  %s\n' "${conflicts[@]}" >&2
  die "nothing was changed; move them away, or run again with --replace to overwrite them"
fi

# Folders this installation creates, outermost first; the uninstall removes
# them, innermost first, once they are empty.
declare -A created=()
created_order=()
add_created() { [ -n "${created[$1]:-}" ] || { created[$1]=1; created_order+=("$1"); }; }
for d in "${previous_dirs[@]}"; do add_created "$d"; done
missing_dirs() {  # the folders of $1 that do not exist yet, outermost first
  local d=$1 missing=()
  while [ ! -d "$d" ]; do missing=("$d" "${missing[@]}"); d=$(dirname "$d"); done
  [ ${#missing[@]} -eq 0 ] || printf '%s\n' "${missing[@]}"
}
for dest in "$data_dir/uninstall" "${targets[@]}"; do
  while IFS= read -r d; do [ -n "$d" ] && add_created "$d"; done < <(missing_dirs "$(dirname "$dest")")
done

# The record comes first, so that an installation cut short is still known to
# the uninstall (entries not yet in place read as already gone).
write_manifest() {
  {
    echo "# Lumaslice $scope installation into $prefix: kind, checksum or link target, path (tab-separated)."
    for i in "${!targets[@]}"; do printf '%s\t%s\n' "${entries[$i]}" "${targets[$i]}"; done
    for d in "${created_order[@]}"; do printf 'd\t%s\n' "$d"; done
  } >"$manifest.new"
  mv -f "$manifest.new" "$manifest"
}
mkdir -p "$data_dir"
write_manifest
cp "$root/packaging/uninstall.sh" "$data_dir/uninstall.new"
chmod 755 "$data_dir/uninstall.new"
mv -f "$data_dir/uninstall.new" "$data_dir/uninstall"
trap 'rm -rf "$stage"; echo "install: stopped before the end; $data_dir/uninstall removes what is in place" >&2' ERR

declare -A installed=()
for i in "${!sources[@]}"; do
  src=${sources[$i]} dest=${targets[$i]}
  mkdir -p "$(dirname "$dest")"
  # A new file moved over the old one: a host that has the old plug-in loaded keeps it intact.
  tmp="$(dirname "$dest")/.lumaslice-install.$$"
  rm -f "$tmp"
  if [ "${entries[$i]%%$'\t'*}" = l ]; then
    ln -s "${entries[$i]#l$'\t'}" "$tmp"
  else
    cp -p "$src" "$tmp"
  fi
  mv -fT "$tmp" "$dest"
  installed[$dest]=1
  echo "installed $dest"
done
trap - ERR

# Files of the previous installation that this one no longer has.
for path in "${!previous[@]}"; do
  [ -n "${installed[$path]:-}" ] && continue
  if [ "$(describe "$path")" = "${previous[$path]}" ]; then rm -f "$path"; echo "removed $path (no longer installed)"; fi
done

echo "Lumaslice is installed: ${#targets[@]} files and links, the plug-ins in $vst_dir and $lv2_dir."
if [ "$scope" = user ]; then
  case ":$PATH:" in *":$prefix/bin:"*) ;; *) echo "Add $prefix/bin to your PATH to run lumaslice." ;; esac
fi
echo "To uninstall: $data_dir/uninstall"
