#!/bin/sh
# Renders 20 seconds of a dense MIDI passage through the facade with AddressSanitizer and
# UndefinedBehaviorSanitizer, then opens and closes the plug-in's editor ten times in a host
# window under its own Xvfb (skipped without Xvfb and xdotool); any report or leak ends the run
# with a failure. Last, the JACK program q7r runs its tests under the same sanitizers.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-asan"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQ7R_SANITIZE=address,undefined -DQ7R_TESTS=ON -DQ7R_BENCH=OFF >/dev/null
# The build runs its own sanitized generators (the panel's artwork among them, which keeps a
# few bytes of Fontconfig's configuration to the end): leaks are looked for in the tests only.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" -j2 --target test_engine Q7r test_editor_xvfb
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
log="$build/sanitize-render.log"
status=0
"$build/tests/test_engine" --gtest_also_run_disabled_tests --gtest_filter='DenseRender.*' >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  # The sanitizer's report and the end of the run; the engine's single descriptions are left out.
  grep -v -e '^dumpSingle@' -e '^ ' -e '^ampMod' -e 'Switching to single' "$log" | tail -n 200 >&2
  echo "sanitize-render: FAILED (exit $status); the whole output is in $log" >&2
  exit "$status"
fi
grep -E '^\[( +OK|  PASSED|==========)' "$log" || true
echo "sanitize-render: passed (the output is in $log)"

# The editor: ten openings and closings through the plug-in's dispatcher.
log="$build/editor-cycles.log"
status=0
"$build/tests/test_editor_xvfb" "$build/Q7r.so" "$build" --cycles 10 >"$log" 2>&1 || status=$?
if [ "$status" -eq 77 ]; then
  echo "sanitize-render: editor cycles skipped: $(grep -m1 skipped "$log")"
elif [ "$status" -ne 0 ]; then
  grep -v -e '@[0-9]*: ' "$log" | tail -n 200 >&2
  echo "sanitize-render: editor cycles FAILED (exit $status); the whole output is in $log" >&2
  exit "$status"
else
  echo "sanitize-render: the editor opened and closed 10 times without a report or leak (the output is in $log)"
fi

# The JACK program q7r and its tests (a jackd of their own; skipped without jackd): any report or
# leak in the program or the tests fails the run.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" -j2 --target q7r test_standalone
log="$build/standalone.log"
status=0
"$build/tests/test_standalone" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  grep -v -e '^dumpSingle@' -e '^ ' -e '^ampMod' -e 'Switching to single' "$log" | tail -n 200 >&2
  echo "sanitize-render: q7r FAILED (exit $status); the whole output is in $log" >&2
  exit "$status"
fi
echo "sanitize-render: q7r and its tests ran without a report or leak (the output is in $log)"
