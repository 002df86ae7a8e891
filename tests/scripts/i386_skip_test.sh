#!/usr/bin/env bash
# Where 32-bit programs cannot run (the kernel refuses them and qemu-i386 is missing or fails), the
# steps that execute 32-bit code say in one line that they were skipped and why, and succeed.
# qemu-i386 is replaced by a failing stub; on a kernel that runs 32-bit programs the test is skipped.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/qemu-i386"
chmod +x "$work/bin/qemu-i386"

# shellcheck source=../../scripts/i386-exec.sh
. "$top/scripts/i386-exec.sh"
PATH="$work/bin:$PATH" i386_exec_mode
if [ "$I386_MODE" = native ]; then
  echo "i386 skip test: skipped: this kernel runs 32-bit programs"
  exit 77
fi
[ "$I386_MODE" = none ] || { echo "i386 skip test: FAILED: mode $I386_MODE with a failing qemu-i386"; exit 1; }

out=$(PATH="$work/bin:$PATH" BUILD_DIR="$work/nobuild" I386_DIR="$work/nobuild32" "$top/scripts/compare-i386.sh")
echo "$out"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || { echo "i386 skip test: FAILED: more than one line"; exit 1; }
case "$out" in
  "compare-i386: skipped the 32-bit comparison render: "*"cannot run 32-bit programs"*) ;;
  *) echo "i386 skip test: FAILED: the line does not say what was skipped and why"; exit 1 ;;
esac
echo "i386 skip test: passed"
