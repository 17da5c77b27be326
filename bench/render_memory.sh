#!/usr/bin/env bash
# Peak memory and speed of a long render through the host tool: a one-hour
# stereo input (made with sox) through Lumaslice into a 16-bit WAV and the
# picture. The tool streams, so the peak should not depend on the length;
# the shorter renders show that. Usage: bench/render_memory.sh [BUILD] [MINUTES...]
# Needs sox and GNU time; writes into a temporary folder it removes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/native}
shift || true
minutes=("${@:-1 10 60}")
tool="$build/tools/lumaslice/lumaslice"
[ -x "$tool" ] || { echo "no tool at $tool (build it first)"; exit 1; }
command -v sox >/dev/null || { echo "sox is needed to make the input"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LUMASLICE_NO_DIALOGS=1

printf '%-8s %-14s %-12s %s\n' minutes "peak RSS (MB)" "seconds" "audio s per s"
for m in ${minutes[@]}; do
  seconds=$((m * 60))
  sox -n -r 44100 -c 2 -b 16 "$work/in.wav" synth "$seconds" sine 110 sine 220 tremolo 2 90
  # Bounded: an hour renders in well under ten minutes on one core.
  /usr/bin/time -f '%M %e' -o "$work/time" timeout 900 "$tool" render --input "$work/in.wav" \
    --output "$work/out.wav" --format pcm16 --png "$work/out.png" --tempo 124 --program 25 --quiet
  read -r kb elapsed <"$work/time"
  speed=$(awk -v s="$seconds" -v e="$elapsed" 'BEGIN { printf "%.0f", (e > 0 ? s / e : 0) }')
  printf '%-8s %-14s %-12s %s\n' "$m" "$((kb / 1024))" "$elapsed" "$speed"
  rm -f "$work/in.wav" "$work/out.wav" "$work/out.png"
done
