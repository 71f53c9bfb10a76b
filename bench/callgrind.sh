#!/usr/bin/env bash
# Instructions per input byte of whole conversions (the QLXT call alone) and of
# their floors, counted by callgrind:
#   bench/callgrind.sh [BUILD_DIR]
# Counts, not seconds: the same binary and input give the same figure on any load.
set -euo pipefail
build=${1:-build/default}
tool="$build/bench/qlx26t_convert_once"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# count FUNCTION ARGS...: instructions inside FUNCTION for one run of the tool.
count() {
  local fn=$1
  shift
  valgrind --tool=callgrind --toggle-collect="$fn" --callgrind-out-file="$dir/cg.out" "$tool" "$@" \
    >/dev/null 2>"$dir/log" || true
  grep -E '^summary:|^totals:' "$dir/cg.out" | head -1 | awk '{print $2}'
}

per_byte() {  # total bytes -> "N.NN"
  awk -v t="$1" -v b="$2" 'BEGIN { printf "%.2f", t / b }'
}

for kind in text tokens; do
  for bytes in 65536 262144; do
    total=$(count QLXT "$kind" "$bytes" "$dir")
    echo "$kind $bytes bytes: $total instructions, $(per_byte "$total" "$bytes") per byte"
  done
done

# The core workloads: (a) text filling the page index, (b) dense tokens,
# (c) 16 MiB of token content; each beside its floor.
for case in "a pages 512000" "b dense 262144" "c content 16777216"; do
  set -- $case
  total=$(count QLXT "$2" "$3" "$dir")
  floor=$(count floor_read_sum_write --floor "$2" "$3" "$dir")
  echo "($1) $2 $3 bytes: $(per_byte "$total" "$3") per byte; floor $(per_byte "$floor" "$3") per byte"
done
