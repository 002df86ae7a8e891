#!/usr/bin/env bash
# The main job on a fresh Debian machine: installs what the build needs, builds the plug-in and its
# host, installs the plug-in where Linux hosts look for VST 2.4 plug-ins (and its LV2 form where they
# look for LV2 plug-ins) and renders a demo.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh main
# Only what the user needs: the plug-in in both forms, the host and the demo's MIDI writer (the test suite and
# benchmarks are scripts/test.sh's business).
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQ7R_TESTS=OFF -DQ7R_BENCH=OFF
cmake --build build -j"$(nproc)" --target Q7r Q7r_lv2 vsthost demomidi
./scripts/install-plugin.sh
./scripts/render-demo.sh
