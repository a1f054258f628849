#!/usr/bin/env bash
# Listing benchmark: vorcli list against unzip -l, bsdtar -tf, lsar and 7z l
# on the same archives, all output to /dev/null, timed side by side in one
# run with hyperfine.
#   bench/list_bench.sh [VORCLI] [WORKDIR]
# The archives are made once with the real archivers (zip, tar, jlha, arj,
# gcab) in WORKDIR (default build/list-bench): a ZIP of 100,000 small
# entries and archives of 20,000 files. Prints, per archive, each tool's
# mean time and the ratio of the fastest peer's time to vorcli's (above 1:
# vorcli is faster).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
vorcli=${1:-$root/build/bench/cli/vorcli}
work=${2:-$root/build/list-bench}
runs=${RUNS:-10}
for t in zip tar jlha arj gcab hyperfine unzip bsdtar lsar 7z python3; do
  command -v "$t" >/dev/null || { echo "list_bench: $t is missing (scripts/setup --bench; jlha-utils)" >&2; exit 1; }
done
[ -x "$vorcli" ] || { echo "list_bench: no vorcli at $vorcli" >&2; exit 1; }
vorcli=$(realpath "$vorcli")
mkdir -p "$work"
cd "$work"

# N small text files under tree-N/, in 100 folders.
make_tree() {
  local n=$1 dir=tree-$1
  [ -f "$dir/.done" ] && return
  rm -rf "$dir"
  python3 - "$dir" "$n" <<'PY'
import os, sys
d, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    sub = os.path.join(d, "d%02d" % (i % 100))
    os.makedirs(sub, exist_ok=True)
    with open(os.path.join(sub, "file%06d.txt" % i), "w") as f:
        f.write(("entry %d " % i) * (1 + i % 20) + "\n")
PY
  touch "$dir/.done"
}

make_archives() {
  make_tree 100000
  make_tree 20000
  [ -f zip100k.zip ] || (cd tree-100000 && zip -q -r ../zip100k.zip d*)
  [ -f zip20k.zip ] || (cd tree-20000 && zip -q -r ../zip20k.zip d*)
  [ -f tar20k.tar ] || (cd tree-20000 && tar -cf ../tar20k.tar d*)
  [ -f lzh20k.lzh ] || (cd tree-20000 && jlha a ../lzh20k.lzh d* >/dev/null)
  [ -f arj20k.arj ] || (cd tree-20000 && arj a -r -y -x.done ../arj20k.arj '*' >/dev/null)
  [ -f cab20k.cab ] || (cd tree-20000 && gcab -c -z ../cab20k.cab d*/*)
}
make_archives

# The peers that read an archive (a peer that refuses it is left out).
peers_for() {
  local a=$1 out=()
  [[ $a == *.zip ]] && out+=("unzip -l $a")
  bsdtar -tf "$a" >/dev/null 2>&1 && out+=("bsdtar -tf $a")
  lsar "$a" >/dev/null 2>&1 && out+=("lsar $a")
  7z l "$a" >/dev/null 2>&1 && out+=("7z l $a")
  printf '%s\n' "${out[@]}"
}

printf '%-12s %-22s %10s\n' archive tool mean_ms
summary=()
for a in zip100k.zip zip20k.zip tar20k.tar lzh20k.lzh arj20k.arj cab20k.cab; do
  mapfile -t peers < <(peers_for "$a")
  n=$("$vorcli" list "$a" | tail -1 | cut -f2)
  cmds=("$vorcli list $a" "${peers[@]}")
  hyperfine -N --warmup 2 --runs "$runs" --output null --export-json "$a.json" "${cmds[@]}" >/dev/null 2>&1
  python3 - "$a" "$n" "$a.json" <<'PY'
import json, sys
a, n, path = sys.argv[1], sys.argv[2], sys.argv[3]
res = json.load(open(path))["results"]
ours = res[0]["mean"]
for r in res:
    tool = r["command"].replace(" " + a, "").split("/")[-1]
    print("%-12s %-22s %10.1f" % (a, tool, r["mean"] * 1000))
best = min(res[1:], key=lambda r: r["mean"])
print("%-12s %d entries: fastest peer %s, ratio %.2f (peer time / vorcli time)" %
      (a, int(n), best["command"].split()[0], best["mean"] / ours))
PY
done
