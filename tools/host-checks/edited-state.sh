#!/bin/sh
# edited-state.sh VSTHOST PLUGIN.so OUT.state
# Writes the state the host checks start from: the factory memory with ID-5 "Steel Isle" edited
# through the plug-in's own parameters (source 1: wave 131, fine +3, decay 25, sustain 0, release
# 34, velocity > level +35) and current. The chunk is the one both forms of Q7r store. Prints the
# edited single; exits 1 when vsthost fails or the edit is not in the chunk.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
vsthost=$1 plugin=$2 out=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 - "$tmp/one-note.mid" << 'PY'
import struct, sys
trk = b'\x00\x90\x3c\x64\x60\x80\x3c\x00\x00\xff\x2f\x00'
open(sys.argv[1], 'wb').write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, 96) + b'MTrk' + struct.pack('>I', len(trk)) + trk)
PY
# parameters 39 (S1 wave, 0..255, shown from 1), 31 (S1 fine, -50..50), 71, 75, 79 (S1 decay,
# sustain, release, 0..100), 83 (S1 velocity > level, -50..50), set as a host sets them: 0..1
if ! "$vsthost" render "$plugin" --midi "$tmp/one-note.mid" --out "$tmp/one-note.wav" --program 28 \
  --param 39="$(python3 -c 'print(130 / 255)')" --param 31=0.53 --param 71=0.25 --param 75=0 --param 79=0.34 \
  --param 83=0.85 --state-out "$out" --plugin-log "$tmp/plugin.log" > "$tmp/vsthost.out" 2>&1; then
  cat "$tmp/vsthost.out" >&2
  echo "edited-state: vsthost could not make the edited state" >&2
  exit 1
fi
python3 "$here/singles.py" show "$out" | tee "$tmp/show.txt"
grep -q '^ID-5 (28) "Steel Isle": S1 fine 3, S1 coarse [0-9]*, S1 wave 131, .* S1 decay 25, S1 sustain 0, S1 release 34, S1 velocity>level 35,' "$tmp/show.txt" ||
  { echo "edited-state: the edited ID-5 is not in the state vsthost saved" >&2; exit 1; }
