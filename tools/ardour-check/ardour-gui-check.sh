#!/bin/sh
# ardour-gui-check.sh [PLUGIN.so] [WORKDIR]
# Q7r in Ardour 7's own GUI, as a user meets it: under Xvfb with a small window manager (openbox),
# Ardour on its None (Dummy) backend opens a session with Q7r on a MIDI track. The check opens Q7r's
# editor from the mixer strip, drags a knob, clicks Ardour's mute button of the strip (Ardour must
# get the click), zooms the editor with its grip, saves and quits; it then compares the value of the
# dragged parameter that Ardour holds with the plug-in's, reopens the session and the editor and
# checks the editor's size. Before that, Ardour's description of every parameter must be 0..1 and
# the middle of that range must reach the plug-in as 0.5. Screenshots go to WORKDIR/shots/.
# Without Ardour, Xvfb, openbox, xdotool or xwd it says why in one line and exits 0. Every Ardour run
# has a time limit (ARDOUR_CHECK_TIMEOUT seconds, default 300); a failed step exits with status 1.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$here/../../build" && pwd)
plugin=${1:-$build/Q7r.so}
work=${2:-/tmp/ardour-gui-check}
name=q7r

for tool in ardour ardour7-lua Xvfb openbox xdotool xwd python3; do
  if ! command -v "$tool" > /dev/null 2>&1; then
    echo "ardour-gui-check: skipped: $tool is not installed"
    exit 0
  fi
done

rm -rf "$work/$name" "$work/shots" "$work/home"
. "$here/ardour-home.sh"
mkdir -p shots "$XDG_CONFIG_HOME/ardour7"
limit=${ARDOUR_CHECK_TIMEOUT:-300}
failures=0
fail() { echo "ardour-gui-check: FAILED: $*" >&2; failures=$((failures + 1)); }

# Ardour's own settings: no first-run wizard (.a7), the dummy backend shown and started at once
touch "$XDG_CONFIG_HOME/ardour7/.a7"
cat > "$XDG_CONFIG_HOME/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="check-announcements" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="44100" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF

# --- headless: the session, and the parameters as Ardour describes and sets them ---
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst-scanner -f "$work/vst/Q7r.so" > scan.log 2>&1 || true
timeout -k 10 "$limit" ardour7-lua "$here/ardour-check.lua" build "$work/$name" $name 44100 4 > build.log 2>&1 || true
grep -q "^BUILD OK" build.log || { echo "ardour-gui-check: the session was not built, see $work/build.log" >&2; exit 1; }
timeout -k 10 "$limit" ardour7-lua "$here/ardour-check.lua" params "$work/$name" $name > params.log 2>&1 || true
grep -E '^(param|parameters|RANGE|REFUSED)' params.log || true
if grep -q "^PARAMS SET" params.log; then
  python3 "$here/chunkvalues.py" "$work/$name/params.ardour" params.log || fail "the plug-in does not hold what Ardour set"
else
  fail "Ardour's parameter ranges (see $work/params.log)"
fi

# What reaches the track from the plug-in: the region asks Q7r for its machine identity and a single dump
# (system-exclusive requests) and plays a note; a "Q7r MIDI Log" before and after Q7r counts the messages.
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts"
cp "$here/q7r-midi-log.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
python3 - requests.mid <<'PY'
import struct, sys
def vlq(v):
    out = [v & 0x7f]; v >>= 7
    while v: out.append(0x80 | (v & 0x7f)); v >>= 7
    return bytes(reversed(out))
def sysex(body): return b'\xf0' + vlq(len(body)) + body
trk = (vlq(96) + sysex(bytes([0x40, 0x00, 0x60, 0xf7]))                              # machine identity request
       + vlq(48) + sysex(bytes([0x40, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0xf7]))  # dump request, IA-1
       + vlq(48) + b'\x90\x3c\x64' + vlq(96) + b'\x80\x3c\x00' + vlq(0) + b'\xff\x2f\x00')
open(sys.argv[1], 'wb').write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, 96) + b'MTrk' + struct.pack('>I', len(trk)) + trk)
PY
python3 "$here/fill-region.py" "$work/$name" $name requests.mid > /dev/null
# every line of Q7r's log, for the count of what reached it
Q7R_LOG=all timeout -k 10 "$limit" ardour7-lua "$here/ardour-check.lua" midiout "$work/$name" $name > midiout.log 2>&1 || true
grep -E '^(MIDI |Error)' midiout.log || true
grep -q "^MIDIOUT OK" midiout.log || fail "the MIDI measurement (see $work/midiout.log)"
echo "system-exclusive messages that reached Q7r (its log): $(grep -c 'Got Sysex' midiout.log || true)"

# --- the GUI ---
display=
for n in $(seq 91 119); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "ardour-gui-check: no free X display number" >&2; exit 1; }
export DISPLAY=":$display"
pids=
cleanup() {
  for p in $pids; do kill "$p" 2> /dev/null || true; done
}
trap cleanup EXIT INT TERM
Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp > xvfb.log 2>&1 &
pids="$! $pids"
# xdotool, never longer than 20 seconds a call
xdo() { timeout 20 xdotool "$@"; }
up=0
for i in $(seq 50); do xdo getmouselocation > /dev/null 2>&1 && { up=1; break; }; sleep 0.1; done
[ $up -eq 1 ] || { echo "ardour-gui-check: Xvfb did not start on $DISPLAY (see $work/xvfb.log)" >&2; exit 1; }
openbox > openbox.log 2>&1 &
pids="$! $pids"
sleep 1

shot() { xwd -root -silent | python3 "$here/xwd2png.py" "shots/$1.png"; echo "screenshot: $work/shots/$1.png"; }
# the first visible window whose name matches, within SECONDS
wait_window() {
  pattern=$1; seconds=$2
  end=$(($(date +%s) + seconds))
  while [ "$(date +%s)" -lt "$end" ]; do
    w=$(xdo search --onlyvisible --name "$pattern" 2> /dev/null | head -n 1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.5
  done
  return 1
}
# x y w h of a window, the position of its top-left corner on the screen
geometry() {
  xdo getwindowgeometry --shell "$1" | awk -F= '{ v[$1] = $2 } END { print v["X"], v["Y"], v["WIDTH"], v["HEIGHT"] }'
}
click_at() { xdo mousemove "$1" "$2" click 1; sleep "${3:-0.5}"; }

# Ardour with the session; its window placed at the top left corner at a known size
start_ardour() {
  timeout -k 10 "$limit" ardour -n -a "$work/$name/$name.ardour" > "$1" 2>&1 &
  ardour_pid=$!
  pids="$ardour_pid $pids"
  main=$(wait_window "^$name - Ardour" 120) || { fail "Ardour's window did not appear (see $work/$1)"; shot "$2"; return 1; }
  sleep 3
  # a message about the session's engine or ports, if any, is acknowledged
  for w in $(xdo search --onlyvisible --name '.' 2> /dev/null || true); do
    [ "$w" = "$main" ] && continue
    case "$(xdo getwindowname "$w" 2> /dev/null)" in
      "" | "$name - Ardour" | *Mixer*) ;;
      *) xdo windowactivate --sync "$w" key Return 2> /dev/null || true ;;
    esac
  done
  xdo windowsize --sync "$main" 1600 960 windowmove --sync "$main" 0 0 2> /dev/null || true
  sleep 1
}
# the panel of the open editor (Q7r's own window, the innermost one in Ardour's plug-in window): x y w h
# on the screen
panel() {
  xwininfo -root -tree | python3 -c '
import re, sys
lines = sys.stdin.read().splitlines()
for i, l in enumerate(lines):
    if "Vels\x27 Q7r (by" in l:
        depth = len(l) - len(l.lstrip())
        found, deepest = None, depth
        for m in lines[i + 1:]:
            indent = len(m) - len(m.lstrip())
            if m.strip() and indent <= depth:
                break
            g = re.search(r"(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)", m)
            if g and indent > deepest:
                found, deepest = g, indent
        if found:
            print(found.group(3), found.group(4), found.group(1), found.group(2))
        break
'
}
# a point of the panel, given in the panel's own pixels at its first size (1024 x 576)
at() { echo "$((px + $1 * pw / 1024)) $((py + $2 * ph / 576))"; }
drag() {  # x y dx dy steps
  xdo mousemove "$1" "$2" mousedown 1
  sleep 0.2
  for k in $(seq "$5"); do
    xdo mousemove "$(($1 + $3 * k / $5))" "$(($2 + $4 * k / $5))"
    sleep 0.1
  done
  xdo mouseup 1
  sleep 1
}
save_and_quit() {
  xdo windowactivate --sync "$main" key ctrl+s 2> /dev/null || true
  sleep 2
  xdo windowactivate --sync "$main" key ctrl+q 2> /dev/null || true
  for i in $(seq 120); do kill -0 "$ardour_pid" 2> /dev/null || break; sleep 0.5; done
  if kill -0 "$ardour_pid" 2> /dev/null; then
    fail "Ardour did not quit within a minute"
    kill "$ardour_pid" 2> /dev/null || true
  fi
}
wait_editor() {
  wait_window "Vels' Q7r .by " "$1" > /dev/null || return 1
  sleep 2
  set -- $(panel)
  [ $# -eq 4 ] || return 1
  px=$1 py=$2 pw=$3 ph=$4
}
# Ardour's Mix button (at the right end of its toolbar), then a double click on "Vels' Q7r" in the
# strip, tried three times
open_editor() {
  click_at 1578 92 2
  shot mixer
  for attempt in 1 2 3; do
    xdo mousemove 377 207
    sleep 0.5
    xdo click --repeat 2 --delay 80 1
    wait_window "Vels' Q7r .by " 10 > /dev/null && return 0
  done
  return 1
}

started=$(date +%s)
# 1. Q7r's editor from the mixer strip: Ardour's Mix button, then a double click on the plug-in
if start_ardour ardour1.log session-opened; then
  if open_editor && wait_editor 5; then
    editor=$(xdo search --onlyvisible --name "Vels' Q7r .by " | head -n 1)
    # to the right of the strip, so that the strip's buttons stay in sight
    xdo windowmove --sync "$editor" 400 200
    sleep 1
    set -- $(panel); px=$1 py=$2 pw=$3 ph=$4
    echo "editor opened from the mixer strip: panel ${pw} x ${ph}"
    [ "$pw" -eq 1024 ] && [ "$ph" -eq 576 ] || fail "the panel opened at ${pw} x ${ph}, not 1024 x 576"
    shot editor-opened

    # 2. a knob: source 1's envelope decay on the edit page, dragged 12 pixels up
    click_at $(at 432 311) 1                  # EDIT
    drag $(at 633 388) 0 -12 3
    shot knob-dragged

    # 3. Ardour's mute button of the strip must take the next click
    click_at 356 606 1
    shot mute-clicked

    # 4. the editor zoomed with its grip (the corner dragged a tenth further out)
    set -- $(at 1000 556)
    drag "$1" "$2" $((($1 - px) / 10)) $((($2 - py) / 10)) 5
    set -- $(panel); px=$1 py=$2 pw=$3 ph=$4
    zoomed="$pw x $ph"
    echo "editor zoomed with its grip: panel $zoomed"
    [ "$pw" -gt 1024 ] || fail "the grip did not zoom the editor (${pw} x ${ph})"
    shot editor-zoomed
  else
    fail "Q7r's editor did not open from the mixer strip"
    shot editor-missing
  fi
  save_and_quit
fi

# 5. what Ardour saved: the strip muted, and the dragged parameter as Ardour holds it equal to the
# plug-in's own value (in its chunk), moved up from where it was
python3 - "$work/$name/$name.ardour" <<'PY' || fail "the saved session (see above)"
import base64, re, struct, sys
x = open(sys.argv[1]).read()
route = x[x.index('<Route'):]
route = route[route.index('name="Q7r"'):]
mute = re.search(r'<Controllable name="mute"[^>]*value="([^"]*)"', route).group(1)
print('the strip is %s in the saved session' % ('muted' if mute == '1' else 'NOT muted: Ardour missed the click'))
param = 71  # S1 Envelope Decay
shown = float(re.search(r'<Controllable name="[^"]*"[^>]*value="([^"]*)" parameter="%d"' % param, x).group(1))
chunk = base64.b64decode(re.search(r'<chunk program="[0-9]*">([^<]*)', x).group(1))
at = 8 + struct.unpack_from('<I', chunk, 4)[0]
held = struct.unpack_from('<f', chunk, at + 4 + 4 * param)[0]
print('S1 Envelope Decay: Ardour holds %.4f, the plug-in %.4f (it was 0.6000, 60; the drag must move it, not to the end)' % (shown, held))
ok = mute == '1' and abs(shown - held) < 1e-6 and 0.61 < held < 0.99
sys.exit(0 if ok else 1)
PY

# 6. reopened: Ardour opens the editor again (as it was open when saved), at the zoomed size
pw= ph=
if [ -n "${zoomed:-}" ] && start_ardour ardour2.log session-reopened; then
  wait_editor 20 || { open_editor; wait_editor 5; } || true
  if [ -n "${pw:-}" ] && [ "$pw x $ph" = "$zoomed" ]; then
    echo "reopened: the editor's size is kept ($pw x $ph)"
  else
    fail "reopened: the editor is ${pw:-?} x ${ph:-?}, not $zoomed"
  fi
  shot editor-reopened
  save_and_quit
fi
echo "GUI run: $(($(date +%s) - started)) s"
if [ $failures -ne 0 ]; then echo "ardour-gui-check: $failures failed step(s), screenshots in $work/shots" >&2; exit 1; fi
echo "ardour-gui-check: passed, screenshots in $work/shots"
