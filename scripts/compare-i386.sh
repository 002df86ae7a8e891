#!/usr/bin/env bash
# Renders the same short MIDI file through the native build (build/vsthost + build/Q7r.so) and the
# 32-bit build (build-i386/vsthost + build-i386/Q7r.so) and checks that the two WAV files hold the
# same audio within float rounding: no sample may differ by more than TOLERANCE (default 1e-5).
# Exits non-zero when they differ or a render fails.
#
# The 32-bit render runs natively where the kernel can execute i386 programs, else under qemu-i386
# (Debian's qemu-user) when it is installed; otherwise the script says so in one line and exits 0.
#
# Environment: BUILD_DIR (default build), I386_DIR (default build-i386), TOLERANCE (default 1e-5).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
build32=${I386_DIR:-$top/build-i386}
tolerance=${TOLERANCE:-1e-5}
out="$top/out/compare-i386"
# shellcheck source=i386-exec.sh
. "$top/scripts/i386-exec.sh"

i386_exec_mode
if [ "$I386_MODE" = none ]; then
  echo "compare-i386: skipped the 32-bit comparison render: $I386_WHY"
  exit 0
fi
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

# render_with [RUNNER] HOST PLUGIN OUT.wav: renders and shows the host's summary; the plug-in's own
# output goes to OUT.wav.log and is shown only when the render fails.
render_with() {
  local runner=()
  if [ $# -eq 4 ]; then runner=("$1"); shift; fi
  local host=$1 plugin=$2 wav=$3 status
  rm -f "$wav"
  set +e
  "${runner[@]}" "$host" render "$plugin" "${render[@]}" --out "$wav" --plugin-log "$wav.log" 2>&1 |
    grep -v -E 'rendered [0-9]+%'
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$wav.log" >&2 || true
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
echo "compare-i386: rendering through the i386 build${I386_RUN:+ under $I386_RUN}"
if [ -n "$I386_RUN" ]; then
  render_with "$I386_RUN" "$build32/vsthost" "$build32/Q7r.so" "$out/i386.wav"
else
  render_with "$build32/vsthost" "$build32/Q7r.so" "$out/i386.wav"
fi
"$build/vsthost" compare "$out/x86_64.wav" "$out/i386.wav" --tolerance "$tolerance"
echo "compare-i386: the 32-bit build renders the same audio as the 64-bit build"
