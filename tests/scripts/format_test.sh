#!/usr/bin/env bash
# Every C++ file of the tree is as .clang-format writes it. The style was fixed with clang-format 14
# (Debian bookworm); other major versions place some tokens differently, so with another version, or
# none, this says so in one line and passes.
# Usage: format_test.sh [--fix]   (--fix rewrites the files instead of checking them)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"

tool=${CLANG_FORMAT:-clang-format}
if ! command -v "$tool" >/dev/null 2>&1; then
  echo "format_test: skipped: $tool is not installed"
  exit 0
fi
major=$("$tool" --version | sed -n 's/.*version \([0-9]*\).*/\1/p')
if [ "$major" != 14 ]; then
  echo "format_test: skipped: $tool is version $major; the style is checked with version 14"
  exit 0
fi

if [ -d .git ] || git rev-parse --git-dir >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.h' '*.hpp' '*.cpp' '*.c' '*.inl')
else
  mapfile -t files < <(find source tools tests bench fuzz -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' -o -name '*.inl' \) | sort)
fi

if [ "${1:-}" = --fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 "$tool" -i
  exit 0
fi

bad=0
for f in "${files[@]}"; do
  if ! "$tool" --dry-run -Werror "$f" >/dev/null 2>&1; then
    echo "format_test: $f is not formatted (scripts: tests/scripts/format_test.sh --fix)"
    bad=$((bad + 1))
  fi
done
if [ $bad -ne 0 ]; then
  echo "format_test: $bad of ${#files[@]} files differ from .clang-format"
  exit 1
fi
echo "format_test: ${#files[@]} files formatted"
