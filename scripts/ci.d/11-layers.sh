#!/usr/bin/env bash
# The engine and the shared types below it build on nothing above them: no
# host interface, effect, editor, kit or platform header, and no OS header.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bad=$(grep -rnE '#include *[<"](effect|vst|editor|kit|platform|tools|module)/|#include *<(windows|X11/|xcb/|unistd|dlfcn|pthread)' \
  "$root/engine" "$root/core" || true)
if [ -n "$bad" ]; then
  echo "11-layers: FAIL: the engine includes from above it:"
  echo "$bad"
  exit 1
fi
echo "ok: engine/ and core/ include nothing from the folders above them"
