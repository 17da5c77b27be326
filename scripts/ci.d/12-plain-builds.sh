#!/usr/bin/env bash
# A user's build: plain `cmake -B DIR [-DCMAKE_BUILD_TYPE=T] && cmake --build DIR`
# with the default generator and no option of ours, under GCC and clang, with
# and without a build type. Warnings are allowed there, errors are not.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build/plain"
rm -rf "$out"
mkdir -p "$out"
jobs=$(( $(nproc) / 4 ))
[ "$jobs" -ge 1 ] || jobs=1

plain() {  # plain NAME CC CXX [BUILD-TYPE]
  local name=$1 cc=$2 cxx=$3 type=${4:-}
  local args=()
  [ -n "$type" ] && args+=(-DCMAKE_BUILD_TYPE="$type")
  if CC=$cc CXX=$cxx cmake -S "$root" -B "$out/$name" "${args[@]}" >"$out/$name.log" 2>&1 &&
     cmake --build "$out/$name" -j "$jobs" >>"$out/$name.log" 2>&1; then
    echo "ok: $name builds"
  else
    echo "FAIL: $name does not build:"; grep -E 'error|Error' "$out/$name.log" | head -20
    return 1
  fi
}

status=0
pids=()
plain gcc-release gcc g++ Release & pids+=($!)
plain gcc-none gcc g++ & pids+=($!)
plain clang-debug clang clang++ Debug & pids+=($!)
plain clang-relwithdebinfo clang clang++ RelWithDebInfo & pids+=($!)
for p in "${pids[@]}"; do wait "$p" || status=1; done
# Only the logs stay: the four trees are large.
find "$out" -mindepth 1 -maxdepth 1 -type d -exec rm -rf {} +
exit $status
