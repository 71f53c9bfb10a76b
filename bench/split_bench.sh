#!/usr/bin/env bash
# qlxconv's Markdown work against md4c's own HTML renderer over the same
# generated file, side by side in one run:
#   bench/split_bench.sh [BUILD_DIR]
# - md_html (qlx26t_md_html), the whole file composed into one stream
#   (qlx26t_compose_whole, the compose stage of --split alone), qlxconv
#   compose (which stops at one document's page limit) and qlxconv convert
#   --split, each a whole process, timed in turns (a warm-up round first), as
#   medians with their spread;
# - the pieces of --split: how many, their blocks (sizes / 1024), and the
#   pwrite64 calls of the whole run (strace -f, a run of its own);
# - the ratios against the targets, PASS or FAIL.
# SPLIT_BENCH_BYTES (default 20000000) sizes the corpus, SPLIT_BENCH_RUNS
# (default 5) the rounds; the files go under TMPDIR and are removed at the end.
# Every side parses the same dialect: SPLIT_BENCH_DIALECT=github (the default,
# `--from markdown`, as a .md file is read) or commonmark (`--from commonmark`).
set -euo pipefail
build=${1:-build/default}
bytes=${SPLIT_BENCH_BYTES:-20000000}
runs=${SPLIT_BENCH_RUNS:-5}
here=$(dirname "$0")
case ${SPLIT_BENCH_DIALECT:-github} in
  github) md_flags=(--github) whole_flags=() from=markdown ;;
  commonmark) md_flags=() whole_flags=(--commonmark) from=commonmark ;;
  *)
    echo "SPLIT_BENCH_DIALECT is github or commonmark" >&2
    exit 2
    ;;
esac
qlxconv="$build/qlxconv"
md_html="$build/bench/qlx26t_md_html"
compose_whole="$build/bench/qlx26t_compose_whole"
for tool in "$qlxconv" "$md_html" "$compose_whole"; do
  if [ ! -x "$tool" ]; then
    echo "$tool not found: build with benchmarks on and libmd4c-html0-dev installed" >&2
    exit 1
  fi
done
if ! command -v strace >/dev/null; then
  echo "strace not found: pwrite calls cannot be counted" >&2
  exit 1
fi
if [ -z "${EPOCHREALTIME:-}" ]; then
  echo "bash 5 or later is needed for its clock (EPOCHREALTIME)" >&2
  exit 1
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
trap 'exit 130' INT TERM

corpus="$dir/corpus.md"
LC_ALL=C awk -v bytes="$bytes" -f "$here/markdown_corpus.awk" >"$corpus"
size=$(stat -c %s "$corpus")
echo "corpus: $size bytes of Markdown, $(wc -l <"$corpus") lines (markdown_corpus.awk)"
echo "dialect: $from (md_html ${md_flags[*]:-with no flags}, qlxconv --from $from)"
echo "md_html() alone, in process: $("$md_html" -n 5 "${md_flags[@]}" "$corpus")"

# wall CMD...: seconds from start to exit; the command's output is dropped,
# its exit status left in $dir/status.
wall() {
  local start=$EPOCHREALTIME status=0
  "$@" >/dev/null 2>&1 || status=$?
  local end=$EPOCHREALTIME
  echo "$status" >"$dir/status"
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

# expect STATUS... -- CMD...: the run of CMD just timed ended with one of them.
expect() {
  local got
  got=$(cat "$dir/status")
  while [ "$1" != -- ]; do
    [ "$got" = "$1" ] && return 0
    shift
  done
  shift
  echo "a run ended with status $got: $*" >&2
  exit 1
}

# Each split writes into a directory of its own, which goes once the round is
# timed, so that no run replaces the pieces of the one before.
round() {
  local out="$dir/round$1"
  mkdir "$out"
  local md=("$md_html" "${md_flags[@]}" "$corpus")
  local whole=("$compose_whole" "${whole_flags[@]}" "$corpus" "$out/whole.int")
  local compose=("$qlxconv" compose --from "$from" "$corpus" -o "$out/corpus.int")
  local split=("$qlxconv" convert --from "$from" --split "$corpus" "$out/corpus.wpc")
  t_md=$(wall "${md[@]}")
  expect 0 -- "${md[@]}"
  t_whole=$(wall "${whole[@]}")
  expect 0 -- "${whole[@]}"
  t_compose=$(wall "${compose[@]}")
  compose_status=$(cat "$dir/status")
  expect 0 11 -- "${compose[@]}"
  t_split=$(wall "${split[@]}")
  expect 0 -- "${split[@]}"
  stream_bytes=$(stat -c %s "$out/corpus.int")
  whole_bytes=$(stat -c %s "$out/whole.int")
  rm -rf "$out"
}

round warmup
for i in $(seq "$runs"); do
  round "$i"
  echo "$t_md $t_compose $t_split $t_whole" >>"$dir/times"
done

# Medians, spreads and the ratios taken round by round, so that a drift of
# the machine's speed during the run moves both sides of a ratio alike.
awk -v size="$size" '
  function median(a, n,  i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  function row(name, a, n,  lo, hi, i, m) {
    lo = hi = a[1]
    for (i = 2; i <= n; i++) { if (a[i] < lo) lo = a[i]; if (a[i] > hi) hi = a[i] }
    m = median(a, n)
    printf "  %-24s %7.3f s  (%.3f to %.3f)  %6.1f MB/s\n", name, m, lo, hi, size / m / 1e6
    return m
  }
  { n++; md[n] = $1; co[n] = $2; sp[n] = $3; wh[n] = $4; split_ratio[n] = $3 / $1; compose_ratio[n] = $1 / $4 }
  END {
    printf "wall times of whole processes, median of %d rounds in turns (min to max):\n", n
    row("md_html", md, n); row("compose, the whole file", wh, n); row("qlxconv compose", co, n)
    row("qlxconv convert --split", sp, n)
    printf "%.4f %.4f\n", median(split_ratio, n), median(compose_ratio, n) > "/dev/stderr"
  }' "$dir/times" 2>"$dir/ratios"
read -r split_ratio compose_ratio <"$dir/ratios"
echo "  the whole file: $whole_bytes bytes of intermediate stream"
echo "  qlxconv compose: status $compose_status, $stream_bytes bytes of intermediate stream"

# The system calls, in a run of their own: strace slows every call it sees.
out="$dir/traced"
mkdir "$out"
strace -f -c -e trace=pwrite64 -o "$dir/strace" \
  "$qlxconv" convert --from "$from" --split "$corpus" "$out/corpus.wpc" >/dev/null 2>&1
pwrites=$(awk '$NF == "pwrite64" { print $(NF - 1) }' "$dir/strace")
pwrites=${pwrites:-0}
# The pieces list: a title line, then size, digest and name of each piece;
# an input that fits one document goes to OUTPUT alone, with no list.
if [ -f "$out/corpus.wpc.pieces" ]; then
  read -r pieces piece_bytes < <(awk 'NR > 1 { n++; s += $1 } END { print n + 0, s + 0 }' "$out/corpus.wpc.pieces")
else
  pieces=1
  piece_bytes=$(stat -c %s "$out/corpus.wpc")
fi
blocks=$((piece_bytes / 1024))
echo "--split: $pieces pieces, $piece_bytes bytes = $blocks blocks; $pwrites pwrite64 calls"

# verdict MEASURED LIMIT le|ge: PASS when MEASURED is at most (le) or at
# least (ge) LIMIT.
verdict() {
  awk -v m="$1" -v l="$2" -v way="$3" 'BEGIN { print ((way == "le" ? m <= l : m >= l) ? "PASS" : "FAIL") }'
}
pwrite_ratio=$(awk -v p="$pwrites" -v b="$blocks" 'BEGIN { printf "%.2f", b ? p / b : 0 }')
echo "targets:"
printf "  %-52s %6.2fx  %s\n" "--split wall time, at most 3x md_html's" "$split_ratio" \
  "$(verdict "$split_ratio" 3 le)"
printf "  %-52s %6.2fx  %s\n" "--split pwrite64 calls, at most 2x the pieces' blocks" \
  "$pwrite_ratio" "$(verdict "$pwrite_ratio" 2 le)"
# Judged on the whole file composed: qlxconv compose stops reading at one
# document's page limit (status 11), so its time holds little of the work.
printf "  %-52s %6.2fx  %s\n" "compose of the whole file, at least 0.5x md_html's" \
  "$compose_ratio" "$(verdict "$compose_ratio" 0.5 ge)"
