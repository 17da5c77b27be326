#!/usr/bin/env bash
# Builds the Debian package of Lumaslice from what `cmake --install` stages
# with the prefix /usr (every plug-in edition, bundle, bank, setting, the tool
# and the docs that have an install rule), in a build folder of its own:
#
#   scripts/build-deb.sh [OUTDIR]     (default build/deb/out)
#
# The control file comes from packaging/debian/control with the dependencies
# that dpkg-shlibdeps computes; the files under /etc are conffiles.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/deb"
out=$(realpath -m "${1:-$build/out}")
work="$build/package"
umask 022

for tool in dpkg-deb dpkg-shlibdeps dpkg-gencontrol dpkg-parsechangelog strip; do
  command -v "$tool" >/dev/null || { echo "build-deb: $tool is missing (apt-get install dpkg-dev binutils)" >&2; exit 1; }
done

version=$(dpkg-parsechangelog -l "$root/packaging/debian/changelog" -S Version)
project_version=$(sed -n 's/^project(Lumaslice VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ "$version" = "$project_version" ] ||
  { echo "build-deb: packaging/debian/changelog is at $version, the project at $project_version" >&2; exit 1; }

# Debian's linker hardening; the compiler flags stay the project's own.
LDFLAGS="-Wl,-z,relro -Wl,-z,now" cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMASLICE_TESTS=OFF -DLUMASLICE_BENCH=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log" >&2; exit 1; }
cmake --build "$build" -j "$(nproc)" >"$build.build.log" 2>&1 || { cat "$build.build.log" >&2; exit 1; }

rm -rf "$work"
pkg="$work/src/debian/lumaslice"
mkdir -p "$pkg"
DESTDIR="$pkg" cmake --install "$build" --prefix /usr >"$work/install.log"

# Debian's layout of what the install does not know about a package.
doc="$pkg/usr/share/doc/lumaslice"
mkdir -p "$doc" "$pkg/usr/share/lintian/overrides"
cp "$root/packaging/debian/copyright" "$doc/copyright"
gzip -9n <"$root/packaging/debian/changelog" >"$doc/changelog.gz"
cp "$root/packaging/debian/lumaslice.lintian-overrides" "$pkg/usr/share/lintian/overrides/lumaslice"
find "$pkg/usr/share/man" -type f ! -name '*.gz' -exec gzip -9n {} + 2>/dev/null || true

# The plug-in reads its setting under a folder name with a blank, which
# Debian's checks do not accept in a conffiles list: the conffile takes a
# plain name beside it, and the plug-in's name links to it.
setting="etc/xdg/quillhaven/Lumaslice Demo/path"
conffile=etc/xdg/quillhaven/lumaslice-bank-path
mv "$pkg/$setting" "$pkg/$conffile"
ln -s ../lumaslice-bank-path "$pkg/$setting"
if find "$pkg/etc" -type f -name '* *' -o -type f -path '* *' | grep -q .; then
  echo "build-deb: a file under /etc has a blank in its name and cannot be a conffile" >&2; exit 1
fi

# The debugging data stays in the build folder; the ELF files ship stripped.
elves=()
while IFS= read -r -d '' f; do
  if [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ]; then elves+=("$f"); fi
done < <(find "$pkg" -type f -print0)
for f in "${elves[@]}"; do
  case "$f" in
    *.so) strip --remove-section=.comment --remove-section=.note --strip-unneeded "$f" ;;
    *) strip --remove-section=.comment --remove-section=.note "$f" ;;
  esac
done

# dpkg's tools read the package's description from a debian/ folder.
cp "$root/packaging/debian/control" "$root/packaging/debian/changelog" "$work/src/debian/"
(
  cd "$work/src"
  mkdir -p "$pkg/DEBIAN"
  dpkg-shlibdeps -Tdebian/substvars "${elves[@]#"$work/src/"}"
  dpkg-gencontrol -plumaslice -P"$pkg" -Tdebian/substvars -f"$work/files"
)
(cd "$pkg" && find etc -type f 2>/dev/null | sed 's|^|/|' | sort) >"$pkg/DEBIAN/conffiles"
[ -s "$pkg/DEBIAN/conffiles" ] || rm -f "$pkg/DEBIAN/conffiles"
(cd "$pkg" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z | xargs -0 md5sum) >"$pkg/DEBIAN/md5sums"

mkdir -p "$out"
deb="$out/lumaslice_${version}_$(dpkg --print-architecture).deb"
dpkg-deb --root-owner-group -Zxz --build "$pkg" "$deb" >/dev/null
echo "$deb"
