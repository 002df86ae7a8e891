#!/usr/bin/env bash
# The main job on a fresh Debian machine: installs what the build needs, builds the plug-in in both
# forms (VST 2.4 and LV2), the standalone JACK program q7r and the host, installs the plug-in where
# Linux hosts look for VST 2.4 and LV2 plug-ins and q7r in ~/.local/bin, and renders a demo.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh main
# Only what the user needs: the plug-in in both forms, the program, the host and the demo's MIDI writer
# (the test suite and benchmarks are scripts/test.sh's business).
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQ7R_TESTS=OFF -DQ7R_BENCH=OFF
cmake --build build -j"$(nproc)" --target Q7r Q7r_lv2 q7r vsthost demomidi
./scripts/install-plugin.sh
./scripts/render-demo.sh
