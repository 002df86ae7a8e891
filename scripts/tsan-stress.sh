#!/bin/sh
# Builds the plug-in and its tests with ThreadSanitizer in build-tsan/ and runs the threading
# stress test: audio, automation/program switching and chunk save/restore on three threads;
# then the same time of automation and audio on two threads while the editor is open and idled
# in a host window under its own Xvfb (skipped without Xvfb and xdotool).
# Usage: scripts/tsan-stress.sh [SECONDS]   (default 20)
set -eu

seconds="${1:-20}"
case "$seconds" in
  ''|*[!0-9.]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-tsan"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQ7R_SANITIZE=thread -DQ7R_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target Q7r test_plugin test_editor_xvfb

# A report makes the run fail; second_deadlock_stack helps when a lock order is reported.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
export Q7R_STRESS_SECONDS="$seconds"
# The plug-in logs every program change; its output is kept in a file and shown only on failure.
log="$build/tsan-stress.log"
status=0
"$build/tests/test_plugin" --gtest_filter='VstStress.*' >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  # The sanitizer's report, then the end of the run.
  sed -n '/^WARNING: ThreadSanitizer/,/^=================$/p' "$log" | head -n 200 >&2
  tail -n 60 "$log" >&2
  echo "tsan-stress: FAILED (exit $status); the whole output is in $log" >&2
  exit "$status"
fi
# The test's own summary lines.
grep -E '^\[( +OK|  PASSED|==========)|stress:' "$log" || true
echo "tsan-stress: passed (the output is in $log)"

# Automation and audio while the editor is open.
log="$build/tsan-editor.log"
status=0
"$build/tests/test_editor_xvfb" "$build/Q7r.so" "$build" --automation "$seconds" >"$log" 2>&1 || status=$?
if [ "$status" -eq 77 ]; then
  echo "tsan-stress: editor part skipped: $(grep -m1 skipped "$log")"
elif [ "$status" -ne 0 ]; then
  sed -n '/^WARNING: ThreadSanitizer/,/^=================$/p' "$log" | head -n 200 >&2
  grep -v -e '@[0-9]*: ' "$log" | tail -n 40 >&2
  echo "tsan-stress: editor part FAILED (exit $status); the whole output is in $log" >&2
  exit "$status"
else
  grep -E '^automation:' "$log" || true
  echo "tsan-stress: editor part passed (the output is in $log)"
fi
