#!/usr/bin/env bash
# CPU time per second of audio through vsthost: Q7r against Debian's amsynth on the same MIDI.
#
#   scripts/cpu-vs-amsynth.sh [--build DIR] [--program N] [--seconds S] [--repeat R] [NOTES...]
#
# For each count of held notes (default 8 and 64: keys 24 upwards, velocity 100, held S seconds,
# default 10) both plug-ins render the same MIDI file at 44,100 Hz in 512-frame blocks, one after
# the other, R times (default 3), pinned to CPU 1 when taskset is there. Q7r plays program N
# (default 0, a four-source single of the factory banks), amsynth its first preset. The figure is
# vsthost's CPU time of the render loop divided by the seconds of audio, in milliseconds.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
program=0
seconds=10
repeat=3
notes=()
while [ $# -gt 0 ]; do
	case "$1" in
		--build) build="$2"; shift 2 ;;
		--program) program="$2"; shift 2 ;;
		--seconds) seconds="$2"; shift 2 ;;
		--repeat) repeat="$2"; shift 2 ;;
		-h|--help) sed -n '2,10p' "$0"; exit 0 ;;
		*) notes+=("$1"); shift ;;
	esac
done
[ ${#notes[@]} -gt 0 ] || notes=(8 64)

host="$build/vsthost"
q7r="$build/Q7r.so"
amsynth=/usr/lib/vst/amsynth_vst.so
for f in "$host" "$q7r"; do
	[ -e "$f" ] || { echo "cpu-vs-amsynth: $f is missing; build the vsthost and Q7r targets first" >&2; exit 1; }
done
if [ ! -e "$amsynth" ]; then
	echo "cpu-vs-amsynth: skipped the comparison: $amsynth is not installed (Debian package amsynth)"
	amsynth=""
fi
pin=()
if command -v taskset > /dev/null && taskset -c 1 true 2> /dev/null; then
	pin=(taskset -c 1)
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Writes a variable-length quantity as octal escapes for printf.
vlq() {
	local v=$1 bytes
	bytes=$(printf '\\%03o' $((v & 0x7f)))
	v=$((v >> 7))
	while [ $v -gt 0 ]; do
		bytes=$(printf '\\%03o' $(((v & 0x7f) | 0x80)))$bytes
		v=$((v >> 7))
	done
	printf '%s' "$bytes"
}

# A format-0 file at 120 beats per minute (480 ticks per beat): `count` notes on at once, off
# after `seconds`.
writeMidi() {
	local count=$1 out=$2 track="" k
	for ((k = 0; k < count; ++k)); do
		track+='\000'$(printf '\\220\\%03o\\144' $((24 + k)))
	done
	track+=$(vlq $((seconds * 960)))$(printf '\\200\\%03o\\000' 24)
	for ((k = 1; k < count; ++k)); do
		track+='\000'$(printf '\\200\\%03o\\000' $((24 + k)))
	done
	track+='\000\377\057\000'
	local length
	length=$(printf "$track" | wc -c)
	{
		printf 'MThd\000\000\000\006\000\000\000\001\001\340'
		printf 'MTrk'
		printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((length >> 24 & 255)) $((length >> 16 & 255)) $((length >> 8 & 255)) $((length & 255)))"
		printf "$track"
	} > "$out"
}

# Milliseconds of CPU per second of audio for one render.
cpuPerSecond() {
	local plugin=$1 midi=$2
	shift 2
	local line
	line=$("${pin[@]}" "$host" render "$plugin" --midi "$midi" --out "$work/out.wav" --tail 0 \
		--plugin-log "$work/plugin.log" "$@" 2> /dev/null | grep '^CPU time')
	# "CPU time 0.123 s (wall 0.456 s) for 10.000 s of audio: ..."
	awk '{ printf "%.1f", 1000 * $3 / $9 }' <<< "$line"
}

echo "CPU per second of audio (ms), 44,100 Hz, blocks of 512, ${seconds} s held${pin:+, pinned to CPU 1}"
printf '%-6s %-28s %-28s %s\n' notes "Q7r (program $program)" amsynth "Q7r / amsynth"
for n in "${notes[@]}"; do
	writeMidi "$n" "$work/notes.mid"
	q=()
	a=()
	for ((r = 0; r < repeat; ++r)); do
		q+=("$(cpuPerSecond "$q7r" "$work/notes.mid" --program "$program")")
		[ -z "$amsynth" ] || a+=("$(cpuPerSecond "$amsynth" "$work/notes.mid")")
	done
	ratios=""
	if [ -n "$amsynth" ]; then
		ratios=$(for ((r = 0; r < repeat; ++r)); do awk -v q="${q[$r]}" -v a="${a[$r]}" 'BEGIN { printf "%.2f ", q / a }'; done)
	fi
	printf '%-6s %-28s %-28s %s\n' "$n" "${q[*]}" "${a[*]:-}" "$ratios"
done
