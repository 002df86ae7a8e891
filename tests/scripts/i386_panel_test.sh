#!/usr/bin/env bash
# The 32-bit plug-in's front panel, checked where 32-bit code can run: natively, or under qemu-i386
# (Q7R_I386_EXEC=qemu takes that path on a kernel that runs 32-bit programs too); elsewhere one
# line says why it was skipped.
#  - build-i386/Q7r.so announces its editor;
#  - its panel drawn offscreen by the 32-bit build matches the 64-bit build's at zoom 0.4, on the
#    play page and on source 1's edit page (at most 0.1 % of the pixels differ, none by more than
#    16 in a colour channel);
#  - the 32-bit vsthost gui opens it in a window of Xvfb (the editor asks for 1024 x 576 before it
#    is opened), takes the window's screenshot and closes it, with no error in the plug-in's log;
#    the window shows what the panel draws offscreen.
# The pictures are kept in out/i386-panel.
#
# Environment: BUILD_DIR (default build), I386_DIR (default build-i386).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$top/build}
build32=${I386_DIR:-$top/build-i386}
out="$top/out/i386-panel"
fail() { echo "i386 panel test: FAILED: $*" >&2; exit 1; }
# shellcheck source=../../scripts/i386-exec.sh
. "$top/scripts/i386-exec.sh"

i386_exec_mode
if [ "$I386_MODE" = none ]; then
  echo "i386 panel test: skipped the 32-bit panel checks: $I386_WHY"
  exit 0
fi
for f in "$build/panelshot" "$build32/panelshot" "$build32/vsthost" "$build32/Q7r.so"; do
  [ -x "$f" ] || [ -f "$f" ] || fail "$f is missing; build the native panelshot, then run scripts/build-i386.sh"
done
run32=()
[ -z "$I386_RUN" ] || run32=("$I386_RUN")
under=${I386_RUN:+ under $I386_RUN}
rm -rf "$out"
mkdir -p "$out"

# The plug-in announces its editor.
"${run32[@]}" "$build32/vsthost" info "$build32/Q7r.so" --plugin-log "$out/info.log" >"$out/info.txt" ||
  fail "vsthost info failed on the 32-bit plug-in$under (log in $out/info.log)"
flags=$(sed -n 's/^flags: *//p' "$out/info.txt")
grep -q 'HasEditor' <<<"$flags" || fail "the 32-bit plug-in announces no editor: flags $flags"
echo "i386 panel test: the 32-bit plug-in announces its editor ($I386_MODE): flags $flags"

# The panel drawn offscreen by each build.
for page in play edit; do
  "$build/panelshot" draw "$page" "$out/$page-x86_64.png" >"$out/$page-x86_64.log" ||
    { cat "$out/$page-x86_64.log" >&2; fail "the 64-bit build could not draw the $page page"; }
  "${run32[@]}" "$build32/panelshot" draw "$page" "$out/$page-i386.png" >"$out/$page-i386.log" ||
    { cat "$out/$page-i386.log" >&2; fail "the 32-bit build could not draw the $page page$under"; }
  result=$("$build/panelshot" compare "$out/$page-x86_64.png" "$out/$page-i386.png") ||
    fail "the 32-bit $page page differs from the 64-bit one: $result"
  echo "i386 panel test: $page page at zoom 0.4: ${result#panelshot: }"
done

# The 32-bit host opens the editor in a window of its own on Xvfb.
command -v Xvfb >/dev/null 2>&1 || fail "Xvfb is not installed (scripts/install-deps.sh test)"
display=""
for n in $(seq 91 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || fail "no free X display number"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  kill -0 "$xvfb" 2>/dev/null || fail "Xvfb did not start (log in $out/xvfb.log)"
  sleep 0.1
done
status=0
DISPLAY=$display Q7R_LOG=all "${run32[@]}" "$build32/vsthost" gui "$build32/Q7r.so" --seconds 6 \
  --screenshot "$out/gui-i386.png" --plugin-log "$out/gui-i386.log" >"$out/gui-i386.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$out/gui-i386.txt" >&2; fail "vsthost gui of the 32-bit build exited with $status$under (log in $out/gui-i386.log)"; }
# vsthost sizes its window by what effEditGetRect answers before the editor is opened.
grep -qE '^editor: +opened at 1024 x 576 ' "$out/gui-i386.txt" ||
  fail "the 32-bit editor does not ask for 1024 x 576 before it opens: $(grep -E '^editor:' "$out/gui-i386.txt" || true)"
[ -s "$out/gui-i386.png" ] || fail "vsthost gui of the 32-bit build saved no screenshot"
if grep -i -E 'error|fail|cannot' "$out/gui-i386.log" "$out/gui-i386.txt" >&2; then
  fail "the 32-bit editor's log reports an error"
fi
grep -q 'Opening GUI' "$out/gui-i386.log" || fail "the 32-bit editor's log does not show it opening"
# The PNG header holds the width and height as big-endian numbers at bytes 16 and 20.
size=$(od -An -tu1 -j16 -N8 "$out/gui-i386.png" | awk '{print $1*16777216+$2*65536+$3*256+$4 " x " $5*16777216+$6*65536+$7*256+$8}')
[ "$size" = "1024 x 576" ] || fail "the 32-bit editor's screenshot is '$size', not 1024 x 576"
# The screenshot is taken just before the editor closes, long after the display's greeting.
result=$("$build/panelshot" compare "$out/play-i386.png" "$out/gui-i386.png") ||
  fail "the 32-bit editor's window does not show its offscreen play page: $result"
echo "i386 panel test: vsthost gui of the 32-bit build opened the editor on Xvfb, 1024 x 576, and closed it$under;" \
  "its window against the offscreen play page: ${result#panelshot: }"
