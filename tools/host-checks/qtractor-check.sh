#!/bin/sh
# qtractor-check.sh [BUNDLE.lv2] [WORKDIR]
# The LV2 form of Q7r in Qtractor 0.9, as a user meets it: a session with one MIDI track playing Q7r
# (its state: the factory memory with ID-5 edited and current) and a clip that changes program every
# two bars through six singles (IA-1, IA-6, IB-5, ID-5, iB-1, iD-8) and plays notes in each. Qtractor
# (on an ALSA sequencer stand-in, fakeseq.c, where /dev/snd/seq is missing) opens it four times; each
# time it exports the session offline to a 32-bit float WAV file (Track > Export Tracks > Audio),
# saves the session and quits: twice with Q7r's panel closed, twice with it open (the plug-in's
# Edit entry). Then: every stored single in each saved session must be as in the first one, and the
# RMS level of each export within 10 % of lv2host's render of the same song and state, single by
# single (two bars each); the exports are compared sample for sample with each other and with
# lv2host's render, and where the two with the panel closed are equal, the two with it open must be
# too. Exits 1 when any of this fails. Screenshots of each step go to
# WORKDIR/shots/, Qtractor's output (with Q7r's log) to WORKDIR/qtractor-RUN.log. Without Qtractor,
# Xvfb, jackd, openbox, xdotool or a C compiler it says which is missing in one line and exits 0.
# QTRACTOR_CHECK_RUNS names the runs to make (default "closed-1 closed-2 open-1 open-2").
set -eu
check=qtractor-check
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$here/../.." && pwd)/build
bundle=${1:-$build/Q7r.lv2}
work=${2:-/tmp/qtractor-check}

for tool in qtractor Xvfb jackd jack_lsp openbox xdotool xwd xwininfo python3 cc; do
  command -v "$tool" > /dev/null 2>&1 || { echo "$check: skipped: $tool is not installed"; exit 0; }
done
[ -f "$bundle/Q7r.ttl" ] || { echo "$check: no LV2 bundle at $bundle (build the target Q7r_lv2)" >&2; exit 1; }
bundle=$(cd "$bundle" && pwd)
tools=$(dirname "$bundle")
for f in vsthost lv2host Q7r.so; do
  [ -e "$tools/$f" ] || { echo "$check: $f is missing beside $bundle (build the targets Q7r, vsthost and lv2host)" >&2; exit 1; }
done

rm -rf "$work" && mkdir -p "$work/lv2" "$work/session"
work=$(cd "$work" && pwd)
cp -r "$bundle" "$work/lv2/Q7r.lv2"
cd "$work"
cc -shared -fPIC -O1 -o fakeseq.so "$here/fakeseq.c" -ldl
. "$here/session.sh"
export LV2_PATH="$work/lv2"

# --- the session, and lilv's form of the same state for the reference render ---
"$here/edited-state.sh" "$tools/vsthost" "$tools/Q7r.so" original.state > original.txt || exit 1
cat original.txt
python3 "$here/song.py" session/song.mid 0 5 12 28 40 63
seconds=26 # six programs of two bars at 120 beats a minute, and two seconds of release
segment=4  # one program
python3 "$here/qtractor-session.py" original.state "$work/lv2/Q7r.lv2" session/song.mid $seconds session/check.qtr lilv-state
cp session/check.qtr original.qtr
"$tools/lv2host" render "$work/lv2/Q7r.lv2" --midi session/song.mid --out reference.wav --rate 48000 --block 1024 \
  --tail 2 --state-in lilv-state > lv2host.log 2>&1 || { cat lv2host.log >&2; echo "$check: lv2host could not render the reference" >&2; exit 1; }

# Qtractor's settings: no auto-save, the plug-ins' output in its log file rather than its window
mkdir -p "$XDG_CONFIG_HOME/rncbc.org"
cat > "$XDG_CONFIG_HOME/rncbc.org/Qtractor.conf" << EOF
[AutoSave]
Enabled=false

[Default]
SessionDir=$work/session
PluginType=5

[Options]
Display\\StdoutCapture=false
Display\\ConfirmRemove=false
Audio\\MasterAutoConnect=true
EOF

# Points on the screen, for Qtractor 0.9.31's layout with its window at 1600 x 960 in the top left
# corner: the Track menu, its Export Tracks entry and that entry's Audio..., the plug-in's name in
# the track's row (its context menu has Edit at the given offset); and points in the export dialog,
# from the dialog's top left corner: sample format, the Master output, OK.
track_menu="98 8"; export_entry="147 349"; export_audio="409 349"
plugin_row="181 180"; edit_entry_dx=39; edit_entry_dy=284
format_at="174 72"; master_at="263 126"; ok_at="295 326"

click() { xdo mousemove "$1" "$2" click 1; sleep "${3:-0.5}"; }
main_window() { xdo search --onlyvisible --name "check" 2> /dev/null | head -n 1; }

# right-click the plug-in, then Edit: shows or hides its panel
toggle_panel() {
  set -- $plugin_row
  xdo mousemove "$1" "$2" click 3
  sleep 1
  click $(($1 + edit_entry_dx)) $(($2 + edit_entry_dy)) 2
}

export_audio() {
  out=$1
  before=$(ls session/*.wav 2> /dev/null || true)
  set -- $track_menu; click "$1" "$2" 1
  set -- $export_entry; xdo mousemove "$1" "$2"; sleep 0.5
  set -- $export_audio; xdo mousemove $(($1 - 100)) "$2"; sleep 0.3; click "$1" "$2" 2
  dialog=$(wait_window '^Export Audio' 20) || { fail "$run: the export dialog did not open"; shot "$run-no-export-dialog"; return 1; }
  eval "$(xdo getwindowgeometry --shell "$dialog")"
  # the sample format: the first "F..." of the list, Float 32-Bit
  set -- $format_at; click $((X + $1)) $((Y + $2)) 1
  xdo key Home F Return; sleep 0.5
  set -- $master_at; click $((X + $1)) $((Y + $2))
  shot "$run-export-dialog"
  set -- $ok_at; click $((X + $1)) $((Y + $2)) 1
  # the new file in the session folder, complete when its size holds for two seconds
  end=$(($(date +%s) + 300)) new= size=-1
  while [ "$(date +%s)" -lt "$end" ]; do
    new=$(for f in session/*.wav; do [ -e "$f" ] && ! echo "$before" | grep -qx "$f" && echo "$f"; done | head -n 1)
    if [ -n "$new" ]; then
      now=$(stat -c %s "$new")
      [ "$now" = "$size" ] && [ "$now" -gt 44 ] && ! xdo search --onlyvisible --name '^Export Audio' > /dev/null 2>&1 && break
      size=$now
    fi
    sleep 2
  done
  [ -n "$new" ] || { fail "$run: no exported file appeared in $work/session"; return 1; }
  mv "$new" "$out"
  echo "$run: exported $out ($(stat -c %s "$out") bytes)"
}

one_run() {
  run=$1 panel=$2
  cp original.qtr session/check.qtr
  start "qtractor-$run" env LD_PRELOAD="$work/fakeseq.so" qtractor session/check.qtr
  qt_pid=$started
  end=$(($(date +%s) + 120)) main=
  while [ -z "$main" ] && [ "$(date +%s)" -lt "$end" ]; do main=$(main_window || true); sleep 0.5; done
  [ -n "$main" ] || { fail "$run: Qtractor's window did not appear (see $work/qtractor-$run.log)"; shot "$run-start"; return 1; }
  sleep 3
  xdo windowsize --sync "$main" 1600 960 windowmove --sync "$main" 0 0 2> /dev/null || true
  sleep 1
  shot "$run-opened"
  grep -q 'Initializing\|instrument\|Switching to single\|dumpSingle' "qtractor-$run.log" ||
    echo "$run: (Q7r wrote nothing to Qtractor's output yet)"
  if [ "$panel" = open ]; then
    toggle_panel
    wait_window "^Vels' Q7r" 20 > /dev/null || { fail "$run: Q7r's panel did not open"; shot "$run-no-panel"; }
    sleep 2
    shot "$run-panel"
  fi
  export_audio "export-$run.wav" || true
  shot "$run-exported"
  before=$(stat -c %Y session/check.qtr)
  xdo windowactivate --sync "$main" key ctrl+s 2> /dev/null || true
  end=$(($(date +%s) + 30))
  while [ "$(stat -c %Y session/check.qtr)" = "$before" ] && [ "$(date +%s)" -lt "$end" ]; do sleep 0.5; done
  sleep 1
  shot "$run-saved"
  cmp -s session/check.qtr original.qtr && fail "$run: Ctrl+S did not save the session"
  cp session/check.qtr "saved-$run.qtr"
  # quit: File, Exit (Alt+F, X)
  xdo windowactivate --sync "$main" key alt+f 2> /dev/null || true
  sleep 1
  xdo key x 2> /dev/null || true
  for i in $(seq 20); do
    kill -0 "$qt_pid" 2> /dev/null || break
    # a question on the way out (unsaved changes) is answered with its default button
    for w in $(xdo search --onlyvisible --class qtractor 2> /dev/null || true); do
      [ "$w" = "$main" ] && continue
      case "$(xdo getwindowname "$w" 2> /dev/null)" in
        "Vels' Q7r"*) ;;
        *) shot "$run-question"; xdo windowactivate --sync "$w" key Return 2> /dev/null || true ;;
      esac
    done
    sleep 1
  done
  wait_gone "$qt_pid" 60 || { fail "$run: Qtractor did not quit within a minute"; shot "$run-quit"; kill "$qt_pid" 2> /dev/null || true; }

  if python3 "$here/singles.py" compare original.state "saved-$run.qtr" > "singles-$run.txt"; then
    echo "$run: every stored single is as it was saved"
  else
    sed "s/^/$run: /" "singles-$run.txt"
    fail "$run: stored singles changed (see $work/singles-$run.txt)"
  fi
}

runs=${QTRACTOR_CHECK_RUNS:-closed-1 closed-2 open-1 open-2}
for run in $runs; do
  one_run "$run" "${run%-*}" || true
done

# Sample for sample: reported; the exports with the panel open must be equal where those with it
# closed are
exact() {  # A B what
  [ -f "$1" ] && [ -f "$2" ] || { echo "$3: an export is missing"; return 2; }
  if "$tools/vsthost" compare "$1" "$2" --tolerance 0 > compare.out 2>&1; then
    echo "$3: equal ($(cat compare.out))"
  else
    echo "$3: $(cat compare.out)"
    return 1
  fi
}
exact reference.wav export-closed-1.wav "lv2host's render against the first export with the panel closed" || true
closed=0 open=0
exact export-closed-1.wav export-closed-2.wav "the two exports with the panel closed" || closed=$?
exact export-open-1.wav export-open-2.wav "the two exports with the panel open" || open=$?
[ $closed -eq 0 ] && [ $open -ne 0 ] && fail "the exports with the panel closed are equal, those with it open are not"
# The level of each single against lv2host's render: within 10 %
for run in $runs; do
  [ -f "export-$run.wav" ] || { fail "$run: no export"; continue; }
  if python3 "$here/levels.py" reference.wav "export-$run.wav" $segment 0.9 1.1 > "levels-$run.txt"; then
    echo "$run against lv2host's render, RMS per single: $(tail -n 1 "levels-$run.txt")"
  else
    sed "s/^/$run against lv2host's render: /" "levels-$run.txt"
    fail "$run: the level of a single differs from lv2host's render by more than 10 % (see $work/levels-$run.txt)"
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "$check: $failures failed steps; screenshots in $work/shots" >&2
  exit 1
fi
echo "$check: OK (stored singles kept, the level of every single within 10 % of lv2host's render)"
