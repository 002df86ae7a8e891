#!/usr/bin/env bash
# Builds the 32-bit (i386) plug-in and command-line host: build-i386/Q7r.so and build-i386/vsthost,
# with SSE2 floating point (the top CMake file sets the flags for Q7R_I386). The plug-in finds its
# i386 libresample next to itself ($ORIGIN), so the two files can be copied together.
#
# The generated content (wave ROM image, factory banks) must come out byte for byte as in the
# native build; the script checks that when a native build exists.
#
# Environment: I386_DIR (default build-i386), BUILD_DIR (the native build, default build),
# JOBS (default 2).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${I386_DIR:-$top/build-i386}
native=${BUILD_DIR:-$top/build}
jobs=${JOBS:-2}
lib="$top/.deps/i386/usr/lib/libresample.so.1"

if [ ! -e "$lib" ]; then
  echo "build-i386: $lib is missing; run scripts/install-deps.sh" >&2
  exit 1
fi

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQ7R_I386=ON '-DCMAKE_BUILD_RPATH=$ORIGIN'

cmake --build "$build" -j"$jobs" --target vsthost Q7r

# Hosts find the plug-in by these names only; nothing else may leak out of it.
symbols=$(nm -D --defined-only "$build/Q7r.so" | awk '{print $NF}' | sort | tr '\n' ' ')
if [ "$symbols" != "VSTPluginMain main main_plugin " ]; then
  echo "build-i386: build-i386/Q7r.so exports '$symbols' instead of the three entry points" >&2
  exit 1
fi

# The generators are deterministic across architectures: both builds embed the same content.
if [ -e "$native/resources/waverom.wav" ]; then
  for f in "$native/resources/waverom.wav" "$native"/resources/sysex_*.syx; do
    if ! cmp -s "$f" "$build/resources/$(basename "$f")"; then
      echo "build-i386: $(basename "$f") differs from the native build's" >&2
      exit 1
    fi
  done
  echo "build-i386: generated content identical to the native build's"
fi
