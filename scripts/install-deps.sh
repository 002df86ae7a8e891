#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and benchmarks with.
# Safe to run again: packages already present are left alone.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(
  build-essential cmake pkg-config
  libresample1-dev libexpat1-dev libsdl2-dev libcairo2-dev libxcb-util-dev
  libxcb-cursor-dev libxkbcommon-x11-dev libfreetype-dev libfontconfig-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  g++-multilib
  amsynth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

updated=0
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update
  updated=1
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The i386 runtime of libresample installs to the same path as the amd64 one, so the two
# packages conflict. The 32-bit build links the i386 library file from the package itself,
# unpacked into the project (.deps/i386), and finds it at run time through its rpath.
top=$(cd "$(dirname "$0")/.." && pwd)
i386dir="$top/.deps/i386"
if [ ! -e "$i386dir/usr/lib/libresample.so.1" ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
    updated=0
  fi
  [ $updated -eq 1 ] || $SUDO apt-get update
  tmp=$(mktemp -d)
  (cd "$tmp" && apt-get download libresample1:i386)
  mkdir -p "$i386dir"
  dpkg-deb -x "$tmp"/libresample1_*_i386.deb "$i386dir"
  rm -rf "$tmp"
fi
echo "install-deps: done"
