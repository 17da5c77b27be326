# Sourced by the checks that need a JACK server. start_jackd DIR NAME starts
# jackd on the dummy driver under its own server name (exported as
# JACK_DEFAULT_SERVER), arranges that the check's exit stops it by its PID,
# and waits until it answers; it returns 1, its log in DIR/jackd.log, when it
# does not come up. stop_jackd stops it before the check ends.
stop_jackd() { kill "$jackd_pid" 2>/dev/null; wait "$jackd_pid" 2>/dev/null; trap - EXIT; }
start_jackd() {
  local dir=$1
  export JACK_DEFAULT_SERVER=$2
  timeout 300 jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$dir/jackd.log" 2>&1 &
  jackd_pid=$!
  trap stop_jackd EXIT
  for _ in $(seq 100); do
    timeout 5 jack_lsp >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
