#!/usr/bin/env bash
# Installs the Debian packages a job needs, and nothing when they are all there: no network, no
# root and no package manager are needed then.
#
#   scripts/install-deps.sh main    build the plug-in and its host, render the demo (scripts/main.sh)
#   scripts/install-deps.sh test    everything the test suite uses (scripts/test.sh); the default
#
# What is installed is checked with dpkg-query; apt-get runs only for what is missing and waits up
# to 10 minutes for another package manager to release its lock. The test job also unpacks the
# i386 libresample into .deps/i386 (Debian cannot install it beside the amd64 one; the package file
# is downloaded once and kept in ~/.cache/q7r or taken from apt's cache), and, where the
# kernel cannot run 32-bit programs, tries to add qemu-user so the 32-bit render can still run;
# that one is optional and a failure to get it is only noted.
#
# Environment: Q7R_APT_LOCK_TIMEOUT (seconds, default 600).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
job=${1:-test}

main_packages=(
  build-essential cmake pkg-config
  libresample1-dev libexpat1-dev libsdl2-dev libcairo2-dev libxcb-util-dev
  libxcb-cursor-dev libxkbcommon-x11-dev libfreetype-dev libfontconfig-dev libpng-dev
  fonts-liberation2
)
test_packages=(
  "${main_packages[@]}"
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  g++-multilib
  amsynth
  xvfb xdotool x11-apps
  ardour openbox
)
case "$job" in
  main) packages=("${main_packages[@]}") ;;
  test) packages=("${test_packages[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [main|test]" >&2; exit 2 ;;
esac

SUDO=()
if [ "$(id -u)" -ne 0 ]; then SUDO=(sudo); fi
lock_timeout=${Q7R_APT_LOCK_TIMEOUT:-600}
apt_get() {
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get -o DPkg::Lock::Timeout="$lock_timeout" "$@"
}

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done

updated=0
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  apt_get update
  updated=1
  apt_get install -y --no-install-recommends "${missing[@]}"
fi

if [ "$job" = test ]; then
  # The i386 runtime of libresample installs to the same path as the amd64 one, so the two
  # packages conflict. The 32-bit build links the i386 library file from the package itself,
  # unpacked into the project (.deps/i386); the plug-in carries a copy beside itself.
  # The package file is kept in the user's cache, so that later clones need no network for it.
  i386dir="$top/.deps/i386"
  if [ ! -e "$i386dir/usr/lib/libresample.so.1" ]; then
    cache="${XDG_CACHE_HOME:-$HOME/.cache}/q7r"
    deb=$(ls "$cache"/libresample1_*_i386.deb /var/cache/apt/archives/libresample1_*_i386.deb 2>/dev/null | head -n 1 || true)
    if [ -z "$deb" ]; then
      echo "install-deps: fetching libresample1:i386 into $cache"
      if ! dpkg --print-foreign-architectures | grep -qx i386; then
        "${SUDO[@]}" dpkg --add-architecture i386
        updated=0
      fi
      [ $updated -eq 1 ] || apt_get update
      updated=1
      mkdir -p "$cache"
      (cd "$cache" && apt-get download libresample1:i386)
      deb=$(ls "$cache"/libresample1_*_i386.deb | head -n 1)
    fi
    echo "install-deps: unpacking $(basename "$deb") into .deps/i386"
    mkdir -p "$i386dir"
    dpkg-deb -x "$deb" "$i386dir"
  fi

  # The 32-bit comparison render needs a way to run i386 code.
  # shellcheck source=i386-exec.sh
  . "$top/scripts/i386-exec.sh"
  i386_exec_mode
  if [ "$I386_MODE" = none ] && ! installed qemu-user; then
    if { [ $updated -eq 1 ] || apt_get update >/dev/null 2>&1; } &&
      apt_get install -y --no-install-recommends qemu-user >/dev/null 2>&1; then
      echo "install-deps: installed qemu-user: this kernel cannot run 32-bit programs"
    else
      echo "install-deps: note: could not install qemu-user (optional); the 32-bit comparison render will be skipped"
    fi
  fi
fi
echo "install-deps: $job job ready"
