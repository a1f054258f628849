#!/usr/bin/env bash
# File Info benchmark: `vorcli info PATH` against `stat PATH` (GNU coreutils)
# on a few kinds of target, output to /dev/null, timed side by side in one
# run with hyperfine (no shell between). Both are one process start and a
# directory lookup; vorcli also reads the picture header and looks for a
# version resource.
#   bench/info_bench.sh [VORCLI]   (default: the bench preset's)
# Prints each command's mean time and the ratio stat time / vorcli time
# (above 1: vorcli is faster).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
vorcli=$(realpath "${1:-$root/build/bench/cli/vorcli}")
runs=${RUNS:-200}
source "$root/bench/common.sh"
bench_need info_bench hyperfine python3
targets=(
  "$root/README.md"
  "$root/tests/app/data/jfif_exif_thumb.jpg"
  "$root/tests/app/data/bmp_24.bmp"
  "$root/../shared/fixtures/sfx/lhmelt_sfx_winsfx32_213.exe"
  "$root/tests"
)
json=$(mktemp)
trap 'rm -f "$json"' EXIT
printf '%-32s %12s %12s %7s\n' target vorcli_ms stat_ms ratio
for t in "${targets[@]}"; do
  [ -e "$t" ] || continue
  hyperfine -N --warmup 5 --runs "$runs" --output null --export-json "$json" \
    "$vorcli info $t" "stat $t" >/dev/null 2>&1
  python3 - "$t" "$json" <<'PY'
import json, os, sys
res = json.load(open(sys.argv[2]))["results"]
ours, peer = res[0]["mean"], res[1]["mean"]
print("%-32s %12.3f %12.3f %7.2f" % (os.path.basename(sys.argv[1]), ours * 1000, peer * 1000, peer / ours))
PY
done
