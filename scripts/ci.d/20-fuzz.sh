#!/usr/bin/env bash
# Fuzzes the bank image loader and the bank dump for a bounded time under
# AddressSanitizer + UndefinedBehaviorSanitizer, seeded with the factory bank.
# FUZZ_SECONDS (default 60) sets the time.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/fuzz"
seconds=${FUZZ_SECONDS:-60}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMASLICE_WERROR=ON -DLUMASLICE_SANITIZER=address -DLUMASLICE_FUZZ=ON -DLUMASLICE_TESTS=OFF -DLUMASLICE_TOOLS=OFF \
  >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" --target bank_image_fuzzer factory_bank

# Seeds: the factory bank, three of its programs, one program as a program
# file, the bank as a Stereo bank chunk with its instance block (zoom 150).
seeds="$build/seeds"
corpus="$build/corpus"
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus"
bank="$build/plugin/QHV-Lumaslice-default.fxb"
cp "$bank" "$seeds/factory.fxb"
dd if="$bank" of="$seeds/three.fxb" bs=2292 count=3 status=none  # 3 x 2292 > header + 2 programs
truncate -s $((156 + 3 * 2292)) "$seeds/three.fxb"
printf '\000\000\000\003' | dd of="$seeds/three.fxb" bs=1 seek=24 conv=notrunc status=none
dd if="$bank" of="$seeds/program.fxp" bs=1 skip=156 count=2292 status=none
dd if="$bank" of="$seeds/header-only.fxb" bs=28 count=1 status=none
cp "$bank" "$seeds/instance-block.fxb"
printf 'QLst\000\000\000\010\000\000\000\001\000\000\000\226' >>"$seeds/instance-block.fxb"

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
"$build/fuzz/bank_image_fuzzer" -max_total_time="$seconds" -timeout=10 -max_len=80000 \
  -dict="$root/fuzz/bank.dict" -print_final_stats=1 "$corpus" "$seeds" 2>"$build/fuzz.log" || {
  tail -n 60 "$build/fuzz.log"
  echo "fuzz: failure, reproducer in $build (crash-*)"
  exit 1
}
tail -n 12 "$build/fuzz.log"
