#!/usr/bin/env bash
# LZX cabinet extraction: `vorcli extract` against `cabextract`, side by side
# in one run, into a memory file system (the huge cases unpack to 2 GiB
# each: never into a work tree). Cases: the two huge throughput cabinets
# (windows 15 and 21, long matches of one byte) and the window-21 fixture
# (14 MiB of real data: Huffman decoding and E8 translation).
#   bench/lzx_bench.sh [VORCLI]      RUNS=n (default 3), OUT=dir (default /dev/shm)
# Prints the median wall time of each tool and the ratio vorcli / cabextract
# (below 1: vorcli is faster); the outputs are compared by SHA-256 once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
vorcli=$(realpath "${1:-$root/build/native/cli/vorcli}")
runs=${RUNS:-3}
command -v cabextract >/dev/null || { echo "lzx_bench: cabextract is missing (scripts/setup --bench)" >&2; exit 1; }
work=$(mktemp -d "${OUT:-/dev/shm}/lzx_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cases=(
  "$root/../shared/lzx-cases/huge-lzx15.cab"
  "$root/../shared/lzx-cases/huge-lzx21.cab"
  "$root/../shared/fixtures/cab/lzx21_large_files.cab"
)
# Seconds of one run of a command, output thrown away with the folder.
timed() {
  local dir=$1
  shift
  mkdir -p "$dir"
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc
}
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
printf '%-24s %10s %12s %7s\n' case vorcli_s cabextract_s ratio
for c in "${cases[@]}"; do
  [ -f "$c" ] || continue
  ours=() peer=()
  for ((i = 0; i < runs; ++i)); do
    ours+=("$(timed "$work/v" "$vorcli" extract "$c" "$work/v")")
    if [ "$i" -eq 0 ]; then vsum=$(cat "$work"/v/* | sha256sum); fi
    rm -rf "$work/v"
    peer+=("$(timed "$work/c" cabextract -q -d "$work/c" "$c")")
    if [ "$i" -eq 0 ]; then csum=$(cat "$work"/c/* | sha256sum); fi
    rm -rf "$work/c"
  done
  [ "$vsum" = "$csum" ] || { echo "lzx_bench: $(basename "$c"): outputs differ" >&2; exit 1; }
  o=$(median "${ours[@]}")
  p=$(median "${peer[@]}")
  printf '%-24s %10.3f %12.3f %7.2f\n' "$(basename "$c")" "$o" "$p" "$(echo "$o / $p" | bc -l)"
done
