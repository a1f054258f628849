# Shared by the hyperfine benchmark scripts (sourced, not run).

# bench_need NAME TOOL...: exits when a tool is missing.
bench_need() {
  local name=$1 t
  shift
  for t in "$@"; do
    command -v "$t" >/dev/null || { echo "$name: $t is missing (scripts/setup --bench)" >&2; exit 1; }
  done
}

# bench_report LABEL JSON: the mean of hyperfine's first command (vorcli)
# and second (the peer), and the ratio peer / vorcli (above 1: vorcli is
# faster).
bench_report() {
  python3 - "$1" "$2" <<'PY'
import json, sys
res = json.load(open(sys.argv[2]))["results"]
ours, peer = res[0]["mean"], res[1]["mean"]
print("%-34s vorcli %8.3f ms   peer %8.3f ms   ratio %5.2f" % (sys.argv[1], ours * 1e3, peer * 1e3, peer / ours))
PY
}
