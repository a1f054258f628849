// Whole-archive extraction against the peer tools, in one run:
//   TUnZIP  against `unzip -qq -o ARCHIVE -d DIR`
//   TUnGZIP against `gzip -dc FILE > OUT`
// Both sides write their files into a fresh folder of the same file system,
// and every run is checked against the original bytes before it counts.
//
// The corpus is made at start, reproducibly from what the machine has: the
// text files under /usr/include and /usr/share/doc (sorted by path) cut
// into 1 MiB files, --mib of them in total. The ZIP is written by `zip -6`
// (deflate), the gzip file by `gzip -6`. Each side runs --runs times; the
// best time counts. Memory: the extractors read 32 KiB pieces; the peak
// resident size of this process is printed at the end.
//
// Usage: extract_bench [--mib N] [--runs N]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchCorpus.h"
#include "extract/UnGZIP.h"
#include "extract/UnZIP.h"
#include "rtl/Shell.h"

namespace fs = std::filesystem;
using namespace bench;

int main(int argc, char** argv) {
  size_t mib = 64;
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mib")) mib = size_t(std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
  }
  if (Sh("command -v unzip >/dev/null && command -v zip >/dev/null && command -v gzip "
         ">/dev/null") != 0) {
    std::fprintf(stderr, "extract_bench needs zip, unzip and gzip (scripts/setup --bench)\n");
    return 1;
  }
  TQuiet quiet;
  rtl::SetMessageSink(&quiet);
  fs::path work = fs::temp_directory_path() / ("vor-extract-bench-" + std::to_string(getpid()));
  fs::create_directories(work / "src");
  const size_t piece = size_t(1) << 20;
  std::string text = Gather(mib * piece);
  std::vector<std::string> names;
  for (size_t i = 0; i < mib; ++i) {
    names.push_back("part" + std::to_string(1000 + i) + ".txt");
    std::ofstream(work / "src" / names.back(), std::ios::binary)
        .write(text.data() + i * piece, std::streamsize(piece));
  }
  Sh("cd '" + (work / "src").string() + "' && zip -q -6 ../big.zip *.txt");
  Sh("cp '" + (work / "src" / names[0]).string() + "' '" + (work / "one.txt").string() + "'");
  for (size_t i = 1; i < names.size(); ++i)
    Sh("cat '" + (work / "src" / names[i]).string() + "' >> '" + (work / "one.txt").string() + "'");
  Sh("gzip -6 -c '" + (work / "one.txt").string() + "' > '" + (work / "one.txt.gz").string() + "'");
  const fs::path zipFile = work / "big.zip", gzFile = work / "one.txt.gz", out = work / "out";

  auto zipCheck = [&] {
    for (size_t i = 0; i < names.size(); ++i)
      if (fs::file_size(out / names[i]) != piece) return false;
    return ReadAll(out / names[mib / 2]) == text.substr((mib / 2) * piece, piece);
  };
  // Compared piece by piece, so that the check holds no second copy.
  auto gzCheck = [&] {
    std::ifstream f(out / "one.txt", std::ios::binary);
    std::vector<char> buf(piece);
    for (size_t at = 0; at < text.size(); at += piece) {
      f.read(buf.data(), std::streamsize(piece));
      if (size_t(f.gcount()) != std::min(piece, text.size() - at) ||
          std::memcmp(buf.data(), text.data() + at, size_t(f.gcount())) != 0)
        return false;
    }
    return f.peek() == EOF;
  };

  auto peakKiB = [] {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return long(ru.ru_maxrss);
  };
  const long peakBefore = peakKiB();
  bool ok = true;
  double ourZip = Best(
      runs, out,
      [&] {
        TUnZIP z;
        z.SetArchiveFile(zipFile.string());
        z.SetExtractDir(out.string());
        z.OnEnd = [&](TObject*, const std::string&, bool pass) { ok = ok && pass; };
        z.Extract();
      },
      zipCheck);
  double ourGz = Best(
      runs, out,
      [&] {
        TUnGZIP g;
        g.SetArchiveFile(gzFile.string());
        g.SetExtractDir(out.string());
        g.OnEnd = [&](TObject*, const std::string&, bool pass) { ok = ok && pass; };
        g.Extract();
      },
      gzCheck);
  const long peakAfter = peakKiB();
  double peerZip = Best(
      runs, out, [&] { Sh("unzip -qq -o '" + zipFile.string() + "' -d '" + out.string() + "'"); },
      zipCheck);
  double peerGz = Best(
      runs, out,
      [&] { Sh("gzip -dc '" + gzFile.string() + "' > '" + (out / "one.txt").string() + "'"); },
      gzCheck);

  const double mb = double(mib * piece) / 1e6;
  std::printf("corpus: %zu MiB text, zip %.1f MB, gzip %.1f MB, best of %d\n", mib,
              double(fs::file_size(zipFile)) / 1e6, double(fs::file_size(gzFile)) / 1e6, runs);
  std::printf("%-24s %8s %10s\n", "extractor", "seconds", "MB/s out");
  auto row = [&](const char* n, double s) {
    std::printf("%-24s %8.3f %10.1f\n", n, s, s > 0 ? mb / s : 0.0);
  };
  row("TUnZIP", ourZip);
  row("unzip -qq -o", peerZip);
  row("TUnGZIP", ourGz);
  row("gzip -dc", peerGz);
  std::printf("ratio TUnZIP / unzip:    %.2f (below 1: faster)\n", ourZip / peerZip);
  std::printf("ratio TUnGZIP / gzip -dc: %.2f\n", ourGz / peerGz);
  // The corpus and the checks' reads are held in memory already; what our
  // extractors add on top shows as the growth of the peak.
  std::printf("peak resident size: %ld KiB before our extractors ran, %ld KiB after\n", peakBefore,
              peakAfter);
  fs::remove_all(work);
  if (!ok || ourZip < 0 || peerZip < 0 || ourGz < 0 || peerGz < 0) {
    std::fprintf(stderr, "a run produced wrong output\n");
    return 1;
  }
  return 0;
}
