#!/usr/bin/env bash
# Builds the 32-bit (i386) plug-in and command-line host: build-i386/Q7r.so and build-i386/vsthost,
# with SSE2 floating point (the top CMake file sets the flags for Q7R_I386). The plug-in finds its
# i386 libresample next to itself ($ORIGIN), so the two files can be copied together.
#
# Environment: I386_DIR (default build-i386), JOBS (default 2).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${I386_DIR:-$top/build-i386}
jobs=${JOBS:-2}
lib="$top/.deps/i386/usr/lib/libresample.so.1"

if [ ! -e "$lib" ]; then
  echo "build-i386: $lib is missing; run scripts/install-deps.sh" >&2
  exit 1
fi

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQ7R_I386=ON '-DCMAKE_BUILD_RPATH=$ORIGIN'

targets=(vsthost)
if cmake --build "$build" --target help | grep -qw Q7r; then
  targets+=(Q7r)
else
  echo "build-i386: the plug-in target Q7r is not defined yet; building the host only"
fi
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

if [ -e "$build/Q7r.so" ]; then
  cp -f "$lib" "$build/libresample.so.1"
  # The plug-in must be a 32-bit object that resolves all its libraries from where it lies.
  if ! readelf -h "$build/Q7r.so" | grep -q "Class:.*ELF32"; then
    echo "build-i386: $build/Q7r.so is not a 32-bit object" >&2
    exit 1
  fi
  if ! readelf -d "$build/Q7r.so" | grep -E "R(UN)?PATH" | grep -q 'ORIGIN'; then
    echo "build-i386: $build/Q7r.so has no \$ORIGIN run path" >&2
    exit 1
  fi
fi
echo "build-i386: built ${targets[*]} in $build"
