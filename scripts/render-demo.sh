#!/usr/bin/env bash
# Writes the demonstration MIDI file with demomidi and renders it through the command-line host
# and the plug-in to out/demo.wav, printing the host's progress and summary (duration, peak, RMS,
# CPU time against real time).
#
# Environment: BUILD_DIR (default build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
out="$top/out"

for f in "$build/vsthost" "$build/tools/demomidi" "$build/Q7r.so"; do
  if [ ! -e "$f" ]; then
    echo "render-demo: $f is missing; build the project first" >&2
    exit 1
  fi
done

mkdir -p "$out"
"$build/tools/demomidi" "$out/demo.mid"
status=0
"$build/vsthost" render "$build/Q7r.so" --midi "$out/demo.mid" --out "$out/demo.wav" --rate 44100 \
  --plugin-log "$out/demo.log" || status=$?
if [ $status -ne 0 ]; then
  echo "render-demo: the render failed (exit $status); the plug-in's output is in $out/demo.log" >&2
  exit 1
fi
echo "render-demo: wrote $out/demo.wav (the plug-in's log is in $out/demo.log)"
