#!/usr/bin/env bash
# The Linux load error box on a virtual X display: it appears, closes on OK,
# Enter and Escape, stays for anything else, and returns when the server drops
# its connection. Bounded by timeout.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tests="$root/build/native/tests/platform/platform_tests"
[ -x "$tests" ] || { echo "22-message-box: $tests is not built"; exit 1; }
command -v xvfb-run >/dev/null || { echo "22-message-box: xvfb-run is missing"; exit 1; }
env -u LUMASLICE_NO_DIALOGS timeout 120 xvfb-run -a "$tests" --gtest_filter='X11Box.*' 2>/dev/null | tail -n 3
exit "${PIPESTATUS[0]}"
