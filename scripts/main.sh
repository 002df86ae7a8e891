#!/usr/bin/env bash
# The main job on a fresh Debian machine: installs what the build needs, builds the plug-in and its
# host, installs the plug-in where Linux hosts look for VST 2.4 plug-ins and renders a demo.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
./scripts/install-plugin.sh
./scripts/render-demo.sh
