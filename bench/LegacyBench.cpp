// The legacy methods against the peer tools, in one run:
//   TUnARC (crunch, type 8; squash, type 9) against `arc p` and `nomarch -p`
//   on --mib MiB of text in 1 MiB files, archived by `arc a` / `arc aq`;
//   TUnZIP (shrink, implode, reduce) against `unzip -p` on the PKZIP
//   archives of the fixtures (reduce has no peer: no tool here decodes it).
// Peers write to /dev/null; ours write every file into a fresh folder and
// must report each entry intact. Each side runs --runs times (the ZIP
// fixtures, being small, 10 times as often); the best time counts.
//
// Usage: legacy_bench [--mib N] [--runs N] [--fixtures DIR]
#include <cstdio>
#include <cstring>

#include "bench/BenchCorpus.h"
#include "extract/UnARC.h"
#include "extract/UnZIP.h"

using namespace bench;

namespace {

// Extracts Archive into Out with an extractor of type T; false when an
// entry did not pass.
template <class T>
bool Ours(const fs::path& Archive, const fs::path& Out) {
  bool ok = true;
  T x;
  x.SetArchiveFile(Archive.string());
  x.SetExtractDir(Out.string());
  x.OnEnd = [&](TObject*, const std::string&, bool Pass) { ok = ok && Pass; };
  x.OnError = [&](TObject*, const std::string&, const std::string&, int32_t) { ok = false; };
  x.Extract();
  return ok;
}

struct TRow {
  std::string what;
  double ours;
  std::string peer;
  double theirs;  // < 0: no peer
};

}  // namespace

int main(int argc, char** argv) {
  size_t mib = 64;
  int runs = 3;
  std::string fixtures = "../shared/fixtures";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mib")) mib = size_t(std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--fixtures")) fixtures = argv[i + 1];
  }
  if (Sh("command -v arc >/dev/null && command -v nomarch >/dev/null && command -v unzip "
         ">/dev/null") != 0) {
    std::fprintf(stderr, "legacy_bench needs arc, nomarch and unzip (scripts/setup --bench)\n");
    return 1;
  }
  TQuiet quiet;
  rtl::SetMessageSink(&quiet);
  fs::path work = fs::temp_directory_path() / ("vor-legacy-bench-" + std::to_string(getpid()));
  fs::create_directories(work / "src");
  const size_t piece = size_t(1) << 20;
  {
    std::string text = Gather(mib * piece);
    for (size_t i = 0; i < mib; ++i)
      std::ofstream(work / "src" / ("P" + std::to_string(1000 + i) + ".TXT"), std::ios::binary)
          .write(text.data() + i * piece, std::streamsize(piece));
  }
  const std::string src = (work / "src").string();
  Sh("cd '" + src +
     "' && arc a ../CRUNCH.ARC *.TXT >/dev/null && arc aq ../SQUASH.ARC *.TXT "
     ">/dev/null");
  const fs::path out = work / "out";
  auto full = [&] {
    size_t n = 0;
    for (auto& e : fs::directory_iterator(out)) n += fs::file_size(e.path()) == piece ? 1 : 0;
    return n == mib;
  };
  auto any = [] { return true; };

  std::vector<TRow> rows;
  bool ok = true;
  for (const char* name : {"CRUNCH.ARC", "SQUASH.ARC"}) {
    const fs::path arc = work / name;
    TRow r{name, 0, "", 0};
    r.ours = Best(
        runs, out, [&] { ok = Ours<TUnARC>(arc, out) && ok; }, full);
    const double a = Best(
        runs, out, [&] { Sh("arc p '" + arc.string() + "' >/dev/null"); }, any);
    const double n = Best(
        runs, out, [&] { Sh("nomarch -p '" + arc.string() + "' >/dev/null"); }, any);
    r.peer = a <= n ? "arc p" : "nomarch -p";
    r.theirs = std::min(a, n);
    rows.push_back(r);
    std::printf("%s: arc p %.3f s, nomarch -p %.3f s\n", name, a, n);
  }
  for (const char* name : {"PKZ110ES.ZIP", "PKZ110EI.ZIP", "PKZ80B4.ZIP"}) {
    const fs::path zip = fs::path(fixtures) / "perf" / name;
    if (!fs::exists(zip)) continue;
    const bool reduce = std::strcmp(name, "PKZ80B4.ZIP") == 0;
    TRow r{name, 0, reduce ? "(no peer)" : "unzip -p", -1};
    r.ours = Best(
        runs * 10, out, [&] { ok = Ours<TUnZIP>(zip, out) && ok; }, any);
    if (!reduce)
      r.theirs = Best(
          runs * 10, out, [&] { Sh("unzip -p '" + zip.string() + "' >/dev/null"); }, any);
    rows.push_back(r);
  }

  std::printf("text corpus: %zu MiB in 1 MiB files; best of %d (ZIP fixtures: of %d)\n", mib, runs,
              runs * 10);
  std::printf("%-14s %9s  %-12s %9s  %s\n", "archive", "ours s", "peer", "peer s", "ratio");
  for (const TRow& r : rows) {
    if (r.theirs > 0)
      std::printf("%-14s %9.3f  %-12s %9.3f  %.2f\n", r.what.c_str(), r.ours, r.peer.c_str(),
                  r.theirs, r.ours / r.theirs);
    else
      std::printf("%-14s %9.3f  %-12s %9s  -\n", r.what.c_str(), r.ours, r.peer.c_str(), "-");
  }
  fs::remove_all(work);
  if (!ok) {
    std::fprintf(stderr, "an entry failed\n");
    return 1;
  }
  return 0;
}
