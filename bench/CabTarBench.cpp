// cabtar_bench: cabinet and TAR extraction by vorcli against cabextract and
// tar, side by side in one run, on archives made here from the same inputs:
// a large MSZIP cabinet (gcab -z) and a TAR (tar). Every tool runs as its
// own process into an empty output folder; the table gives the median wall
// time of several runs, the peak resident memory, and vorcli's time as a
// ratio of the peer's (below 1: vorcli is faster). The outputs are compared
// byte for byte once.
//
// Usage: cabtar_bench [MEGABYTES [RUNS]]   (defaults 64 and 5); the work
// folder is made in the temporary folder ($TMPDIR, else /tmp).
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/ProcessBench.h"
#include "rtl/FileSys.h"

#ifndef VORCLI_PATH
#error "VORCLI_PATH must name the vorcli executable"
#endif

namespace {

using bench::Have;
using bench::TRow;

void Must(const std::string& Command) { bench::Must("cabtar_bench", Command); }

TRow Measure(const std::string& Tool, const std::string& Command, const std::string& Out,
             int Runs) {
  return bench::Measure("cabtar_bench", Tool, Command, Out, Runs, false);
}

// Inputs: text that compresses about 3:1 and random bytes that do not, in
// files from 1 KiB to a few MiB, some in folders.
void MakeInputs(const std::string& Dir, size_t Megabytes) {
  Must("mkdir -p '" + Dir + "/sub/deep'");
  std::mt19937 rng(12345);
  const char* words[] = {"archive", "cabinet ", "folder", "description ", "tool\n", "file ",
                         "data",    "block ",   "window", "stream\n",     "the ",   "of "};
  size_t total = Megabytes << 20, made = 0;
  for (int i = 0; made < total; ++i) {
    size_t size = std::min<size_t>(total - made, size_t(1024) << (i % 12));
    std::string name = Dir +
                       (i % 3 == 0   ? "/sub/"
                        : i % 3 == 1 ? "/sub/deep/"
                                     : "/") +
                       "f" + std::to_string(i) + (i % 4 == 3 ? ".bin" : ".txt");
    std::string data;
    data.reserve(size);
    while (data.size() < size) {
      if (i % 4 == 3)
        data.push_back(char(rng()));
      else
        data += words[rng() % 12];
    }
    data.resize(size);
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) std::exit(1);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    made += size;
  }
}

void Compare(const char* What, const TRow& Ours, const TRow& Peer) {
  std::printf("%-6s %-11s %8.3f s %8ld KiB\n", What, Ours.tool.c_str(), Ours.seconds, Ours.rssKb);
  std::printf("%-6s %-11s %8.3f s %8ld KiB\n", What, Peer.tool.c_str(), Peer.seconds, Peer.rssKb);
  std::printf("%-6s ratio vorcli/%s = %.2f\n\n", What, Peer.tool.c_str(),
              Ours.seconds / Peer.seconds);
}

}  // namespace

int main(int argc, char** argv) {
  size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  for (const char* tool : {"gcab", "cabextract", "tar", "/usr/bin/time"})
    if (!Have(tool)) {
      std::fprintf(stderr, "cabtar_bench: %s is missing (scripts/setup --bench)\n", tool);
      return 1;
    }
  std::string tmpl = rtl::TempFolder() + "cabtar-bench-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::fprintf(stderr, "cabtar_bench: cannot make %s\n", tmpl.c_str());
    return 1;
  }
  const std::string dir = tmpl, in = dir + "/in", vor = VORCLI_PATH;
  MakeInputs(in, mb);
  // Archive names list the inputs in one fixed order, relative to in/.
  Must("cd '" + in + "' && find . -type f | sed 's|^\\./||' | sort > ../list");
  Must("cd '" + in + "' && xargs gcab -z -c ../big.cab < ../list");
  Must("cd '" + in + "' && tar -cf ../big.tar -T ../list");
  std::printf("inputs: %zu MiB; cabinet %s; %d runs each, median\n\n", mb,
              (dir + "/big.cab").c_str(), runs);

  const std::string out = dir + "/out";
  TRow vc =
      Measure("vorcli",
              "'" + vor + "' extract '" + dir + "/big.cab' '" + out + "' --stored-dirs > /dev/null",
              out, runs);
  Must("cd '" + out + "' && find . -type f | sort | xargs cat | cksum > ../sum.vor.cab");
  TRow cx =
      Measure("cabextract", "cabextract -q -d '" + out + "' '" + dir + "/big.cab'", out, runs);
  Must("cd '" + out + "' && find . -type f | sort | xargs cat | cksum > ../sum.peer.cab");
  TRow vt =
      Measure("vorcli",
              "'" + vor + "' extract '" + dir + "/big.tar' '" + out + "' --stored-dirs > /dev/null",
              out, runs);
  Must("cd '" + out + "' && find . -type f | sort | xargs cat | cksum > ../sum.vor.tar");
  TRow tt = Measure("tar", "tar -xf '" + dir + "/big.tar' -C '" + out + "'", out, runs);
  Must("cd '" + out + "' && find . -type f | sort | xargs cat | cksum > ../sum.peer.tar");

  Compare("CAB", vc, cx);
  Compare("TAR", vt, tt);
  bool same =
      std::system(("cmp -s '" + dir + "/sum.vor.cab' '" + dir + "/sum.peer.cab' && cmp -s '" + dir +
                   "/sum.vor.tar' '" + dir + "/sum.peer.tar'")
                      .c_str()) == 0;
  std::printf("outputs identical to the peers': %s\n", same ? "yes" : "NO");
  Must("rm -rf '" + dir + "'");
  return same ? 0 : 1;
}
