#!/usr/bin/env bash
# A short fuzzing run that keeps the fuzz targets building and passing: builds
# them with clang in a build directory of its own and runs a fixed number of
# executions over the seed corpus (a fixed seed, so a failure repeats).
# Any broken invariant or sanitizer report fails the script; the input that
# caused it is left in the build directory as crash-<hash>.
#   QLX26T_FUZZ_BUILD  build directory (default build/fuzz-smoke)
#   QLX26T_FUZZ_RUNS   executions (default 20000)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${QLX26T_FUZZ_BUILD:-$root/build/fuzz-smoke}"
runs="${QLX26T_FUZZ_RUNS:-20000}"

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DQLX26T_FUZZ=ON -DQLX26T_TESTS=OFF \
    -DQLX26T_BENCH=OFF >/dev/null
cmake --build "$build" -j"${QLX26T_FUZZ_JOBS:-6}" --target fuzz_conversion fuzz_split_scan \
    fuzz_stream_scan fuzz_input_hints fuzz_gunzip fuzz_frontend fuzz_stream_pages fuzz_pandoc_reader \
    fuzz_view fuzz_publish_journal fuzz_source_pieces fuzz_page_fill

# New inputs go to a scratch directory; the committed corpora are only read.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/conversion" "$work/split" "$work/scan" "$work/hints" "$work/frontend" "$work/pandoc" \
    "$work/view" "$work/pages" "$work/journal" "$work/pieces" "$work/gunzip" "$work/fill"
"$build/fuzz/fuzz_conversion" -dict="$here/conversion.dict" -max_len=16386 -seed=1 \
    -runs="$runs" -artifact_prefix="$build/" -print_final_stats=1 "$work/conversion" "$here/corpus"
"$build/fuzz/fuzz_split_scan" -dict="$here/conversion.dict" -max_len=8192 -seed=1 \
    -runs="$runs" -artifact_prefix="$build/" -print_final_stats=1 "$work/split" "$here/corpus"
# Longer than the filter's 8 KiB buffer, so that tokens and look-aheads meet a refill.
"$build/fuzz/fuzz_stream_scan" -dict="$here/conversion.dict" -max_len=20000 -seed=1 \
    -runs="$runs" -artifact_prefix="$build/" -print_final_stats=1 "$work/scan" "$here/corpus"
"$build/fuzz/fuzz_input_hints" -max_len=70000 -seed=1 -runs="$runs" \
    -artifact_prefix="$build/" "$work/hints" "$here/corpus"
# Byte 0, the size of the pieces, and then gzip members.
"$build/fuzz/fuzz_gunzip" -max_len=4096 -seed=1 -runs="$runs" -artifact_prefix="$build/" \
    -print_final_stats=1 "$work/gunzip" "$here/corpus_gzip"
# Each input is several conversions and a round trip, the slowest target by
# far: a quarter of the runs keeps the whole CI run short.
"$build/fuzz/fuzz_frontend" -max_len=65536 -seed=1 -runs="$((runs / 4))" -artifact_prefix="$build/" \
    -print_final_stats=1 "$work/frontend" "$here/frontend_corpus"
# Three readings an input, no conversion: a short budget is plenty.
"$build/fuzz/fuzz_source_pieces" -max_len=16384 -seed=1 -runs="$((runs / 4))" \
    -artifact_prefix="$build/" -print_final_stats=1 "$work/pieces" "$here/frontend_corpus"
# Two conversions an input (with and without the writer's page breaks): half the runs.
"$build/fuzz/fuzz_stream_pages" -max_len=65536 -seed=1 -runs="$((runs / 2))" \
    -artifact_prefix="$build/" -print_final_stats=1 "$work/pages" "$here/frontend_corpus"
# Its inputs are a generator's choices: a few hundred bytes make a large document.
"$build/fuzz/fuzz_pandoc_reader" -max_len=256 -seed=1 \
    -runs="$runs" -artifact_prefix="$build/" -print_final_stats=1 "$work/pandoc" "$here/corpus_pandoc"
# Five renderings an input, each checked: half the runs.
"$build/fuzz/fuzz_view" -max_len=16384 -seed=1 -runs="$((runs / 2))" -artifact_prefix="$build/" \
    -print_final_stats=1 "$work/view" "$here/view_corpus"
# A conversion an input, some of them of more than a hundred pages: an eighth of the runs.
"$build/fuzz/fuzz_page_fill" -dict="$here/conversion.dict" -max_len=4096 -seed=1 \
    -runs="$((runs / 8))" -artifact_prefix="$build/" -print_final_stats=1 "$work/fill" "$here/corpus"
"$build/fuzz/fuzz_publish_journal" -max_len=1024 -seed=1 -runs="$runs" -artifact_prefix="$build/" \
    -print_final_stats=1 "$work/journal" "$here/journal_corpus"
echo "fuzz smoke: every target ran its share of $runs executions, no failure"
