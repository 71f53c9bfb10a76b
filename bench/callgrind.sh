#!/usr/bin/env bash
# Instructions per input byte of whole conversions (the QLXT call alone), counted by callgrind:
#   bench/callgrind.sh [BUILD_DIR]
# Counts, not seconds: the same binary and input give the same figure on any load.
set -euo pipefail
build=${1:-build/default}
tool="$build/bench/qlx26t_convert_once"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for kind in text tokens; do
  for bytes in 65536 262144; do
    valgrind --tool=callgrind --toggle-collect=QLXT --callgrind-out-file="$dir/cg.out" "$tool" "$kind" "$bytes" "$dir" \
      >/dev/null 2>"$dir/log" || true
    total=$(grep -E '^summary:|^totals:' "$dir/cg.out" | head -1 | awk '{print $2}')
    echo "$kind $bytes bytes: $total instructions, $((total / bytes)) per byte"
  done
done
