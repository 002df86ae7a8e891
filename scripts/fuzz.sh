#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/fuzz_*.cpp) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs each target for SECONDS seconds.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      default: 5 seconds, every target
#
#   scripts/fuzz.sh 5      smoke run (part of the test command)
#   scripts/fuzz.sh 600    the long run
#
# Seeds come from fuzz/corpus/<target>/ (read only); the growing corpus and any crash
# artifacts are kept in build-fuzz/fuzz-work/. Exits non-zero when a target crashes,
# leaks, hangs or cannot be built. Environment: Q7R_FUZZ_BUILD_DIR (default build-fuzz),
# Q7R_JOBS (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."

duration=${1:-5}
shift || true
if ! [[ "$duration" =~ ^[0-9]+$ ]] || [ "$duration" -lt 1 ]; then
	echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2
	exit 2
fi

build=${Q7R_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${Q7R_JOBS:-2}

if [ "$#" -gt 0 ]; then
	targets=("$@")
else
	targets=()
	for src in fuzz/fuzz_*.cpp; do
		[ -e "$src" ] && targets+=("$(basename "$src" .cpp)")
	done
fi
if [ "${#targets[@]}" -eq 0 ]; then
	echo "fuzz.sh: no fuzz targets found in fuzz/" >&2
	exit 1
fi

mkdir -p "$build"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DQ7R_FUZZ=ON -DQ7R_TESTS=OFF -DQ7R_BENCH=OFF >"$build/configure.log" 2>&1 \
	|| { cat "$build/configure.log" >&2; echo "fuzz.sh: configure failed" >&2; exit 1; }

cmake --build "$build" -j"$jobs" --target "${targets[@]}"

work="$build/fuzz-work"
mkdir -p "$work"
failed=0
summary=()
for t in "${targets[@]}"; do
	corpus="$work/corpus-$t"
	artifacts="$work/artifacts-$t"
	mkdir -p "$corpus" "$artifacts"
	seeds=()
	[ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
	log="$work/$t.log"

	echo "== $t: ${duration} s"
	status=0
	"$build/fuzz/$t" -max_total_time="$duration" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
		-artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=$?

	execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
	execs=${execs:-?}
	if [ "$status" -ne 0 ]; then
		failed=1
		summary+=("$t: FAILED (exit $status) after $execs executions, see $log and $artifacts/")
		tail -n 40 "$log" >&2
	else
		summary+=("$t: ok, $execs executions in ${duration} s")
	fi
done

echo "== fuzz summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
