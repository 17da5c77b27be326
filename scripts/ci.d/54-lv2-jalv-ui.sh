#!/usr/bin/env bash
# The LV2 UI in a host that others wrote: jalv.gtk3, which embeds X11 UIs
# through suil, on jackd's dummy driver under an Xvfb of our own. Our window
# must sit inside jalv's, a click on the 200 button must grow both through
# ui:resize, jalv's saved state must carry the zoom, and loading that state
# must open the UI at the zoomed size. Every step is bounded; jalv, jackd and
# Xvfb are stopped on exit.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
status=0
fail() { echo "54-lv2-jalv-ui: FAIL: $*"; status=1; }
ok() { echo "54-lv2-jalv-ui: ok: $*"; }

bundles=$root/build/native/lv2-bundles
uri=urn:quillhaven:lumaslice:stereo
[ -e "$bundles/lumaslice-stereo.lv2/lumaslice-stereo.so" ] || { fail "no bundle in $bundles (build native first)"; exit 1; }
for tool in jalv.gtk3 xdotool xwininfo Xvfb jackd; do
  command -v $tool >/dev/null || { fail "$tool is not installed (scripts/deps)"; exit 1; }
done

. "$root/scripts/lib/xvfb.sh"
. "$root/scripts/lib/jackd.sh"
# A name no other folder in /tmp starts with, for the Save State dialog
# below, which completes the paths typed into it.
tmp=$(mktemp -d /tmp/lumaslice-jalv-ui.XXXXXX)
xvfb_pid="" jackd_pid="" jalv_pid="" jalv_status=0
# stop_jalv: SIGTERM, which jalv takes as a close; timeout's -k kills it
# 2 s later if it does not end. jalv's status in jalv_status.
stop_jalv() {
  [ -n "$jalv_pid" ] || return 0
  kill "$jalv_pid" 2>/dev/null
  wait "$jalv_pid" 2>/dev/null
  jalv_status=$?
  jalv_pid=""
}
finish() {
  stop_jalv
  [ -n "$jackd_pid" ] && { kill "$jackd_pid" 2>/dev/null; wait "$jackd_pid" 2>/dev/null; }
  [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; }
  rm -rf "$tmp"
}
trap finish EXIT
start_xvfb "$tmp"
start_jackd "$tmp" lumaslice-jalv-ui-$$ || { fail "jackd -d dummy did not come up"; cat "$tmp/jackd.log"; exit 1; }
# start_jackd's trap stops only jackd; ours stops everything.
trap finish EXIT

# The effect finds its default bank as installed; GTK keeps its settings in
# memory, with no session bus to reach.
mkdir -p "$tmp/config/quillhaven/Lumaslice Demo"
echo "$root/build/native/plugin" >"$tmp/config/quillhaven/Lumaslice Demo/path"
export XDG_CONFIG_HOME=$tmp/config XDG_CONFIG_DIRS=$tmp/config GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
export LV2_PATH=$bundles LUMASLICE_NO_DIALOGS=1

# run_jalv NAME [JALV-ARGS...]: jalv.gtk3 with the plug-in's own UI, its output in $tmp/NAME.{out,err}.
run_jalv() {
  local name=$1; shift
  timeout -k 2 40 jalv.gtk3 "$@" "$uri" >"$tmp/$name.out" 2>"$tmp/$name.err" </dev/null &
  jalv_pid=$!
}

# ui_window: "ID WIDTHxHEIGHT X Y" of our UI's window: the deepest window
# under jalv's top-level that another X client made (suil embeds the UI's
# own window; jalv's are GTK's). Nothing when there is none.
ui_window() {
  local top="" best=-1 found="" depth id size x y
  while read -r depth id size x y; do
    if [ "$depth" = top ]; then top=$id; continue; fi
    # The upper bits of an id name the client that made the window.
    [ -n "$top" ] && (( (id >> 21) != (top >> 21) && depth > best )) && { best=$depth; found="$id $size $x $y"; }
  done < <(timeout 5 xwininfo -root -tree 2>/dev/null | awk '
    /^ +0x[0-9a-f]+ / {
      match($0, /^ */); d = RLENGTH
      if (d == 5) inside = ($0 ~ /"Lumaslice Stereo": \("jalv\.gtk3"/)
      if (!inside) next
      if (d == 5) { print "top", $1; next }
      if (match($0, / [0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+$/)) {
        split(substr($0, RSTART + 1), g, /[ +]+/)
        print d, $1, g[1], g[4], g[5]
      }
    }')
  [ -n "$found" ] && echo "$found"
}
# top_size: jalv's top-level window's size.
top_size() {
  timeout 5 xwininfo -root -tree 2>/dev/null | sed -n 's/^     0x[0-9a-f]* "Lumaslice Stereo": ("jalv\.gtk3".*  \([0-9]*x[0-9]*\)+.*/\1/p' | head -1
}
# wait_ui SIZE SECONDS: until our window has SIZE; "$ui" holds what ui_window saw last.
wait_ui() {
  local deadline=$((SECONDS + $2))
  while :; do
    ui=$(ui_window)
    [ "$(echo "$ui" | cut -d' ' -f2)" = "$1" ] && return 0
    [ $SECONDS -ge $deadline ] && return 1
    kill -0 "$jalv_pid" 2>/dev/null || return 1
    sleep 0.2
  done
}
# What jalv wrote to stderr beyond its own report of the plug-in: a UI or
# suil failure, a GTK complaint, our load errors.
complaints() {
  grep -vE "^(UI|Comm buffers|Update rate): |^(Unknown value type for property|Parameter) <$uri#[a-z0-9]+>( has unknown value type, ignored)?$|^Exiting\.\.\.$|^$" "$1"
}

# --- The UI in jalv, embedded --------------------------------------------
run_jalv open
if wait_ui 600x222 15; then
  ok "jalv.gtk3 embeds our UI's window ($ui: id, size, position on screen)"
else
  fail "no window of ours at 600x222 inside jalv's (last seen: '$ui')"; timeout 5 xwininfo -root -tree | head -30; cat "$tmp/open.err"
fi
grep -qx "UI:           $uri#ui" "$tmp/open.err" && ok "jalv picked our UI, $uri#ui" || fail "jalv did not pick $uri#ui"
sleep 3
kill -0 "$jalv_pid" 2>/dev/null && ok "jalv runs on with the UI open" || fail "jalv ended with the UI open"

# --- Zoom through the host: the 200 button -----------------------------------
if [ -n "$ui" ]; then
  read -r _ _ x y <<<"$ui"
  before=$(top_size)
  timeout 5 xdotool mousemove $((x + 583)) $((y + 204)) click 1
  if wait_ui 1200x444 5; then
    ok "the 200 button makes our window 1200x444"
  else
    fail "after the 200 button our window is '$ui', not 1200x444"
  fi
  after=$(top_size)
  if [ -n "$before" ] && [ -n "$after" ] && [ "${after%x*}" -ge 1200 ] && [ "${after#*x}" -ge 444 ] \
     && [ "${after%x*}" -gt "${before%x*}" ] && [ "${after#*x}" -gt "${before#*x}" ]; then
    ok "jalv's window grew from $before to $after to hold it"
  else
    fail "jalv's window went from '$before' to '$after', too small for 1200x444"
  fi

  # jalv.gtk3 saves only through its Save State dialog: Ctrl+S with the
  # pointer off our window (else the key is ours), a new folder's path, Return.
  # The new folder's parent is empty: the dialog lists a folder's entries to
  # complete a path, and a list that shows takes the Return.
  mkdir -p "$tmp/saved"
  state=$tmp/saved/zoomed
  top=$(timeout 5 xdotool search --name '^Lumaslice Stereo$' | head -1)
  timeout 5 xdotool mousemove 1590 1190
  timeout 5 xdotool windowfocus --sync "$top"
  timeout 5 xdotool key ctrl+s
  dialog=""
  for _ in $(seq 50); do
    dialog=$(timeout 5 xdotool search --name '^Save State$' | head -1)
    [ -n "$dialog" ] && break
    sleep 0.1
  done
  # With no window manager the dialog gets the keyboard only when given it.
  sleep 0.5
  [ -n "$dialog" ] && timeout 5 xdotool windowfocus --sync "$dialog"
  sleep 0.3
  timeout 10 xdotool type --delay 20 "$state"
  # A completion list the dialog shows takes a Return for itself: Return
  # again while the dialog stays.
  for _ in 1 2 3; do
    sleep 0.5
    timeout 5 xdotool key Return
    for _ in $(seq 20); do
      timeout 5 xdotool search --name '^Save State$' >/dev/null || break 2
      sleep 0.1
    done
  done
  for _ in $(seq 30); do
    [ -s "$state/state.ttl" ] && [ -s "$state/manifest.ttl" ] && break
    sleep 0.1
  done
  sleep 0.3
  if grep -qE "<$uri#editorZoom> \"200\"\^\^xsd:int" "$state/state.ttl" 2>/dev/null; then
    ok "jalv's saved state carries the zoom: $(grep -o "<$uri#editorZoom>.*" "$state/state.ttl")"
  else
    fail "jalv's saved state has no editorZoom 200:"; ls -l "$state" 2>&1; grep -i zoom "$state/state.ttl" 2>&1
  fi
fi
kill -0 "$jalv_pid" 2>/dev/null || fail "jalv ended before it was closed"
stop_jalv
[ "$jalv_status" -eq 0 ] && grep -qx "Exiting..." "$tmp/open.err" && ok "jalv closes with our UI open and exits 0" \
  || fail "jalv's close with our UI open: status $jalv_status"
if complaints "$tmp/open.err" >"$tmp/open.complaints"; then
  fail "jalv's stderr:"; cat "$tmp/open.complaints"
else
  ok "jalv's stderr holds no complaint from suil, GTK or our UI"
fi

# --- The saved state opens the UI zoomed ----------------------------------------
if [ -s "${state:-}/state.ttl" ]; then
  run_jalv load -l "$state"
  if wait_ui 1200x444 15; then
    ok "jalv -l on the saved state opens our UI at 1200x444"
  else
    fail "jalv -l on the saved state shows our window as '$ui', not 1200x444"; cat "$tmp/load.err"
  fi
  sleep 1
  kill -0 "$jalv_pid" 2>/dev/null || fail "jalv ended with the loaded state's UI open"
  stop_jalv
  [ "$jalv_status" -eq 0 ] || fail "jalv -l's close: status $jalv_status"
  if complaints "$tmp/load.err" >"$tmp/load.complaints"; then fail "jalv -l's stderr:"; cat "$tmp/load.complaints"; fi
fi

exit $status
