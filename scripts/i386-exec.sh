#!/usr/bin/env bash
# How this machine runs 32-bit (i386) programs. Source it, then call i386_exec_mode:
#   I386_MODE=native     the kernel runs them
#   I386_MODE=qemu       the kernel cannot, but qemu-i386 (Debian's qemu-user) can
#   I386_MODE=none       neither; I386_WHY says why
# I386_RUN is the command prefix to run one ("" or "qemu-i386").
# Q7R_I386_EXEC=qemu takes the qemu-i386 path even where the kernel runs 32-bit programs, so that
# a machine that can will check what one that cannot does (default: auto).
# Run directly, it prints the mode and the reason.

i386_exec_mode() {
  I386_MODE=none
  I386_RUN=""
  I386_WHY=""
  local dir
  dir=$(mktemp -d)
  printf 'int main(void) { return 0; }\n' >"$dir/probe.c"
  if ! gcc -m32 -o "$dir/probe" "$dir/probe.c" >/dev/null 2>&1; then
    I386_WHY="gcc -m32 cannot build a 32-bit program (is g++-multilib installed?)"
  elif [ "${Q7R_I386_EXEC:-auto}" != qemu ] && "$dir/probe" >/dev/null 2>&1; then
    I386_MODE=native
  else
    local cannot
    if [ "${Q7R_I386_EXEC:-auto}" = qemu ]; then
      cannot="Q7R_I386_EXEC=qemu asks for qemu-i386"
    else
      local err
      err=$("$dir/probe" 2>&1 >/dev/null || true)
      err=${err##*: }
      cannot="this kernel cannot run 32-bit programs (${err:-they fail to start})"
    fi
    if ! command -v qemu-i386 >/dev/null 2>&1; then
      I386_WHY="$cannot and qemu-i386 is not installed"
    elif qemu-i386 "$dir/probe" >/dev/null 2>&1; then
      I386_MODE=qemu
      I386_RUN=qemu-i386
    else
      I386_WHY="$cannot and qemu-i386 fails to run them"
    fi
  fi
  rm -rf "$dir"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  i386_exec_mode
  echo "$I386_MODE${I386_WHY:+: $I386_WHY}"
fi
