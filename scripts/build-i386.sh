#!/usr/bin/env bash
# Builds the 32-bit (i386) plug-in with its panel, the command-line host and the offscreen panel
# drawer: build-i386/Q7r.so, build-i386/vsthost and build-i386/panelshot, with SSE2 floating point
# (the top CMake file sets the flags for Q7R_I386). This is a cross build: it runs on any x86_64
# machine, also one whose kernel cannot execute 32-bit programs.
#
# The content (wave ROM image, factory banks, panel artwork) is made by the native build's
# generators and embedded as it is. The generators are deterministic across architectures; where this machine can run
# 32-bit code, the script also builds them for i386 and checks that they write the same bytes.
#
# The plug-in finds its own copy of the i386 libresample beside itself ($ORIGIN only), so
# build-i386/Q7r.so and build-i386/libresample.so.1 can be installed anywhere together. The panel's
# libraries are the system's i386 ones (scripts/install-deps.sh test installs them).
#
# Environment: I386_DIR (default build-i386), BUILD_DIR (the native build, default build),
# JOBS (default 2).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${I386_DIR:-$top/build-i386}
native=${BUILD_DIR:-$top/build}
jobs=${JOBS:-2}
lib="$top/.deps/i386/usr/lib/libresample.so.1"
# shellcheck source=i386-exec.sh
. "$top/scripts/i386-exec.sh"

if [ ! -e "$lib" ]; then
  echo "build-i386: $lib is missing; run scripts/install-deps.sh test" >&2
  exit 1
fi

# The native generators and embedder.
cmake --build "$native" -j"$jobs" --target embed wavegen bankgen artgen >/dev/null

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQ7R_I386=ON \
  -DQ7R_HOST_TOOLS_DIR="$native/tools" >/dev/null
# The plug-in has its panel only where the toolkit and the editor were configured (panelshot,
# which draws the panel offscreen, exists only then).
targets=$(cmake --build "$build" --target help)
if ! grep -q panelshot <<<"$targets"; then
  echo "build-i386: the i386 libraries of the panel are missing; run scripts/install-deps.sh test" >&2
  exit 1
fi
cmake --build "$build" -j"$jobs" --target vsthost Q7r panelshot

# Hosts find the plug-in by these names only; nothing else may leak out of it.
symbols=$(nm -D --defined-only "$build/Q7r.so" | awk '{print $NF}' | sort | tr '\n' ' ')
if [ "$symbols" != "VSTPluginMain main main_plugin " ]; then
  echo "build-i386: build-i386/Q7r.so exports '$symbols' instead of the three entry points" >&2
  exit 1
fi

# Self-contained: the only search path is the plug-in's own folder.
if readelf -d "$build/Q7r.so" | grep -E 'R(UN)?PATH' | grep -v -F '[$ORIGIN]' >&2; then
  echo "build-i386: build-i386/Q7r.so searches for libraries outside its own folder" >&2
  exit 1
fi

# The i386-built generators write the same content, where 32-bit code can run here.
i386_exec_mode
if [ "$I386_MODE" = none ]; then
  echo "build-i386: skipped the check that the i386-built generators write the same content: $I386_WHY"
else
  gen="$build/generators"
  cmake -S "$top" -B "$gen" -DCMAKE_BUILD_TYPE=Release -DQ7R_I386=ON >/dev/null
  cmake --build "$gen" -j"$jobs" --target wavegen bankgen >/dev/null
  out=$(mktemp -d)
  $I386_RUN "$gen/tools/wavegen" "$out/waverom.wav" >/dev/null
  $I386_RUN "$gen/tools/bankgen" "$top/tools/bankgen/factory.txt" "$out" >/dev/null
  for f in "$native/resources/waverom.wav" "$native"/resources/sysex_*.syx; do
    if ! cmp -s "$f" "$out/$(basename "$f")"; then
      echo "build-i386: the i386-built generators write a different $(basename "$f")" >&2
      rm -rf "$out"
      exit 1
    fi
  done
  rm -rf "$out"
  echo "build-i386: the i386-built generators write the same content as the native ones ($I386_MODE)"
fi
