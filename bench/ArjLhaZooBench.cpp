// arjlhazoo_bench: ARJ, LHA and ZOO extraction by vorcli against the fastest
// peers, side by side in one run. Every tool runs as its own process; the
// peers write to /dev/null (7z e -so, arj p, bsdtar -xOf, lhasa pq, jlha pq,
// unar -o -), vorcli writes its file into an empty folder (so it does a
// little more). The table gives the median wall time of several runs, the
// peak resident memory, and vorcli's time as a ratio of the fastest peer's
// (below 1: vorcli is faster). vorcli's output is compared with the input
// once per archive.
//
// Corpora, made at start from what the machine has: text (the text files
// under /usr/include and /usr/share/doc, sorted by path, as extract_bench
// takes them) and binary (the shared libraries under /usr/lib, sorted), N
// MiB each, in one file. Archives: ARJ -m1 and -m4 (arj), -lh5- (jlha) and
// -lh1- (the jLHA library through a small Java program, the only -lh1-
// writer here). ZOO has no writer here: its rows use the largest ZOO
// fixtures (argument 3, the fixtures folder).
//
// The work folder is made in the temporary folder ($TMPDIR, else /tmp).
//
// Usage: arjlhazoo_bench [MEGABYTES [RUNS [FIXTURES]]]   (defaults 64, 5)
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchCorpus.h"
#include "bench/ProcessBench.h"
#include "rtl/FileSys.h"

#ifndef VORCLI_PATH
#error "VORCLI_PATH must name the vorcli executable"
#endif

namespace fs = std::filesystem;

namespace {

using bench::Have;
using bench::TRow;

void Must(const std::string& Command) { bench::Must("arjlhazoo_bench", Command); }

using bench::Gather;

TRow Measure(const std::string& Tool, const std::string& Command, const std::string& Out,
             int Runs) {
  return bench::Measure("arjlhazoo_bench", Tool, Command, Out, Runs, true);
}

// The Java program that writes an LZH archive with the jLHA library: one
// entry per file, level-1 headers, the given method.
const char* kMkLzh = R"(import jp.gr.java_conf.dangan.util.lha.*;
import java.io.*;
public class MkLzh {
  public static void main(String[] a) throws Exception {
    LhaOutputStream out = new LhaOutputStream(new BufferedOutputStream(new FileOutputStream(a[0])));
    byte[] buf = new byte[65536];
    for (int i = 2; i < a.length; i++) {
      File f = new File(a[i]);
      LhaHeader h = new LhaHeader(f.getName());
      h.setCompressMethod(a[1]);
      h.setHeaderLevel(1);
      h.setOriginalSize(f.length());
      out.putNextEntry(h);
      InputStream in = new BufferedInputStream(new FileInputStream(f));
      for (int n; (n = in.read(buf)) > 0;) out.write(buf, 0, n);
      in.close();
      out.closeEntry();
    }
    out.close();
  }
}
)";

struct TPeer {
  const char* name;
  const char* command;  // %s: the archive
};

struct TCase {
  std::string what;
  std::string archive;
  std::string original;  // the file vorcli must produce ("" : not compared)
  std::string outName;   // its name in the output folder
  std::vector<TPeer> peers;
};

std::string Format(const char* Pattern, const std::string& Arg) {
  std::string s = Pattern;
  size_t at = s.find("%s");
  if (at != std::string::npos) s.replace(at, 2, "'" + Arg + "'");
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  std::string fixtures = argc > 3 ? argv[3] : "";
  for (const char* tool :
       {"arj", "7z", "bsdtar", "lhasa", "jlha", "java", "javac", "unar", "/usr/bin/time"})
    if (!Have(tool)) {
      std::fprintf(stderr, "arjlhazoo_bench: %s is missing (scripts/setup --bench)\n", tool);
      return 1;
    }
  std::string tmpl = rtl::TempFolder() + "arjlhazoo-bench-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::fprintf(stderr, "arjlhazoo_bench: cannot make %s\n", tmpl.c_str());
    return 1;
  }
  const std::string dir = tmpl, vor = VORCLI_PATH, jar = "/usr/share/java/jlha.jar";
  const size_t size = mb << 20;
  auto isText = [](const fs::path&, const std::string& s) {
    return s.size() > 2 && !(uint8_t(s[0]) == 0x1F && uint8_t(s[1]) == 0x8B) &&
           s.find('\0') == std::string::npos;
  };
  auto isLib = [](const fs::path& p, const std::string&) {
    return p.string().find(".so") != std::string::npos;
  };
  std::ofstream(dir + "/TEXT.TXT", std::ios::binary)
      << Gather({"/usr/include", "/usr/share/doc"}, size, isText);
  std::ofstream(dir + "/BINARY.BIN", std::ios::binary) << Gather({"/usr/lib"}, size, isLib);
  std::ofstream(dir + "/MkLzh.java") << kMkLzh;
  Must("cd '" + dir + "' && javac -cp " + jar + " MkLzh.java");

  const std::vector<TPeer> arjPeers = {{"7z", "7z e -so %s > /dev/null"},
                                       {"arj", "arj p %s > /dev/null"}};
  const std::vector<TPeer> lh5Peers = {{"bsdtar", "bsdtar -xOf %s > /dev/null"},
                                       {"lhasa", "lhasa pq %s > /dev/null"},
                                       {"7z", "7z e -so %s > /dev/null"}};
  const std::vector<TPeer> lh1Peers = {{"jlha", "jlha pq %s > /dev/null"},
                                       {"lhasa", "lhasa pq %s > /dev/null"}};
  std::vector<TCase> cases;
  for (const char* corpus : {"TEXT.TXT", "BINARY.BIN"}) {
    const std::string in = dir + "/" + corpus, tag = corpus[0] == 'T' ? "text" : "binary";
    for (const char* m : {"1", "4"}) {
      const std::string a = dir + "/m" + m + tag + ".arj";
      Must("cd '" + dir + "' && arj a -m" + m + " -y '" + a + "' " + corpus + " > /dev/null");
      cases.push_back({"ARJ -m" + std::string(m) + " " + tag, a, in, corpus, arjPeers});
    }
    for (const char* m : {"-lh5-", "-lh1-"}) {
      const std::string a = dir + "/" + std::string(m).substr(1, 3) + tag + ".lzh";
      Must("cd '" + dir + "' && java -cp " + jar + ":. MkLzh '" + a + "' " + m + " " + corpus);
      cases.push_back(
          {std::string(m) + " " + tag, a, in, corpus, m[3] == '5' ? lh5Peers : lh1Peers});
    }
  }
  if (!fixtures.empty())
    for (const char* z : {"zoo/SHLZW.ZOO", "zoo/SHLZH.ZOO"})
      cases.push_back({std::string("ZOO ") + z,
                       fixtures + "/" + z,
                       "",
                       "",
                       {{"unar", "unar -q -o - %s > /dev/null"}}});

  std::printf("corpora: %zu MiB text, %zu MiB binary; %d runs each, median\n\n", mb, mb, runs);
  std::printf("%-22s %-8s %8s %9s %8s\n", "archive", "tool", "seconds", "peak KiB", "ratio");
  const std::string out = dir + "/out";
  bool same = true;
  for (const TCase& c : cases) {
    TRow ours = Measure(
        "vorcli", "'" + vor + "' extract '" + c.archive + "' '" + out + "' > /dev/null", out, runs);
    if (!c.original.empty())
      same =
          same &&
          std::system(("cmp -s '" + c.original + "' '" + out + "/" + c.outName + "'").c_str()) == 0;
    std::vector<TRow> peers;
    for (const TPeer& p : c.peers)
      peers.push_back(Measure(p.name, Format(p.command, c.archive), out, runs));
    const TRow& fastest =
        *std::min_element(peers.begin(), peers.end(),
                          [](const TRow& a, const TRow& b) { return a.seconds < b.seconds; });
    std::printf("%-22s %-8s %8.3f %9ld %8.2f\n", c.what.c_str(), "vorcli", ours.seconds, ours.rssKb,
                ours.seconds / fastest.seconds);
    for (const TRow& p : peers)
      std::printf("%-22s %-8s %8.3f %9ld\n", "", p.tool.c_str(), p.seconds, p.rssKb);
  }
  std::printf("\nratio: vorcli / the fastest peer of the row (below 1: vorcli is faster)\n");
  std::printf("vorcli's outputs identical to the inputs: %s\n", same ? "yes" : "NO");
  Must("rm -rf '" + dir + "'");
  return same ? 0 : 1;
}
