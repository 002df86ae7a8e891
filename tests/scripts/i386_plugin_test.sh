#!/usr/bin/env bash
# The 32-bit plug-in is self-contained: its dynamic section names no absolute path (rpath $ORIGIN
# only), the i386 libresample it needs lies beside it, and install-plugin.sh installs the two
# together, so the plug-in keeps working when the clone moves or goes.
#
# Usage: tests/scripts/i386_plugin_test.sh [BUILD_DIR]    (default build-i386)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build-i386}
plugin="$build/Q7r.so"
fail() { echo "i386 plug-in test: FAILED: $*" >&2; exit 1; }

[ -f "$plugin" ] || fail "$plugin is missing; run scripts/build-i386.sh"
dynamic=$(readelf -d "$plugin")

# Search paths: $ORIGIN and nothing else.
paths=$(printf '%s\n' "$dynamic" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\2/p')
[ -n "$paths" ] || fail "no rpath: the plug-in would not find the libresample beside it"
IFS=: read -r -a entries <<<"$paths"
for entry in "${entries[@]}"; do
  [ "$entry" = '$ORIGIN' ] || fail "search path '$entry' in $plugin (only \$ORIGIN is allowed)"
done
# No absolute path anywhere in the dynamic section (needed libraries included).
if printf '%s\n' "$dynamic" | grep -E '\[/' >&2; then
  fail "absolute path in the dynamic section of $plugin"
fi

# The library it needs is beside it, and is a 32-bit one.
printf '%s\n' "$dynamic" | grep -q 'NEEDED.*\[libresample.so.1\]' || fail "$plugin does not need libresample.so.1"
[ -f "$build/libresample.so.1" ] || fail "libresample.so.1 is not beside $plugin"
readelf -h "$build/libresample.so.1" | grep -q 'ELF32' || fail "$build/libresample.so.1 is not a 32-bit library"

# install-plugin.sh takes it along.
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
LXVST_PATH="$dest/vst" "$top/scripts/install-plugin.sh" "$plugin" >/dev/null
cmp -s "$plugin" "$dest/vst/Q7r.so" || fail "install-plugin.sh did not install the plug-in"
cmp -s "$build/libresample.so.1" "$dest/vst/libresample.so.1" || fail "install-plugin.sh left libresample.so.1 behind"
echo "i386 plug-in test: rpath \$ORIGIN only, libresample.so.1 beside it and installed with it"
