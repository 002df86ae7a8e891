#!/usr/bin/env bash
# The plug-ins and q7r never copy their process: they import neither fork, vfork nor system (the
# programs they start, the file chooser and the browser, go through posix_spawn), and no SDL library
# is linked, directly or through another library.
# Usage: no_process_copy_test.sh BUILD_DIR   (exit 77, skipped, when none of the three is built)
set -euo pipefail
build=${1:?usage: no_process_copy_test.sh BUILD_DIR}

binaries=()
for f in "$build/Q7r.so" "$build/Q7r.lv2/Q7r.so" "$build/q7r"; do
  [ -e "$f" ] && binaries+=("$f")
done
if [ ${#binaries[@]} -eq 0 ]; then
  echo "no_process_copy_test: skipped: neither Q7r.so, Q7r.lv2/Q7r.so nor q7r is built in $build"
  exit 77
fi

failed=0
for f in "${binaries[@]}"; do
  imports=$(nm -D --undefined-only "$f" | awk '{print $NF}' | sed 's/@.*//')
  copies=$(grep -xE 'fork|vfork|_Fork|system' <<<"$imports" | tr '\n' ' ' || true)
  if [ -n "$copies" ]; then
    echo "no_process_copy_test: $f imports $copies"
    failed=1
  fi
  # the panel's helpers are started, so the list above was read from the right place
  if ! grep -qx posix_spawn <<<"$imports"; then
    echo "no_process_copy_test: $f does not import posix_spawn: has it no panel, or did nm fail?"
    failed=1
  fi
  sdl=$({ readelf -d "$f" | grep NEEDED; ldd "$f"; } | grep -i sdl | tr -s ' \t\n' ' ' || true)
  if [ -n "$sdl" ]; then
    echo "no_process_copy_test: $f links SDL: $sdl"
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "no_process_copy_test: ${binaries[*]} copy no process and link no SDL"
exit $failed
