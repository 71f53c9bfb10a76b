#!/usr/bin/env bash
# The peak resident size of qlxconv convert and convert --split for sources
# far larger than any document:
#   bench/large_sources.sh [BUILD_DIR] [MIB]
# A text of one line of MIB MiB (default 200) without a space, and Markdown
# of MIB MiB of ordinary paragraphs, are made in a temporary directory and
# removed after. The figure is VmHWM as the process reads it of itself as it
# ends (bench/peak_resident.c), with the time the run took.
set -euo pipefail
build=${1:-build/default}
mib=${2:-200}
qlxconv="$build/qlxconv"
peak_lib="$(realpath "$build/bench/libqlx26t_peak_resident.so")"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Streamed, so that making the inputs takes no memory to speak of.
size=$((mib << 20))
{ yes abcdefghijklmnopqrstuvwxyz | tr -d "\n" | head -c "$size" || true; echo; } >"$dir/line.txt"
paragraph="The quick brown fox jumps over a *lazy* dog, while every word of **prose** runs
on from one line to the next, as paragraphs of ordinary text do, and a blank line
ends each of them before the next one begins.
"
yes "$paragraph" | head -c "$size" >"$dir/prose.md" || true

# run NAME ARGS...: the peak resident size in KiB, the seconds and the exit status.
run() {
  local name=$1
  shift
  rm -f "$dir/peak"
  local start end status=0
  start=$(date +%s.%N)
  QLX26T_PEAK_OUT="$dir/peak" LD_PRELOAD="$peak_lib" "$qlxconv" "$@" >/dev/null 2>&1 || status=$?
  end=$(date +%s.%N)
  printf '  %-28s %8s KiB  %6.1f s  exit %s\n' "$name" "$(cat "$dir/peak")" \
    "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" "$status"
  rm -f "$dir"/out*.wpc "$dir"/out.wpc.pieces
}

echo "peak resident size of qlxconv, $mib MiB sources:"
run "convert, one line" convert "$dir/line.txt" "$dir/out.wpc"
run "convert --split, one line" convert --split -q "$dir/line.txt" "$dir/out.wpc"
run "convert, Markdown" convert "$dir/prose.md" "$dir/out.wpc"
run "convert --split, Markdown" convert --split -q "$dir/prose.md" "$dir/out.wpc"
