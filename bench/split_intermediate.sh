#!/usr/bin/env bash
# convert --split of a large intermediate file, build against build:
#   bench/split_intermediate.sh BUILD_DIR [BUILD_DIR...]
# For each build: the trial conversions and the pieces searched for that
# its -v line reports, and the wall time of the whole process, timed in
# turns with the other builds (a warm-up round first) as medians with their
# spread. Give the build of an earlier commit beside the current one to see
# what a change did. The input is made here (split_intermediate.awk: prose in
# lines with soft and hard line ends, attributes, tabs, now and then a page
# break or a change of margins, running texts first), the same bytes on
# every machine. SPLIT_INT_BYTES (default 20000000) sizes it, SPLIT_INT_RUNS
# (default 5) counts the rounds; the files go under TMPDIR and are removed.
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 BUILD_DIR [BUILD_DIR...]" >&2
  exit 64
fi
bytes=${SPLIT_INT_BYTES:-20000000}
runs=${SPLIT_INT_RUNS:-5}
here=$(dirname "$0")
for build in "$@"; do
  if [ ! -x "$build/qlxconv" ]; then
    echo "$build/qlxconv not found" >&2
    exit 1
  fi
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
trap 'rm -rf "$dir"; exit 130' INT TERM

input="$dir/report.int"
LC_ALL=C awk -v bytes="$bytes" -f "$here/split_intermediate.awk" >"$input"
echo "input: $(stat -c %s "$input") bytes of intermediate stream (split_intermediate.awk)"

# split N BUILD: one run of BUILD's qlxconv into a directory of its own;
# prints its wall seconds and keeps its -v line in $dir/line-N.
split() {
  local n=$1 build=$2 out="$dir/out-$1"
  rm -rf "$out" && mkdir "$out"
  local start
  start=$(date +%s%N)
  if ! "$build/qlxconv" convert --split -v "$input" "$out/report.wpc" 2>"$dir/err-$n"; then
    echo "$build: convert --split failed:" >&2
    cat "$dir/err-$n" >&2
    exit 1
  fi
  local end
  end=$(date +%s%N)
  grep 'trial conversions' "$dir/err-$n" >"$dir/line-$n"
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", (b - a) / 1e9 }'
}

for round in $(seq 0 "$runs"); do
  n=0
  for build in "$@"; do
    n=$((n + 1))
    t=$(split "$n" "$build")
    [ "$round" -gt 0 ] && echo "$t" >>"$dir/times-$n"
  done
done

n=0
for build in "$@"; do
  n=$((n + 1))
  pieces=$(ls "$dir/out-$n" | grep -c '^report-[0-9]*\.wpc$')
  trials=$(sed -E 's/.* in ([0-9]+) trial conversions.*/\1/' "$dir/line-$n")
  searched=$(sed -E 's/.*, ([0-9]+) pieces searched for.*/\1/' "$dir/line-$n")
  wall=$(sort -n "$dir/times-$n" | awk '{ t[NR] = $1 } END {
    m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "%.3f s (%.3f to %.3f)", m, t[1], t[NR] }')
  blocks=$(cat "$dir/out-$n"/report-*.wpc | wc -c)
  echo "$build: $pieces pieces of $((blocks / 1024)) blocks, $trials trial conversions" \
    "($searched searched for by its count), wall $wall"
done
if [ $# -gt 1 ]; then
  for k in $(seq 2 $#); do
    if ! cmp -s <(cat "$dir/out-1"/report-*.wpc) <(cat "$dir/out-$k"/report-*.wpc); then
      echo "the pieces of build $k differ from those of build 1"
    else
      echo "the pieces of build $k are those of build 1, byte for byte"
    fi
  done
fi
