#!/usr/bin/env bash
# Renders the demo (scripts/render-demo.sh) and draws it as the README's picture,
# docs/images/demo-render.png: the waveform above a spectrogram.
#
# Environment: BUILD_DIR (default build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}

cmake --build "$build" -j2 --target Q7r vsthost demomidi wavplot >/dev/null
"$top/scripts/render-demo.sh" >/dev/null
mkdir -p "$top/docs/images"
"$build/tools/wavplot" "$top/out/demo.wav" "$top/docs/images/demo-render.png" \
  "Q7r playing the demo: waveform (left channel up, right down) and spectrogram, 30 Hz to 16 kHz"
echo "make-readme-picture: wrote docs/images/demo-render.png"
