#!/usr/bin/env bash
# The whole test suite on a fresh Debian machine: set-up, the native build and its unit tests,
# Q7r in Ardour's GUI (where Ardour is installed), the 32-bit build and its panel compared with the native ones,
# short runs of the fuzz targets, and the sanitizer builds (a dense render under ASan/UBSan, a
# threading stress test under TSan).
# Test steps keep the plug-in's log in files and show it only when they fail.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { printf '\n=== %s ===\n' "$*"; }

step "dependencies"
./scripts/install-deps.sh test

step "native build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQ7R_TESTS=ON -DQ7R_BENCH=ON
cmake --build build -j"$(nproc)"

step "unit tests"
ctest --test-dir build --output-on-failure -j"$(nproc)"

step "Ardour 7's GUI under Xvfb: the editor from the mixer strip, a knob, Ardour's mute, save and reopen"
./tools/ardour-check/ardour-gui-check.sh build/Q7r.so build/ardour-gui-check

step "Ardour 7 headless: the LV2 and the VST form play, export, save and restore their state"
./tools/ardour-check/ardour-check.sh --lv2 build/Q7r.lv2 build/ardour-check-lv2
./tools/ardour-check/ardour-check.sh build/Q7r.so build/ardour-check-vst
# the two forms' exports of the same session are the same audio (where Ardour ran)
if [ -f build/ardour-check-lv2/ardour1.wav ] && [ -f build/ardour-check-vst/ardour1.wav ]; then
  build/vsthost compare build/ardour-check-lv2/ardour1.wav build/ardour-check-vst/ardour1.wav --tolerance 0
fi

step "32-bit build (cross-built; needs no 32-bit kernel support)"
./scripts/build-i386.sh
./tests/scripts/i386_plugin_test.sh

step "32-bit comparison render (runs 32-bit code: natively, under qemu-i386, or skipped)"
./scripts/compare-i386.sh

step "32-bit panel (runs 32-bit code: natively, under qemu-i386, or skipped)"
./tests/scripts/i386_panel_test.sh

step "fuzz targets (smoke run)"
./scripts/fuzz.sh 5

step "20 s of dense MIDI under AddressSanitizer and UndefinedBehaviorSanitizer"
./scripts/sanitize-render.sh

step "20 s of concurrent host calls under ThreadSanitizer"
./scripts/tsan-stress.sh 20

echo
echo "all tests passed"
