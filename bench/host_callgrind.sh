#!/usr/bin/env bash
# Instructions per input byte of `qlxconv convert` (the whole process) beside
# those of the QLXT call alone, over the three core workloads, and their ratio,
# counted by callgrind:
#   bench/host_callgrind.sh [BUILD_DIR]
# Each count has the count for a tiny input of the same workload taken off, and
# is divided by the bytes it has more, so that neither the program's start (the
# filter loaded, the private directory made) nor the call's set-up is counted.
set -euo pipefail
build=${1:-build/default}
once="$build/bench/qlx26t_convert_once"
qlxconv="$build/qlxconv"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# callgrind_total OUT: the instruction count callgrind wrote to OUT.
callgrind_total() {
  awk '/^(summary|totals):/ { print $2; exit }' "$1"
}

# host KIND BYTES: instructions of a whole `qlxconv convert` of the input, and its size.
host() {
  "$once" --write "$1" "$2" "$dir/in.int"
  rm -f "$dir/out.wpc"
  valgrind --tool=callgrind --callgrind-out-file="$dir/host.out" "$qlxconv" convert \
    "$dir/in.int" "$dir/out.wpc" >/dev/null 2>"$dir/log" || true
  echo "$(callgrind_total "$dir/host.out") $(stat -c %s "$dir/in.int")"
}

# core KIND BYTES: instructions inside QLXT for the same input.
core() {
  valgrind --tool=callgrind --toggle-collect=QLXT --callgrind-out-file="$dir/core.out" "$once" \
    "$1" "$2" "$dir" >/dev/null 2>"$dir/log" || true
  callgrind_total "$dir/core.out"
}

tiny=64  # every workload makes at least one whole line or token of it
for case in "a pages 512000" "b dense 262144" "c content 16777216"; do
  set -- $case
  read -r host_big size_big < <(host "$2" "$3")
  read -r host_small size_small < <(host "$2" "$tiny")
  core_big=$(core "$2" "$3")
  core_small=$(core "$2" "$tiny")
  awk -v name="($1) $2" -v hb="$host_big" -v hs="$host_small" -v cb="$core_big" \
    -v cs="$core_small" -v bytes=$((size_big - size_small)) 'BEGIN {
      h = (hb - hs) / bytes; c = (cb - cs) / bytes
      printf "%s: qlxconv convert %.2f per byte, QLXT alone %.2f per byte, ratio %.2f\n",
             name, h, c, h / c }'
done
