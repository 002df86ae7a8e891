#!/usr/bin/env bash
# Installs the Debian packages a job needs, and nothing when they are all there: no network, no
# root and no package manager are needed then.
#
#   scripts/install-deps.sh main    build the plug-in and its host, render the demo (scripts/main.sh)
#   scripts/install-deps.sh test    everything the test suite uses (scripts/test.sh); the default
#
# What is installed is checked with dpkg-query; apt-get runs only for what is missing and waits up
# to 10 minutes for another package manager to release its lock; when it cannot run (no root, no
# network), one line says what was missing and the script fails.
#
# The test job also builds the 32-bit plug-in with its panel, so it adds Debian's i386 architecture
# and installs the i386 development packages of the panel's libraries beside the amd64 ones. One
# i386 package comes as a package file unpacked into .deps/i386 instead (downloaded once and kept in
# ~/.cache/q7r, or taken from apt's cache): libresample1, which Debian cannot install beside the
# amd64 one. Where the kernel cannot run 32-bit programs, the test job tries to add
# qemu-user so the 32-bit steps can still run; that one is optional and a failure to get it is only
# noted. main.sh's job stays 64-bit only.
#
# Environment: Q7R_APT_LOCK_TIMEOUT (seconds, default 600).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
job=${1:-test}

main_packages=(
  build-essential cmake pkg-config
  libresample1-dev libexpat1-dev libcairo2-dev libxcb-util-dev
  libxcb-cursor-dev libxkbcommon-x11-dev libfreetype-dev libfontconfig-dev libpng-dev
  fonts-liberation2
  lv2-dev libjack-jackd2-dev
)
test_packages=(
  "${main_packages[@]}"
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  g++-multilib
  amsynth
  xvfb xdotool x11-apps
  ardour openbox
  liblilv-dev lilv-utils jackd2
)
# The 32-bit plug-in's panel: the i386 libraries of the toolkit and the editor, the host's window.
i386_packages=(
  libcairo2-dev:i386 libfontconfig-dev:i386 libfreetype-dev:i386 libexpat1-dev:i386
  libxcb-util-dev:i386 libxcb-cursor-dev:i386 libxkbcommon-x11-dev:i386
)
case "$job" in
  main) packages=("${main_packages[@]}") ;;
  test) packages=("${test_packages[@]}" "${i386_packages[@]}") ;;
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

# fail WHAT: the one line that says why WHAT could not be had, then exit.
fail() {
  local why="the package manager failed (is the network reachable?)"
  if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null 2>&1; then
    why="it needs root: run as root, or install sudo"
  fi
  echo "install-deps: cannot get $1: $why" >&2
  exit 1
}

updated=0
# update: refreshes apt's package lists once per run.
update() {
  [ $updated -eq 1 ] && return 0
  apt_get update >&2 || return 1
  updated=1
}

# add_i386: lets apt see i386 packages (a no-op when it already does).
add_i386() {
  dpkg --print-foreign-architectures | grep -qx i386 && return 0
  "${SUDO[@]}" dpkg --add-architecture i386 || return 1
  updated=0
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  case " ${missing[*]}" in *:i386*) add_i386 || fail "the i386 architecture" ;; esac
  update || fail "${missing[*]}"
  apt_get install -y --no-install-recommends "${missing[@]}" || fail "${missing[*]}"
fi

# unpack_i386 PACKAGE FILE: unpacks the i386 package file of PACKAGE into .deps/i386 unless FILE (a
# path inside it) is there already. The package file comes from the user's cache or apt's, else
# it is downloaded once into the user's cache, so that later clones need no network for it.
unpack_i386() {
  local package=$1 file=$2 cache deb
  [ -e "$top/.deps/i386/$file" ] && return 0
  cache="${XDG_CACHE_HOME:-$HOME/.cache}/q7r"
  deb=$(ls "$cache/${package}"_*_i386.deb /var/cache/apt/archives/"${package}"_*_i386.deb 2>/dev/null | head -n 1 || true)
  if [ -z "$deb" ]; then
    echo "install-deps: fetching $package:i386 into $cache"
    { add_i386 && update; } || fail "$package:i386"
    mkdir -p "$cache"
    (cd "$cache" && apt-get download "$package:i386") || fail "$package:i386"
    deb=$(ls "$cache/${package}"_*_i386.deb | head -n 1)
  fi
  echo "install-deps: unpacking $(basename "$deb") into .deps/i386"
  mkdir -p "$top/.deps/i386"
  dpkg-deb -x "$deb" "$top/.deps/i386"
}

if [ "$job" = test ]; then
  # The i386 runtime of libresample installs to the same path as the amd64 one, so the two
  # packages conflict. The 32-bit build links the i386 library file from the package itself;
  # the plug-in carries a copy beside itself.
  unpack_i386 libresample1 usr/lib/libresample.so.1

  # The 32-bit steps run i386 code: natively, or under qemu-i386 where the kernel cannot (or where
  # Q7R_I386_EXEC=qemu asks for it).
  # shellcheck source=i386-exec.sh
  . "$top/scripts/i386-exec.sh"
  i386_exec_mode
  if [ "$I386_MODE" = none ] && ! installed qemu-user; then
    if update 2>/dev/null &&
      apt_get install -y --no-install-recommends qemu-user >/dev/null 2>&1; then
      echo "install-deps: installed qemu-user: ${I386_WHY%% and qemu-i386*}"
    else
      echo "install-deps: note: could not install qemu-user (optional); the 32-bit steps that run i386 code will be skipped"
    fi
  fi
fi
echo "install-deps: $job job ready"
