#!/usr/bin/env bash
# extract_speed: every extraction speed case side by side in one run, vorcli
# against every peer that extracts the same archive here, each printed as a
# ratio of vorcli's time to the FASTEST peer's (below 1: vorcli is faster).
#
# Cases (corpora made at start, reproducibly, from what the machine has):
#   ZIP text / binary      one 64 MiB file, zip -6      unzip, bsdtar, 7z
#   CAB text / binary      one 64 MiB file, gcab -z     gcab, cabextract, bsdtar
#   small TAR / CAB / ZIP  20,000 files of 0-4 KiB, 3 text : 1 binary
#                                                       tar, bsdtar / gcab, cabextract,
#                                                       bsdtar / unzip, bsdtar, 7z
#   TAR one member         the 64 MiB text file         tar, bsdtar
#   gzip to a file         text / binary, gzip -6       libdeflate-gunzip -c, gzip -dc
#   inflate in memory      inflate_bench (TInflate against zlib and libdeflate), when given
# Text is the text files under /usr/include and /usr/share/doc (sorted by
# path), binary the shared libraries under /usr/lib (sorted), as the other
# benchmarks take them. Every tool runs as its own process (hyperfine, the
# shell's start subtracted) into a fresh output folder; the work folder is
# on a memory file system when one is writable (/dev/shm), else in the
# temporary folder, and the output says which. vorcli's outputs are
# compared with the inputs once per case.
#
# Usage: extract_speed.sh VORCLI [INFLATE_BENCH|-] [MIB [RUNS]]   (defaults 64, 10)
# EXTRACT_CASES="small-cab tar-member" runs only the cases named.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
vor=${1:?usage: extract_speed.sh VORCLI [INFLATE_BENCH|-] [MIB [RUNS]]}
inflate=${2:--}
mib=${3:-64}
runs=${4:-10}
# Absolute, since the run works in its own folder.
vor=$(cd "$(dirname "$vor")" && pwd)/$(basename "$vor")
[ "$inflate" = "-" ] || inflate=$(cd "$(dirname "$inflate")" && pwd)/$(basename "$inflate")
bench_need extract_speed hyperfine python3 tar bsdtar gcab cabextract unzip zip 7z gzip \
  libdeflate-gunzip cmp diff

if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  base=/dev/shm where="a memory file system (/dev/shm)"
else
  base=${TMPDIR:-/tmp} where="the temporary folder $base (no memory file system can be used here)"
fi
work=$(mktemp -d "$base/extract-speed.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "extract_speed: work folder $work, on $where"
echo "corpora: $mib MiB text and binary, 20,000 small files; $runs runs per tool"

# The corpora and the small-file tree, reproducibly.
python3 - "$mib" <<'PY'
import os, random, sys
size = int(sys.argv[1]) << 20
def gather(roots, take):
    files = []
    for r in roots:
        for d, _, names in os.walk(r):
            for n in names:
                p = os.path.join(d, n)
                if os.path.isfile(p) and not os.path.islink(p):
                    files.append(p)
    out = bytearray()
    for p in sorted(files):
        if len(out) >= size:
            break
        try:
            s = open(p, "rb").read()
        except OSError:
            continue
        if take(p, s):
            out += s
    if not out:
        out = bytearray(b"nothing found on this machine\n")
    while len(out) < size:
        out += out[: size - len(out)]
    return bytes(out[:size])
text = gather(["/usr/include", "/usr/share/doc"],
               lambda p, s: len(s) > 2 and s[:2] != b"\x1f\x8b" and b"\0" not in s)
binary = gather(["/usr/lib"], lambda p, s: ".so" in p)
open("TEXT.TXT", "wb").write(text)
open("BINARY.BIN", "wb").write(binary)
rng = random.Random(17)
names = []
for i in range(20000):
    folder = "small/d%02d/s%d" % (i % 50, (i // 50) % 4)
    os.makedirs(folder, exist_ok=True)
    n = rng.randint(0, 4096)
    src, ext = (binary, ".bin") if i % 4 == 3 else (text, ".txt")
    at = rng.randrange(0, len(src) - n)
    name = "%s/f%05d%s" % (folder, i, ext)
    open(name, "wb").write(src[at:at + n])
    names.append(name[len("small/"):])
open("small.list", "w").write("\n".join(names) + "\n")
PY

for pair in text:TEXT.TXT binary:BINARY.BIN; do
  t=${pair%%:*} c=${pair#*:}
  zip -q -6 "$t.zip" "$c"
  gcab -z -c "$t.cab" "$c"
  gzip -6 -c "$c" > "$t.gz"
done
tar -cf big.tar TEXT.TXT
(cd small && tar -cf ../small.tar -T ../small.list &&
  gcab -z -c ../small.cab $(cat ../small.list) &&
  zip -q -6 ../small.zip -@ < ../small.list)

# case NAME ARCHIVE CHECK -- PEER-NAME PEER-COMMAND ...: vorcli and the peers
# into out/ (the peers' commands use $A for the archive); CHECK compares
# vorcli's output with the inputs once.
rows=()
case_run() {
  local name=$1 arc=$2 check=$3
  shift 4
  case " ${EXTRACT_CASES:-$name} " in *" $name "*) ;; *) return 0 ;; esac
  local names=(vorcli) cmds=("'$vor' extract '$arc' out -q")
  while [ $# -ge 2 ]; do
    names+=("$1")
    cmds+=("${2//\$A/$arc}")
    shift 2
  done
  rm -rf out && mkdir out && "$vor" extract "$arc" out -q
  local same=yes
  eval "$check" || same=NO
  local args=() i
  for i in "${!cmds[@]}"; do args+=(-n "${names[$i]}" "${cmds[$i]}"); done
  hyperfine -w 1 -r "$runs" --style none --prepare 'rm -rf out && mkdir out' \
    --export-json "$name.json" "${args[@]}" >/dev/null
  rows+=("$name|$same")
}
case_run zip-text text.zip 'cmp -s TEXT.TXT out/TEXT.TXT' -- \
  unzip 'unzip -qq -o $A -d out' bsdtar 'bsdtar -xf $A -C out' 7z '7z x -y -oout $A >/dev/null'
case_run zip-binary binary.zip 'cmp -s BINARY.BIN out/BINARY.BIN' -- \
  unzip 'unzip -qq -o $A -d out' bsdtar 'bsdtar -xf $A -C out' 7z '7z x -y -oout $A >/dev/null'
case_run cab-text text.cab 'cmp -s TEXT.TXT out/TEXT.TXT' -- \
  gcab 'gcab -x -C out $A' cabextract 'cabextract -q -d out $A' bsdtar 'bsdtar -xf $A -C out'
case_run cab-binary binary.cab 'cmp -s BINARY.BIN out/BINARY.BIN' -- \
  gcab 'gcab -x -C out $A' cabextract 'cabextract -q -d out $A' bsdtar 'bsdtar -xf $A -C out'
case_run small-tar small.tar 'diff -r -q small out >/dev/null' -- \
  tar 'tar -xf $A -C out' bsdtar 'bsdtar -xf $A -C out'
case_run small-cab small.cab 'diff -r -q small out >/dev/null' -- \
  gcab 'gcab -x -C out $A' cabextract 'cabextract -q -d out $A' bsdtar 'bsdtar -xf $A -C out'
case_run small-zip small.zip 'diff -r -q small out >/dev/null' -- \
  unzip 'unzip -qq -o $A -d out' bsdtar 'bsdtar -xf $A -C out' 7z '7z x -y -oout $A >/dev/null'
case_run tar-member big.tar 'cmp -s TEXT.TXT out/TEXT.TXT' -- \
  tar 'tar -xf $A -C out' bsdtar 'bsdtar -xf $A -C out'
case_run gzip-text text.gz 'cmp -s TEXT.TXT out/TEXT.TXT' -- \
  libdeflate-gunzip 'libdeflate-gunzip -c $A > out/TEXT.TXT' gzip 'gzip -dc $A > out/TEXT.TXT'
case_run gzip-binary binary.gz 'cmp -s BINARY.BIN out/BINARY.BIN' -- \
  libdeflate-gunzip 'libdeflate-gunzip -c $A > out/BINARY.BIN' \
  gzip 'gzip -dc $A > out/BINARY.BIN'

echo
python3 - "${rows[@]}" <<'PY'
import json, statistics, sys
print("%-12s %-18s %10s %10s %9s %9s" % ("case", "tool", "median ms", "min ms", "ratio med", "ratio min"))
for row in sys.argv[1:]:
    name, same = row.split("|")
    res = json.load(open(name + ".json"))["results"]
    med = [statistics.median(r["times"]) for r in res]
    low = [min(r["times"]) for r in res]
    fm = min(range(1, len(res)), key=lambda i: med[i])
    fl = min(range(1, len(res)), key=lambda i: low[i])
    for i, r in enumerate(res):
        a = "%9.2f" % (med[0] / med[fm]) if i == 0 else ("fastest" if i == fm else "")
        b = "%9.2f" % (low[0] / low[fl]) if i == 0 else ("fastest" if i == fl else "")
        print("%-12s %-18s %10.1f %10.1f %9s %9s" % (name if i == 0 else "", r["command"],
                                                     med[i] * 1e3, low[i] * 1e3, a, b))
    if same != "yes":
        print("%-12s vorcli's output DIFFERS from the input" % "")
print("\nratio: vorcli's time / the fastest peer's, of the medians and of the best runs"
      " (below 1: vorcli is faster); hyperfine runs one tool's runs after the other's,"
      " so load that comes and goes moves the medians more than the minimums")
PY

if [ "$inflate" != "-" ]; then
  echo
  echo "inflate in memory (inflate_bench, one core):"
  "$inflate" --mib "$mib"
fi
