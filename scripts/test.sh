#!/usr/bin/env bash
# The whole test suite on a fresh Debian machine: set-up, the native build and its unit tests,
# the 32-bit build compared with the native one, short runs of the fuzz targets, and the
# sanitizer builds (a dense render under ASan/UBSan, a threading stress test under TSan).
set -euo pipefail
cd "$(dirname "$0")/.."

step() { printf '\n=== %s ===\n' "$*"; }

step "dependencies"
./scripts/install-deps.sh

step "native build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"

step "unit tests"
ctest --test-dir build --output-on-failure -j"$(nproc)"

step "32-bit build"
./scripts/build-i386.sh
./scripts/compare-i386.sh

step "fuzz targets (smoke run)"
./scripts/fuzz.sh 5

step "20 s of dense MIDI under AddressSanitizer and UndefinedBehaviorSanitizer"
./scripts/sanitize-render.sh

step "20 s of concurrent host calls under ThreadSanitizer"
./scripts/tsan-stress.sh 20

echo
echo "all tests passed"
