#!/usr/bin/env bash
# Renders the same short MIDI file through the native build (build/vsthost + build/Q7r.so) and the
# 32-bit build (build-i386/vsthost + build-i386/Q7r.so) and checks that the two WAV files hold the
# same audio within float rounding: no sample may differ by more than TOLERANCE (default 1e-5).
# Exits non-zero when they differ or a render fails.
#
# Environment: BUILD_DIR (default build), I386_DIR (default build-i386), TOLERANCE (default 1e-5).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
build32=${I386_DIR:-$top/build-i386}
tolerance=${TOLERANCE:-1e-5}
out="$top/out/compare-i386"
mkdir -p "$out"

for f in "$build/vsthost" "$build/tools/demomidi"; do
  if [ ! -x "$f" ]; then
    echo "compare-i386: $f is missing; build the native tree first" >&2
    exit 1
  fi
done

# The demonstration file: program changes, chords, melody, pitch bend, modulation wheel, tempo change.
"$build/tools/demomidi" "$out/compare.mid" >/dev/null
render=(--midi "$out/compare.mid" --rate 44100 --block 512 --tail 0.5)

# render_with HOST PLUGIN OUT.wav: renders and shows the host's summary; the plug-in's own output
# goes to OUT.wav.log. Stops the script when the render fails.
render_with() {
  local host=$1 plugin=$2 wav=$3 status
  rm -f "$wav"
  set +e
  "$host" render "$plugin" "${render[@]}" --out "$wav" --plugin-log "$wav.log" 2>&1 | grep -v -E 'rendered [0-9]+%'
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then
    echo "compare-i386: the render through $host failed (exit $status); plug-in output in $wav.log" >&2
    exit 1
  fi
}

for f in "$build/Q7r.so" "$build32/Q7r.so" "$build32/vsthost"; do
  if [ ! -e "$f" ]; then
    echo "compare-i386: $f is missing; build the native tree, then run scripts/build-i386.sh" >&2
    exit 1
  fi
done
echo "compare-i386: rendering through the x86_64 build"
render_with "$build/vsthost" "$build/Q7r.so" "$out/x86_64.wav"
echo "compare-i386: rendering through the i386 build"
render_with "$build32/vsthost" "$build32/Q7r.so" "$out/i386.wav"
"$build/vsthost" compare "$out/x86_64.wav" "$out/i386.wav" --tolerance "$tolerance"
echo "compare-i386: the 32-bit build renders the same audio as the 64-bit build"
