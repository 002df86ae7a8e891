#!/bin/sh
# ardour-check.sh [--lv2] [PLUGIN.so | BUNDLE.lv2] [WORKDIR]
# Headless check that Ardour 7 (Debian package `ardour`, dummy backend) loads and plays Q7r: builds a
# session with a MIDI track playing the demo MIDI file through the plug-in, exports it twice (state
# restored from the session file each time), reloads and re-saves it, switches programs from Lua while
# the transport rolls, and compares with vsthost's own render. With --lv2 the same for the LV2 form
# (build/Q7r.lv2, its reference rendered by lv2host; it has no programs to switch, and its state is
# the bank chunk Ardour keeps in the session's plugins/ folder). Each Ardour run has a time limit
# (ARDOUR_CHECK_TIMEOUT seconds, default 300); a crashed or hung run, or exports that differ, are
# reported and make the check exit with status 1 after the remaining steps.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$here/../../build" && pwd)
form=vst
if [ "${1:-}" = "--lv2" ]; then form=lv2; shift; fi
if [ $form = lv2 ]; then plugin=${1:-$build/Q7r.lv2}; else plugin=${1:-$build/Q7r.so}; fi
work=${2:-/tmp/ardour-check}
rate=44100
. "$here/ardour-home.sh"
if ! command -v ardour7-lua >/dev/null 2>&1; then
  echo "ardour-check: skipped: Ardour 7 is not installed (no ardour7-lua)"
  exit 0
fi
# Every Ardour run gets a time limit. Ardour 7.3's export tool now and then fails on its own: it
# hangs as an export starts (its main thread waits for the butler in Session::start_audio_export
# while the butler and the process thread wait too), or aborts with "free(): invalid next size"
# when it destroys its export channels (PortExportChannel) in main, also after an export that
# stopped at 0.0 %, before the plug-in had played anything; no plug-in code is on any stack. A run
# that hung or aborted is tried once more; a failed run is reported in one line (with the end of
# its log) and the check goes on.
limit=${ARDOUR_CHECK_TIMEOUT:-300}
failures=0
run() {
  log=$1; shift
  status=0
  timeout -k 10 "$limit" "$@" > "$log" 2>&1 || status=$?
  if [ $status -eq 124 ] || [ $status -eq 137 ] || [ $status -eq 134 ]; then
    echo "ardour-check: $1 hung or aborted (status $status), trying once more; first log in $work/$log.1" >&2
    mv "$log" "$log.1"
    status=0
    timeout -k 10 "$limit" "$@" > "$log" 2>&1 || status=$?
  fi
  if [ $status -ne 0 ]; then
    case $status in 124|137) what="stopped after $limit s (hung)";; 134) what="aborted";; *) what="failed with status $status";; esac
    echo "ardour-check: $1 ${what}, see $work/$log:" >&2
    grep -aiE 'free\(\)|corrupt|signal|abort|error' "$log" | tail -5 >&2 || true
    failures=$((failures + 1))
  fi
  return 0
}
"$build/tools/demomidi" demo.mid
if [ $form = lv2 ]; then
  "$build/lv2host" render "$plugin" --midi demo.mid --out ref.wav --rate $rate > vsthost.log 2>/dev/null
else
  LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst-scanner -f "$work/vst/Q7r.so"
  "$build/vsthost" render "$plugin" --midi demo.mid --out ref.wav --rate $rate > vsthost.log 2>&1
fi
grep -E '^(rendered|peak)' vsthost.log

# the demo file merged into one format-0 track without tempo events (the session's tempo map times it)
python3 - demo.mid demo0.mid <<'PY'
import sys, struct
def vlq_read(d, q):
    v = 0
    while True:
        b = d[q]; q += 1; v = (v << 7) | (b & 0x7f)
        if not b & 0x80: return v, q
def vlq(v):
    out = [v & 0x7f]; v >>= 7
    while v: out.append(0x80 | (v & 0x7f)); v >>= 7
    return bytes(reversed(out))
d = open(sys.argv[1], 'rb').read()
fmt, ntr, div = struct.unpack('>HHH', d[8:14])
events = []; endtick = 0; p = 14
for t in range(ntr):
    ln = struct.unpack('>I', d[p+4:p+8])[0]; q = p + 8; end = q + ln; p = end
    tick = 0; rs = 0; seq = 0
    while q < end:
        dt, q = vlq_read(d, q); tick += dt; endtick = max(endtick, tick)
        st = d[q]
        if st == 0xff:
            l, q2 = vlq_read(d, q + 2); q = q2 + l; continue
        if st in (0xf0, 0xf7):
            l, q2 = vlq_read(d, q + 1); q = q2 + l; continue
        if st & 0x80: rs = st; q += 1
        n = 1 if (rs >> 4) in (0xc, 0xd) else 2
        events.append((tick, t, seq, bytes([rs]) + d[q:q+n])); q += n; seq += 1
events.sort()
trk = b''; last = 0
for tick, _, _, msg in events:
    trk += vlq(tick - last) + msg; last = tick
trk += vlq(endtick - last) + b'\xff\x2f\x00'
open(sys.argv[2], 'wb').write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, div) + b'MTrk' + struct.pack('>I', len(trk)) + trk)
print('%s: %d channel events, %d ticks at %d ppqn' % (sys.argv[2], len(events), endtick, div))
PY

# session length = the reference render's length (music + tail)
seconds=$(sed -n 's/^rendered ref.wav: \([0-9.]*\) s.*/\1/p' vsthost.log)
rm -rf "$work/q7r"
run build.log ardour7-lua "$here/ardour-check.lua" build "$work/q7r" q7r $rate "$seconds" $form
grep -E '^(instrument|param|parameter names|output|region|session range|BUILD|Error|WARNING|\[)' build.log || true
{ [ -f "$work/q7r/q7r.ardour" ] && grep -q "^BUILD OK" build.log; } || { echo "ardour-check: the session was not built" >&2; exit 1; }

# Lua cannot import a MIDI file headless: fill the bounced (empty) source with the demo and give the
# session its range
python3 "$here/fill-region.py" "$work/q7r" q7r demo0.mid

# the plug-in's saved state: the VST form's chunk in the session file, the LV2 form's in a state file
# of the session's plugins/ folder (named in the session file)
if [ $form = lv2 ]; then
  # SESSION-FILE SESSION-DIR: the bank chunk (base64) of the state the session file names
  state() {
    python3 - "$1" "$2" <<'PY'
import re, sys
xml = open(sys.argv[1]).read()
proc = re.search(r'<Processor id="(\d+)"[^>]*type="lv2" unique-id="urn:q7r:instrument"', xml)
folder = proc and re.search(r'<lv2 [^>]*state-dir="([^"]*)"', xml[proc.end():])
try:
    ttl = open('%s/plugins/%s/%s/state.ttl' % (sys.argv[2], proc.group(1), folder.group(1))).read()
except (AttributeError, OSError):
    sys.exit(0)
value = re.search(r'#bank>\s*"""(.*?)"""', ttl, re.S) or re.search(r'#bank>\s*"(.*?)"', ttl, re.S)
print(''.join(value.group(1).split()) if value else '')
PY
  }
  chunk() { state "$work/q7r/q7r.ardour" "$work/q7r" | base64 -d | wc -c; }
else
  state() { grep -o '<chunk[^<]*' "$1"; }
  chunk() { grep -o '<chunk program="[0-9]*">[^<]*' "$work/q7r/q7r.ardour" | sed 's/.*">//' | base64 -d | wc -c; }
fi
echo "plug-in chunk in the session: $(chunk) bytes"
run export1.log ardour7-export -b float -o "$work/ardour1.wav" "$work/q7r" q7r
run export2.log ardour7-export -b float -o "$work/ardour2.wav" "$work/q7r" q7r
cp "$work/q7r/q7r.ardour" saved-before.ardour
before=$(state saved-before.ardour "$work/q7r")
run play.log ardour7-lua "$here/ardour-check.lua" play "$work/q7r" q7r $form
grep -E '^(reloaded|SAVED|rolling|preset|  rolling|xruns|PLAY|Error|WARNING|\[)' play.log || true
# every program named above must be found and loaded, or nothing was switched
if grep -E '^preset' play.log | grep -qvE 'loaded\s+true$'; then
  echo "ardour-check: a program was not found or not loaded by its name" >&2
  failures=$((failures + 1))
fi
if [ -n "$before" ] && [ "$before" = "$(state "$work/q7r/q7r.ardour" "$work/q7r")" ]; then
  echo "chunk unchanged after reload and save"
else
  echo "chunk CHANGED after reload and save"
fi
run export3.log ardour7-export -b float -o "$work/ardour3.wav" "$work/q7r" q7r
grep -hiE 'error|warning|fail' export1.log export2.log export3.log || true
# The plug-in's free-running LFO and its output converter's phase at the first note depend on how
# long Ardour ran it before the export started, which Ardour's export tool now and then varies: when
# the three exports are not the same, the saved session is exported three times once more.
if ! "$build/vsthost" compare ardour1.wav ardour2.wav > /dev/null 2>&1 ||
   ! "$build/vsthost" compare ardour1.wav ardour3.wav > /dev/null 2>&1; then
  echo "ardour-check: the exports differ; the saved session is exported three times once more" >&2
  mkdir -p first-exports
  mv ardour1.wav ardour2.wav ardour3.wav first-exports/
  for n in 1 2 3; do
    run export$n-again.log ardour7-export -b float -o "$work/ardour$n.wav" "$work/q7r" q7r
  done
fi
# a difference is reported and counted; the remaining comparisons and figures still run
"$build/vsthost" compare ardour1.wav ardour2.wav || failures=$((failures + 1))
"$build/vsthost" compare ardour1.wav ardour3.wav || failures=$((failures + 1))
python3 - ardour1.wav ardour2.wav ardour3.wav ref.wav <<'PY'
import sys, struct, array, math
for path in sys.argv[1:]:
    try: d = open(path, 'rb').read()
    except OSError: print('%s: missing' % path); continue
    p = 12; s = None
    while p < len(d):
        cid = d[p:p+4]; ln = struct.unpack('<I', d[p+4:p+8])[0]
        if cid == b'fmt ': ch, rate = struct.unpack('<HI', d[p+10:p+16])
        if cid == b'data': s = array.array('f', d[p+8:p+8+(min(ln, len(d) - p - 8) & ~3)]); break
        p += 8 + ln + (ln & 1)
    if not s: print('%s: no audio' % path); continue
    peak = max(abs(x) for x in s); rms = math.sqrt(sum(x * x for x in s) / len(s))
    print('%s: %d frames (%.3f s) at %d Hz, peak %.6f (%.2f dBFS), RMS %.6f (%.2f dBFS)' % (path, len(s) // ch,
          len(s) / ch / rate, rate, peak, 20 * math.log10(peak) if peak else -999, rms, 20 * math.log10(rms) if rms else -999))
PY
if [ $failures -ne 0 ]; then echo "ardour-check: $failures failed step(s)" >&2; exit 1; fi
