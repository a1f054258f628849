#!/usr/bin/env bash
# Search and clean-up benchmarks, timed side by side in one run with
# hyperfine:
#  1. vorcli search over 100,000 descriptions (the databases of
#     show_bench_make) against one sqlite3 process scanning the same
#     descriptions with LIKE on value and key;
#  2. vorcli clean --dry-run over a tree of 200,000 files against
#     find TREE -type f | wc -l on the same tree.
#   bench/search_bench.sh [VORCLI] [SHOW_BENCH_MAKE] [WORKDIR]
# Prints each command's mean time and the ratio peer time / vorcli time
# (above 1: vorcli is faster), and the clean-up's peak memory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
vorcli=$(realpath "${1:-$root/build/bench/cli/vorcli}")
make=$(realpath "${2:-$root/build/bench/bench/show_bench_make}")
work=${3:-$root/build/search-bench}
runs=${RUNS:-20}
source "$root/bench/common.sh"
bench_need search_bench hyperfine sqlite3 python3 find
mkdir -p "$work"
work=$(realpath "$work")
cd "$work"

[ -f show.kvx ] || "$make" "$work"
if [ ! -d tree ]; then
  # 200 folders of 1,000 files, every name distinct but for 100 shared ones.
  python3 - <<'PY'
import os
for d in range(200):
    p = "tree/d%03d" % d
    os.makedirs(p)
    for f in range(1000):
        name = "shared%03d.txt" % f if f < 100 and d % 2 else "f%03d_%04d.dat" % (d, f)
        open(os.path.join(p, name), "w").close()
PY
fi

json=$(mktemp)
trap 'rm -f "$json"' EXIT
report() { bench_report "$1" "$json"; }
word=file054242
hyperfine -N --warmup 2 --runs "$runs" --output null --export-json "$json" \
  "$vorcli search $word --db $work/show.kvx" \
  "sqlite3 $work/show.sqlite \"SELECT key FROM t WHERE value LIKE '%$word%' OR key LIKE '%$word%' ORDER BY key\"" \
  >/dev/null
report "search 100,000 vs sqlite3 LIKE"
hyperfine -N --warmup 2 --runs "$runs" --output null --export-json "$json" \
  "$vorcli show /bench/dir42/file054242.txt --db $work/show.kvx" \
  "sqlite3 $work/show.sqlite \"SELECT count(*) FROM t\"" >/dev/null
report "(open alone: show vs sqlite3 count)"
hyperfine -N --warmup 2 --runs "$runs" --output null --export-json "$json" \
  "$vorcli clean --dry-run --root $work/tree --db $work/one.kvx" \
  "bash -c 'find $work/tree -type f | wc -l'" >/dev/null
report "clean --dry-run 200,000 vs find"
if [ -x /usr/bin/time ]; then
  /usr/bin/time -f "clean --dry-run peak memory: %M KiB" \
    "$vorcli" clean --dry-run --root "$work/tree" --db "$work/one.kvx" >/dev/null
fi
