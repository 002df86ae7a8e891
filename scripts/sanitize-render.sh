#!/bin/sh
# Renders 20 seconds of a dense MIDI passage through the facade with AddressSanitizer and
# UndefinedBehaviorSanitizer; any report ends the run with a failure.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-asan"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQ7R_SANITIZE=address,undefined -DQ7R_TESTS=ON -DQ7R_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target test_engine
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
log=$(mktemp)
status=0
"$build/tests/test_engine" --gtest_also_run_disabled_tests --gtest_filter='DenseRender.*' >"$log" 2>&1 || status=$?
# the engine's single descriptions are left out of the output
grep -v -e '^dumpSingle@' -e '^ ' -e '^ampMod' -e 'Switching to single' "$log" || true
rm -f "$log"
exit $status
