#!/usr/bin/env bash
# Description lookup benchmark, timed side by side in one run with
# hyperfine (no shell between, output to /dev/null):
#  1. vorcli show on a ZIP without a stored description (the text comes
#     from FILE_ID.DIZ inside it) against unzip -p ARCHIVE FILE_ID.DIZ;
#  2. vorcli show of a described file in a database of 100,000
#     descriptions against one sqlite3 process looking the key up in the
#     same descriptions. The first read-only show of a large database
#     walks its whole index and writes a lookup cache (kept here in
#     WORKDIR/cache); the warm-up runs do that, and the timed runs find the
#     key through the cache. The first, cache-building show is timed
#     separately (the cache removed before each of its runs) and reported
#     against the same peer, and so is the first show after a save by
#     vorcli set, which leaves the cache of the file it wrote;
#  3. the start-up floor: vorcli show of a described file in a database of
#     one description against sqlite3 :memory: 'select 1'.
#   bench/show_bench.sh [VORCLI] [SHOW_BENCH_MAKE] [WORKDIR]
# Prints each command's mean time and the ratio peer time / vorcli time
# (above 1: vorcli is faster).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
vorcli=$(realpath "${1:-$root/build/bench/cli/vorcli}")
make=$(realpath "${2:-$root/build/bench/bench/show_bench_make}")
work=${3:-$root/build/show-bench}
runs=${RUNS:-100}
source "$root/bench/common.sh"
bench_need show_bench hyperfine unzip zip sqlite3 python3
mkdir -p "$work"
work=$(realpath "$work")
cd "$work"
# vorcli's lookup caches go to the bench's own folder, not the user's.
export XDG_CACHE_HOME="$work/cache"

[ -f show.kvx ] || "$make" "$work"
if [ ! -f tool.zip ]; then
  rm -rf tool && mkdir -p tool/docs
  python3 - <<'PY'
import random
random.seed(7)
words = "alpha beta gamma delta tool file data value option run fast".split()
for i in range(200):
    with open("tool/docs/part%03d.c" % i, "w") as f:
        f.write(" ".join(random.choice(words) for _ in range(3000)))
with open("tool/FILE_ID.DIZ", "w") as f:
    f.write("Tool 1.0 - a small tool\r\nthat does one thing well\r\n")
open("tool/tool.exe", "wb").write(bytes(random.getrandbits(8) for _ in range(300000)))
PY
  (cd tool && zip -q -r ../tool.zip tool.exe docs FILE_ID.DIZ)
fi

json=$(mktemp)
trap 'rm -f "$json"' EXIT
key=/bench/dir42/file054242.txt
report() { bench_report "$1" "$json"; }
hyperfine -N --warmup 5 --runs "$runs" --output null --export-json "$json" \
  "$vorcli show $work/tool.zip --db $work/one.kvx" "unzip -p $work/tool.zip FILE_ID.DIZ" >/dev/null
report "zip FILE_ID.DIZ vs unzip -p"
hyperfine -N --warmup 5 --runs "$runs" --output null --export-json "$json" \
  "$vorcli show $key --db $work/show.kvx" \
  "sqlite3 $work/show.sqlite \"SELECT value FROM t WHERE key = '$key'\"" >/dev/null
report "100,000 items vs sqlite3"
hyperfine -N --runs 20 --prepare "rm -rf $XDG_CACHE_HOME" --output null --export-json "$json" \
  "$vorcli show $key --db $work/show.kvx" \
  "sqlite3 $work/show.sqlite \"SELECT value FROM t WHERE key = '$key'\"" >/dev/null
report "first show (builds the cache)"
# A save by vorcli set leaves the cache of the file it wrote: the show
# after it finds the key through that cache.
touch saved.txt
hyperfine -N --runs 20 --prepare "$vorcli set $work/saved.txt saved --db $work/show.kvx" \
  --output null --export-json "$json" \
  "$vorcli show $key --db $work/show.kvx" \
  "sqlite3 $work/show.sqlite \"SELECT value FROM t WHERE key = '$key'\"" >/dev/null
report "first show after a save"
if [ ! -f tiny.kvx ]; then
  echo described >tiny.txt
  "$vorcli" set "$work/tiny.txt" "one description" --db "$work/tiny.kvx"
fi
hyperfine -N --warmup 5 --runs "$runs" --output null --export-json "$json" \
  "$vorcli show $work/tiny.txt --db $work/tiny.kvx" "sqlite3 :memory: \"select 1\"" >/dev/null
report "1 item vs sqlite3 :memory:"
