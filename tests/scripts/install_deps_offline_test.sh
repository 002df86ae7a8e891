#!/usr/bin/env bash
# With every package installed, scripts/install-deps.sh needs neither the network nor root: it runs
# here with an apt-get, apt and sudo that fail whenever they are called, for both jobs.
# (The test job may try to add the optional qemu-user where the kernel cannot run 32-bit
# programs; that attempt must fail gracefully.)
# A fresh clone (no .deps/i386 yet) is tried too when the i386 libresample package file is in the
# user's cache or apt's, as it is after any earlier test run here.
# Exit 77 (skipped) when this machine lacks a package, so the question cannot be asked here.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/bin"
for tool in apt-get apt sudo; do
  cat >"$work/bin/$tool" <<STUB
#!/bin/sh
echo "$tool \$*" >>"$work/calls"
echo "$tool: the network is switched off in this test" >&2
exit 100
STUB
  chmod +x "$work/bin/$tool"
done

for job in main test; do
  # The packages the script asks for, from its own lists.
  packages=$(bash -c 'source <(sed -n "/^main_packages=(/,/^)/p; /^test_packages=(/,/^)/p; /^i386_packages=(/,/^)/p" "$1"); \
    if [ "$2" = main ]; then echo "${main_packages[@]}"; else echo "${test_packages[@]} ${i386_packages[@]}"; fi' _ \
    "$top/scripts/install-deps.sh" "$job")
  for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      echo "install-deps offline test: skipped: $p is not installed on this machine"
      exit 77
    fi
  done
  if [ "$job" = test ] && [ ! -e "$top/.deps/i386/usr/lib/libresample.so.1" ]; then
    echo "install-deps offline test: skipped: .deps/i386 has no libresample yet"
    exit 77
  fi

  : >"$work/calls"
  if ! PATH="$work/bin:$PATH" "$top/scripts/install-deps.sh" "$job" >"$work/out" 2>&1; then
    cat "$work/out"
    echo "install-deps offline test: FAILED: the $job job needed the network or root"
    exit 1
  fi
  # Only the optional qemu-user may have been asked for.
  if grep -v -e ' update' -e 'install -y --no-install-recommends qemu-user' "$work/calls" | grep -q .; then
    cat "$work/calls"
    echo "install-deps offline test: FAILED: the $job job called the package manager for something it has"
    exit 1
  fi
  if [ "$job" = main ] && [ -s "$work/calls" ]; then
    cat "$work/calls"
    echo "install-deps offline test: FAILED: the main job called the package manager"
    exit 1
  fi
  echo "install-deps offline test: the $job job passed without the network ($(wc -l <"$work/calls") package-manager calls)"
  sed 's/^/  | /' "$work/out"
done

# A missing i386 package without the network: the script fails and its last line says why.
real_dpkg_query=$(command -v dpkg-query)
cat >"$work/bin/dpkg-query" <<STUB
#!/bin/sh
case "\$*" in *libxkbcommon-x11-dev:i386*) exit 1 ;; esac
exec "$real_dpkg_query" "\$@"
STUB
chmod +x "$work/bin/dpkg-query"
if PATH="$work/bin:$PATH" "$top/scripts/install-deps.sh" test >"$work/out" 2>&1; then
  cat "$work/out"
  echo "install-deps offline test: FAILED: the test job succeeded without a package and the network"
  exit 1
fi
last=$(tail -n 1 "$work/out")
case "$last" in
  "install-deps: cannot get libxkbcommon-x11-dev:i386: "*) ;;
  *) cat "$work/out"; echo "install-deps offline test: FAILED: the last line does not say what could not be had"; exit 1 ;;
esac
rm "$work/bin/dpkg-query"
echo "install-deps offline test: without the network a missing package ends the test job with: $last"

# A fresh clone: the scripts alone, no .deps.
cached() {
  compgen -G "${XDG_CACHE_HOME:-$HOME/.cache}/q7r/$1_*_i386.deb" >/dev/null ||
    compgen -G "/var/cache/apt/archives/$1_*_i386.deb" >/dev/null
}
if cached libresample1; then
  mkdir "$work/clone"
  cp -r "$top/scripts" "$work/clone/"
  : >"$work/calls"
  if ! PATH="$work/bin:$PATH" "$work/clone/scripts/install-deps.sh" test >"$work/out" 2>&1 ||
    [ ! -e "$work/clone/.deps/i386/usr/lib/libresample.so.1" ]; then
    cat "$work/out"
    echo "install-deps offline test: FAILED: a fresh clone's test job needed the network"
    exit 1
  fi
  echo "install-deps offline test: a fresh clone's test job passed without the network"
  sed 's/^/  | /' "$work/out"
else
  echo "install-deps offline test: the fresh-clone case needs the i386 package file in a cache; not tried"
fi
