#!/bin/sh
# muse-check.sh [PLUGIN.so] [WORKDIR]
# The VST form of Q7r in MusE 4, as a user meets it: a project whose Q7r holds an edited ID-5
# "Steel Isle" as the current single (source 1: wave 131, fine +3, decay 25, sustain 0, release 34,
# velocity > level +35) and whose song starts with a program change to the first single, then plays
# eight notes. MusE opens it (`muse -j -J`, on a JACK server of the check's own), plays it, saves it
# with Ctrl+S and quits, three times in a row; after each round every stored single in the saved
# project must be what the first project held. Prints the singles that differ and the fields that
# moved, and exits 1 when any did or a step failed. Screenshots of each step go to WORKDIR/shots/,
# each round's project to WORKDIR/round-N.med, MusE's output (with Q7r's log) to WORKDIR/muse-N.log.
# Each round opens what the round before saved; with MUSE_CHECK_FRESH=1 each opens the first project
# again. MUSE_CHECK_ROUNDS sets the number of rounds (3).
# Without MusE, Xvfb, jackd, openbox or xdotool it says which is missing in one line and exits 0.
set -eu
check=muse-check
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$here/../.." && pwd)/build
plugin=${1:-$build/Q7r.so}
work=${2:-/tmp/muse-check}
rounds=${MUSE_CHECK_ROUNDS:-3}

for tool in muse Xvfb jackd jack_lsp openbox xdotool xwd xwininfo python3; do
  command -v "$tool" > /dev/null 2>&1 || { echo "$check: skipped: $tool is not installed"; exit 0; }
done
[ -f "$plugin" ] || { echo "$check: no plug-in at $plugin (build it first)" >&2; exit 1; }
vsthost=$(dirname "$plugin")/vsthost
[ -x "$vsthost" ] || vsthost=$build/vsthost
[ -x "$vsthost" ] || { echo "$check: no vsthost beside $plugin or in $build (build the target vsthost)" >&2; exit 1; }
vsthost=$(cd "$(dirname "$vsthost")" && pwd)/vsthost

rm -rf "$work" && mkdir -p "$work/vst"
work=$(cd "$work" && pwd)
plugin=$(cd "$(dirname "$plugin")" && pwd)/$(basename "$plugin")
cp "$plugin" "$work/vst/Q7r.so"
cd "$work"
. "$here/session.sh"
export LXVST_PATH="$work/vst"
unset VST_PATH || true

# --- the project: ID-5 edited through the plug-in itself and made current ---
"$here/edited-state.sh" "$vsthost" "$plugin" original.state > original.txt || exit 1
cat original.txt
python3 "$here/muse-project.py" original.state project.med

# MusE's own settings: the plug-in folder, and none of the questions a first start asks
mkdir -p "$XDG_CONFIG_HOME/MusE/MusE"
cat > "$XDG_CONFIG_HOME/MusE/MusE/MusE-seq.cfg" << EOF
<?xml version="1.0"?>
<muse version="3.3">
  <configuration>
    <pluginLinuxVstsPathList>$work/vst</pluginLinuxVstsPathList>
    <pluginVstsPathList></pluginVstsPathList>
    <enableAlsaMidiDriver>0</enableAlsaMidiDriver>
    <midiSendInit>0</midiSendInit>
    <warnInitPending>0</warnInitPending>
    <warnIfBadTiming>0</warnIfBadTiming>
    <didYouKnow>0</didYouKnow>
    <showSplashScreen>0</showSplashScreen>
    <useProjectSaveDialog>0</useProjectSaveDialog>
    <autoSave>0</autoSave>
    <projectBaseFolder>$work</projectBaseFolder>
  </configuration>
</muse>
EOF

# every window MusE shows besides its main one, named in the log; a known question is answered
other_windows() {
  for w in $(xdo search --onlyvisible --name '.' 2> /dev/null || true); do
    [ "$w" = "$main" ] && continue
    echo "$w $(xdo getwindowname "$w" 2> /dev/null || true)"
  done
}

round() {
  n=$1
  before=$(stat -c %Y project.med)
  start "muse-$n" muse -j -J project.med
  muse_pid=$started
  main=$(wait_window '^MusE Project: project' 120) || { fail "round $n: MusE's window did not appear (see $work/muse-$n.log)"; shot "round$n-start"; return 1; }
  # loading ends with MusE's "Start application loop"
  end=$(($(date +%s) + 120))
  until grep -q 'Start application loop' "muse-$n.log" || [ "$(date +%s)" -ge "$end" ]; do sleep 0.5; done
  sleep 2
  shot "round$n-opened"
  other_windows | while read -r w name; do
    echo "$check: round $n: a window besides MusE's: \"$name\" (closed with Escape)"
    xdo windowactivate --sync "$w" key Escape 2> /dev/null || true
  done
  grep -q 'Initialization completed' "muse-$n.log" || fail "round $n: MusE did not load Q7r (see $work/muse-$n.log)"

  # play from the start: the program change at the first tick, then the notes (a little over 4 s)
  xdo windowactivate --sync "$main" key Home 2> /dev/null || true
  sleep 0.5
  xdo windowactivate --sync "$main" key space 2> /dev/null || true
  sleep 3
  shot "round$n-playing"
  sleep 4
  xdo windowactivate --sync "$main" key space 2> /dev/null || true
  sleep 1

  xdo windowactivate --sync "$main" key ctrl+s 2> /dev/null || true
  end=$(($(date +%s) + 30))
  while [ "$(stat -c %Y project.med)" = "$before" ] && [ "$(date +%s)" -lt "$end" ]; do sleep 0.5; done
  # the file's time has whole seconds: a save in the second of the last one is seen by its contents
  sleep 1
  shot "round$n-saved"
  cmp -s project.med "round-$((n - 1)).med" 2> /dev/null && [ "$(stat -c %Y project.med)" = "$before" ] &&
    fail "round $n: Ctrl+S did not save the project"

  # quit through the File menu (Alt+F, Q); a question about unsaved changes is answered No
  xdo windowactivate --sync "$main" key alt+f 2> /dev/null || true
  sleep 1
  xdo key q 2> /dev/null || true
  for i in $(seq 20); do
    kill -0 "$muse_pid" 2> /dev/null || break
    w=$(other_windows | head -n 1 | cut -d' ' -f1)
    if [ -n "$w" ]; then
      shot "round$n-question"
      xdo windowactivate --sync "$w" key alt+n 2> /dev/null || true
    fi
    sleep 1
  done
  wait_gone "$muse_pid" 60 || { fail "round $n: MusE did not quit within a minute"; shot "round$n-quit"; kill "$muse_pid" 2> /dev/null || true; }
  cp project.med "round-$n.med"

  echo "round $n: Q7r's log: $(grep -c '^replaceSingles.*Switching to single' "muse-$n.log" || true) states restored," \
    "$(grep -c '^setSingle.*Switching to single' "muse-$n.log" || true) program changes"
  python3 "$here/singles.py" show "round-$n.med" 28 | sed "s/^/round $n: /"
  if python3 "$here/singles.py" compare original.state "round-$n.med" > "compare-$n.txt"; then
    echo "round $n: every stored single is as it was saved"
  else
    sed "s/^/round $n: /" "compare-$n.txt"
    fail "round $n: stored singles changed (see $work/compare-$n.txt)"
  fi
  if [ -z "$fresh" ] && [ "$n" -gt 1 ]; then
    python3 "$here/singles.py" compare "round-$((n - 1)).med" "round-$n.med" > "rounds-$n.txt" || true
    sed "s/^/round $n against round $((n - 1)): /" "rounds-$n.txt"
  fi
}

cp project.med round-0.med
fresh=${MUSE_CHECK_FRESH:-}
for n in $(seq "$rounds"); do
  [ -z "$fresh" ] || cp round-0.med project.med
  round "$n" || true
done
if [ "$failures" -gt 0 ]; then
  echo "$check: $failures failed steps; screenshots in $work/shots" >&2
  exit 1
fi
echo "$check: OK ($rounds rounds, every stored single kept)"
