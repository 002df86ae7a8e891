# Sourced by the host checks, with $check (the check's name), $work (an absolute WORKDIR) and $here
# (this folder) set. Gives the host what a desktop gives it: an Xvfb display of its own (the first
# free one from :95), openbox, a JACK server of its own (dummy driver, 48 kHz, 1024 frames, under a
# server name no other run uses) and a HOME in WORKDIR/home; every process started here is ended
# when the shell exits, whatever happened. Defines the helpers the checks use:
#   xdo ARGS...              xdotool, at most 20 s a call
#   shot NAME                a screenshot of the whole screen in WORKDIR/shots/NAME.png
#   wait_window REGEX SECS   the first visible window whose name matches, within SECS seconds
#   wait_gone PID SECS       true when the process has ended within SECS seconds
#   start NAME CMD...        runs CMD in the background with its output in WORKDIR/NAME.log; its pid
#                            is $started and it is ended at exit
#   fail MESSAGE             reports a failed step and counts it ($failures)

need() {
  for tool in "$@"; do
    if ! command -v "$tool" > /dev/null 2>&1; then
      echo "$check: skipped: $tool is not installed"
      exit 0
    fi
  done
}

failures=0
fail() { echo "$check: FAILED: $*" >&2; failures=$((failures + 1)); }

pids=
cleanup() {
  # the host first, the servers last; each by its own process id
  for p in $pids; do kill "$p" 2> /dev/null || true; done
  for p in $pids; do
    for i in $(seq 50); do kill -0 "$p" 2> /dev/null || break; sleep 0.1; done
    kill -9 "$p" 2> /dev/null || true
  done
  pids=
}
trap cleanup EXIT
trap 'exit 2' INT TERM HUP

start() {
  name=$1; shift
  "$@" > "$work/$name.log" 2>&1 &
  started=$!
  pids="$started $pids"
}

mkdir -p "$work/shots" "$work/home"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
  XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

display=
for n in $(seq 95 130); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "$check: no free X display number from :95" >&2; exit 1; }
export DISPLAY=":$display"
start xvfb Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp

xdo() { timeout 20 xdotool "$@"; }
up=0
for i in $(seq 100); do xdo getmouselocation > /dev/null 2>&1 && { up=1; break; }; sleep 0.1; done
[ $up -eq 1 ] || { echo "$check: Xvfb did not start on $DISPLAY (see $work/xvfb.log)" >&2; exit 1; }
start openbox openbox

export JACK_DEFAULT_SERVER="q7r-$check-$$"
export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
start jackd jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -t 5000 -d dummy -r 48000 -p 1024
up=0
for i in $(seq 100); do jack_lsp > /dev/null 2>&1 && { up=1; break; }; sleep 0.1; done
[ $up -eq 1 ] || { echo "$check: jackd did not start (see $work/jackd.log)" >&2; exit 1; }

shot() {
  python3 "$here/screen.py" "$work/shots/$1.png" || true
  echo "screenshot: $work/shots/$1.png"
}

wait_window() {
  end=$(($(date +%s) + $2))
  while [ "$(date +%s)" -lt "$end" ]; do
    w=$(xdo search --onlyvisible --name "$1" 2> /dev/null | head -n 1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.5
  done
  return 1
}

wait_gone() {
  end=$(($(date +%s) + $2))
  while [ "$(date +%s)" -lt "$end" ]; do
    kill -0 "$1" 2> /dev/null || return 0
    sleep 0.5
  done
  return 1
}
