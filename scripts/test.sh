#!/usr/bin/env bash
# Installs what the tests need, builds every target and runs every test:
# native, AddressSanitizer+UndefinedBehaviorSanitizer, ThreadSanitizer, and
# the 32- and 64-bit Windows builds under Wine. Extra checks live in
# scripts/ci.d/*.sh and run after the builds.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh" || exit 1

jobs=$(nproc)
export WINEPREFIX="$root/build/wineprefix"
export WINEDEBUG=-all
# The plug-in reports bank problems on standard error only: no modal box may wait in CI.
export LUMASLICE_NO_DIALOGS=1
export WINEDLLOVERRIDES="mscoree,mshtml="
passed=0
failed=0
failures=()

stage_start=$SECONDS
record() {  # record NAME STATUS: also says how long the stage took
  echo "--- $1: $([ "$2" -eq 0 ] && echo ok || echo FAILED) in $((SECONDS - stage_start)) s"
  stage_start=$SECONDS
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); failures+=("$1"); fi
}

build() {  # build NAME CMAKE-ARGS...
  local name=$1; shift
  echo "=== build $name"
  cmake -S "$root" -B "$root/build/$name" -G Ninja -DLUMASLICE_WERROR=ON "$@" >"$root/build/$name.configure.log" 2>&1 \
    || { cat "$root/build/$name.configure.log"; return 1; }
  cmake --build "$root/build/$name" -j "$jobs"
}

suite() {  # suite NAME CMAKE-ARGS...: build, then run its CTest tests
  local name=$1
  if build "$@"; then
    echo "=== test $name"
    ctest --test-dir "$root/build/$name" --output-on-failure -j "$jobs"
    record "$name" $?
  else
    record "$name (build)" 1
  fi
}

mkdir -p "$root/build"
if [ ! -d "$WINEPREFIX" ]; then
  echo "=== wine prefix"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi

stage_start=$SECONDS
suite native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMASLICE_BENCH=ON
suite asan -DCMAKE_BUILD_TYPE=Debug -DLUMASLICE_SANITIZER=address -DLUMASLICE_TOOLS=OFF
suite tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMASLICE_SANITIZER=thread -DLUMASLICE_TOOLS=OFF
suite win32 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake"
suite win64 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake"

for check in "$root"/scripts/ci.d/*.sh; do
  [ -e "$check" ] || continue
  echo "=== check $(basename "$check")"
  bash "$check"
  status=$?  # before any expansion below can reset it
  record "$(basename "$check")" "$status"
done

echo
[ ${#failures[@]} -eq 0 ] || printf 'failed: %s\n' "${failures[@]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
