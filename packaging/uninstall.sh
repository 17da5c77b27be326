#!/usr/bin/env bash
# Uninstalls the Lumaslice installation whose data folder holds this script:
# removes each file and link that install-manifest beside it records, if it is
# still the one installed (same checksum, same link target), keeps and names
# any that someone changed or replaced since, then removes the folders the
# installation created once they are empty.
#
#   uninstall [--dry-run]
set -uo pipefail
# The whole run is read before this file deletes itself.
main() {
  local dry=0
  [ "${1:-}" = --dry-run ] && dry=1
  local here
  here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
  local manifest="$here/install-manifest"
  [ -f "$manifest" ] || { echo "uninstall: no install-manifest in $here" >&2; return 1; }
  [ $dry -eq 1 ] && echo "(dry run: nothing is removed)"

  local kind value path now removed=0 kept=0 failed=0 dirs=()
  while IFS=$'\t' read -r kind value path; do
    case "$kind" in
      f|l)
        if [ "$kind" = l ] && [ -L "$path" ]; then now=$(readlink "$path")
        elif [ "$kind" = f ] && [ -f "$path" ] && [ ! -L "$path" ]; then now=$(sha256sum <"$path" | cut -d' ' -f1)
        elif [ -e "$path" ] || [ -L "$path" ]; then now="(replaced)"
        else echo "already gone: $path"; continue
        fi
        if [ "$now" = "$value" ]; then
          if [ $dry -eq 1 ]; then echo "would remove $path"
          elif rm -f "$path"; then echo "removed $path"
          else echo "could not remove $path" >&2; failed=$((failed + 1)); continue
          fi
          removed=$((removed + 1))
        else
          echo "kept $path: it changed since the installation, so it is no longer ours"
          kept=$((kept + 1))
        fi
        ;;
      d) dirs=("$value" "${dirs[@]}") ;;
    esac
  done <"$manifest"

  if [ $dry -eq 0 ] && [ $failed -eq 0 ]; then
    rm -f "$manifest" "$here/uninstall"
    echo "removed $manifest and $here/uninstall"
  fi
  local d
  for d in "${dirs[@]}"; do
    [ -d "$d" ] || continue
    if [ $dry -eq 1 ]; then echo "would remove the folder $d if empty"; continue; fi
    if rmdir "$d" 2>/dev/null; then echo "removed the folder $d"
    else echo "kept the folder $d: it is not empty"
    fi
  done
  if [ $dry -eq 1 ]; then echo "Dry run: $removed files and links would be removed, $kept kept as not ours."
  else echo "Lumaslice uninstalled: $removed files and links removed, $kept kept as not ours, $failed failed."
  fi
  [ $failed -eq 0 ]
}
main "$@"
exit
