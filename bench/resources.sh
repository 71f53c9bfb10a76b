#!/usr/bin/env bash
# Memory and I/O of conversions:
#   bench/resources.sh [BUILD_DIR]
# - the heap one QLXT call holds at its peak, for each core workload;
# - the peak resident size of `qlxconv convert` for a 1 KiB and a 64 MiB input,
#   as the process reads it of itself (bench/peak_resident.c) and as the
#   kernel gives it at the exit, which moves from run to run;
# - the system calls one QLXT call makes on its input and on its document
#   (needs strace), against the input's 8192-byte requests and the
#   document's blocks.
set -euo pipefail
build=${1:-build/default}
once="$build/bench/qlx26t_convert_once"
heap="$build/bench/qlx26t_heap_once"
qlxconv="$build/qlxconv"
peak_lib="$(realpath "$build/bench/libqlx26t_peak_resident.so")"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

echo "heap of one conversion:"
for case in "1k text 1024" "a pages 512000" "b dense 262144" "c content 16777216"; do
  set -- $case
  echo "  ($1) $2 $3 bytes: $("$heap" "$2" "$3" "$dir")"
done

# peak_rss INPUT -> KiB: the peak resident size qlxconv convert reads of
# itself as it ends (address randomisation off, so the libraries land alike).
peak_rss() {
  rm -f "$dir/peak" "$dir/rss.wpc"
  QLX26T_PEAK_OUT="$dir/peak" LD_PRELOAD="$peak_lib" setarch "$(uname -m)" -R \
    "$qlxconv" convert "$1" "$dir/rss.wpc" >/dev/null 2>&1 || true
  cat "$dir/peak"
}

# exit_rss INPUT -> KiB: the kernel's figure at the exit (/usr/bin/time %M),
# the least of five runs, since it moves from run to run.
exit_rss() {
  local best=
  for _ in 1 2 3 4 5; do
    rm -f "$dir/rss.wpc"
    setarch "$(uname -m)" -R /usr/bin/time -o "$dir/time" -f %M "$qlxconv" convert "$1" "$dir/rss.wpc" >/dev/null 2>&1 || true
    local kib
    kib=$(tail -1 "$dir/time")
    if [ -z "$best" ] || [ "$kib" -lt "$best" ]; then best=$kib; fi
  done
  echo "$best"
}

echo "peak resident size of qlxconv convert:"
"$once" --write text 1024 "$dir/small.int"
"$once" --write content 67108864 "$dir/large.int"
small=$(peak_rss "$dir/small.int")
large=$(peak_rss "$dir/large.int")
echo "  read by the process: 1 KiB text: $small KiB; 64 MiB token content: $large KiB;" \
  "difference $((large - small)) KiB"
small=$(exit_rss "$dir/small.int")
large=$(exit_rss "$dir/large.int")
echo "  at the exit (least of five): 1 KiB text: $small KiB; 64 MiB token content: $large KiB;" \
  "difference $((large - small)) KiB"

if ! command -v strace >/dev/null; then
  echo "strace not found: system calls not counted"
  exit 0
fi

# calls LOG NAME SYSCALL: how often SYSCALL was made on the descriptor that
# the (last) open of NAME returned.
calls() {
  awk -v name="$2" -v call="$3" '
    index($0, "openat(") && index($0, "/" name "\"") { n = split($0, f, "= "); fd = f[n] + 0 }
    fd != "" && index($0, call "(" fd ",") == 1 { count++ }
    END { print count + 0 }' "$1"
}

echo "system calls of one conversion:"
for case in "a pages 512000" "b dense 262144" "c content 16777216"; do
  set -- $case
  strace -o "$dir/trace" -P "$dir/in.tmp" -P "$dir/out.wpc" "$once" "$2" "$3" "$dir" || true
  reads=$(calls "$dir/trace" in.tmp read)
  seeks=$(calls "$dir/trace" out.wpc lseek)
  writes=$(calls "$dir/trace" out.wpc write)
  pwrites=$(calls "$dir/trace" out.wpc pwrite64)
  blocks=$(($(stat -c %s "$dir/out.wpc") / 1024))
  echo "  ($1) $3 bytes ($(( ($3 + 8191) / 8192 )) requests of 8192): $reads reads;" \
    "$blocks blocks: $seeks seeks, $writes writes, $pwrites positioned writes"
done
