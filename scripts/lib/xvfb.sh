# Sourced by the checks that need a display: start_xvfb DIR [XVFB-ARGS...]
# starts an Xvfb of their own on a free display (its number comes back on fd 3),
# exports DISPLAY and sets xvfb_pid for the check's clean-up; it exits the
# check on failure.
start_xvfb() {
  local dir=$1; shift
  command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is not installed (scripts/deps/editor.txt)"; exit 1; }
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp "$@" 3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$dir/display" ]; then
    echo "FAIL: Xvfb did not start"; cat "$dir/xvfb.log"; exit 1
  fi
  export DISPLAY=":$(head -n1 "$dir/display")"
}

# xvfb_session [XVFB-ARGS...]: a scratch folder in $tmp and an Xvfb of the
# check's own (start_xvfb), both gone when the check exits.
xvfb_session() {
  tmp=$(mktemp -d)
  xvfb_pid=""
  trap end_xvfb_session EXIT
  start_xvfb "$tmp" "$@"
}
end_xvfb_session() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
