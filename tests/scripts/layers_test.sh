#!/usr/bin/env bash
# The folders of source/ are the layers of the system: each may include only the folders its line
# below lists. This reads every project include under source/, maps the including file and the
# included one to their folders and fails
#   - on an include that no line allows (the toolkit, whose line allows nothing, included),
#   - on any circle between folders,
#   - on a file that lies in no folder of the table (a new folder needs its line),
#   - on an include written with "../", or one that resolves from neither source/ nor the
#     including file's own folder.
# Usage: layers_test.sh [SOURCE_DIR]; with no argument it first shows that it catches a circle.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)

# folder       path under source/       may include (folders; - for none)
layers='
base           base                     -
log            k1lib/log                base
patch          k1lib/patch              log base
voice          k1lib/voice              patch log base
params         k1lib/params             voice patch log base
engine         k1lib/engine             params voice patch log base
facade         k1lib/facade             engine params voice patch log base
vst            vst                      -
toolkit        toolkit                  -
vstbridge      toolkit/vstbridge        toolkit vst
ui             ui                       toolkit facade params voice patch log base
plugin         plugin                   ui vstbridge toolkit vst facade engine params voice patch log base
lv2            lv2                      ui toolkit facade engine params voice patch log base
standalone     standalone               ui toolkit facade engine params voice patch log base
'

# check SOURCE_DIR: prints each fault, returns 1 when there is one.
check() {
  local src=$1 file inc dir target
  # One line per project include: including file and included file, both relative to source/.
  while IFS= read -r file; do
    dir=$(dirname "$file")
    while IFS= read -r inc; do
      case $inc in
        ../* | */../*) printf 'X %s: include "%s" climbs with ../; write it from source/\n' "$file" "$inc"; continue ;;
      esac
      if [ -f "$src/$dir/$inc" ]; then
        target=$dir/$inc
      elif [ -f "$src/$inc" ]; then
        target=$inc
      else
        continue	# a system or generated header
      fi
      printf 'E %s %s\n' "$file" "${target#./}"
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$src/$file")
    printf 'F %s\n' "$file"
  done < <(cd "$src" && find . -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' -o -name '*.inl' \) | sed 's|^\./||' | sort) |
  awk -v table="$layers" '
    function folder(path,   best, len, p) {
      best = ""; len = -1
      for (p in prefix)
        if ((index(path, prefix[p] "/") == 1) && length(prefix[p]) > len) { best = p; len = length(prefix[p]) }
      return best
    }
    BEGIN {
      n = split(table, rows, "\n")
      for (i = 1; i <= n; i++) {
        if (split(rows[i], f, /[ \t]+/) < 3) continue
        name = f[1]; prefix[name] = f[2]; names[++count] = name
        for (j = 3; j in f; j++) if (f[j] != "-" && f[j] != "") allowed[name, f[j]] = 1
      }
    }
    $1 == "X" { print substr($0, 3); bad = 1; next }
    $1 == "F" {
      if (folder($2) == "") { print $2 ": in no folder of the table: add a line for its folder"; bad = 1 }
      next
    }
    {
      a = folder($2); b = folder($3)
      if (a == "" || b == "" || a == b) next
      if (!((a, b) in allowed)) { print $2 ": includes " $3 " (" a " may not include " b ")"; bad = 1 }
      if (!((a, b) in edge)) { edge[a, b] = 1; reach[a, b] = 1 }
    }
    END {
      for (k = 1; k <= count; k++) for (i = 1; i <= count; i++) for (j = 1; j <= count; j++)
        if (((names[i], names[k]) in reach) && ((names[k], names[j]) in reach)) reach[names[i], names[j]] = 1
      for (i = 1; i <= count; i++) {
        if (!((names[i], names[i]) in reach) || (names[i] in shown)) continue
        members = ""
        for (j = 1; j <= count; j++)
          if (((names[i], names[j]) in reach) && ((names[j], names[i]) in reach)) { members = members " " names[j]; shown[names[j]] = 1 }
        print "circle between folders:" members; bad = 1
      }
      exit bad
    }'
}

if [ $# -eq 0 ]; then
  # The check catches a circle through the toolkit and a climbing include.
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/toolkit" "$work/vst" "$work/ui" "$work/base"
  printf '#include "vst/aeffect.h"\n' >"$work/toolkit/cview.h"
  printf '#include "toolkit/cview.h"\n' >"$work/vst/aeffect.h"
  printf '#include "../base/x.h"\n' >"$work/ui/panel.cpp"
  : >"$work/base/x.h"
  if out=$(check "$work"); then
    echo "layers test: FAILED: the check passed a tree with a circle"; exit 1
  fi
  for expected in "toolkit may not include vst" "circle between folders: vst toolkit" "climbs with ../"; do
    grep -qF "$expected" <<<"$out" || { echo "layers test: FAILED: no \"$expected\" in:"; echo "$out"; exit 1; }
  done
fi

if ! check "${1:-$top/source}"; then
  echo "layers test: FAILED (the table is in $0)"
  exit 1
fi
echo "layers test: every include follows the layers; no circle between folders"
