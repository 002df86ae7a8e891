#!/usr/bin/env bash
# Where 32-bit programs cannot run (the kernel refuses them and qemu-i386 is missing or fails), the
# steps that execute 32-bit code say in one line that they were skipped and why, and succeed.
# qemu-i386 is replaced by a failing stub; on a kernel that runs 32-bit programs, Q7R_I386_EXEC=qemu
# takes the qemu-i386 path there as well, so the skip is checked on every machine.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/qemu-i386"
chmod +x "$work/bin/qemu-i386"
export PATH="$work/bin:$PATH" BUILD_DIR="$work/nobuild" I386_DIR="$work/nobuild32"

# shellcheck source=../../scripts/i386-exec.sh
. "$top/scripts/i386-exec.sh"
i386_exec_mode
why="cannot run 32-bit programs"
if [ "$I386_MODE" = native ]; then
  export Q7R_I386_EXEC=qemu
  why="qemu-i386 fails to run them"
  i386_exec_mode
fi
[ "$I386_MODE" = none ] || { echo "i386 skip test: FAILED: mode $I386_MODE with a failing qemu-i386"; exit 1; }

# step SCRIPT EXPECTED-START: the step prints one line that starts as expected and gives the reason.
step() {
  local out
  out=$("$top/$1")
  echo "$out"
  [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || { echo "i386 skip test: FAILED: $1 printed more than one line"; exit 1; }
  case "$out" in
    "$2: "*"$why"*) ;;
    *) echo "i386 skip test: FAILED: the line of $1 does not say what was skipped and why"; exit 1 ;;
  esac
}
step scripts/compare-i386.sh "compare-i386: skipped the 32-bit comparison render"
step tests/scripts/i386_panel_test.sh "i386 panel test: skipped the 32-bit panel checks"
echo "i386 skip test: passed"
