// What the extraction benchmarks share: the text corpus gathered from the
// machine, running a shell command, the best-of-N timer and a message sink
// that swallows the extractors' boxes.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "rtl/Shell.h"

namespace fs = std::filesystem;

namespace bench {

using Clock = std::chrono::steady_clock;

inline std::string ReadAll(const fs::path& P) {
  std::ifstream f(P, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline bool IsText(const std::string& S) { return S.find('\0') == std::string::npos; }

// Size bytes of the regular files under Roots, sorted by path, that Take
// accepts; repeated when short.
template <class F>
std::string Gather(std::initializer_list<const char*> Roots, size_t Size, F Take) {
  std::vector<fs::path> files;
  for (const char* root : Roots) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file(ec) && !it->is_symlink(ec)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  std::string out;
  for (const auto& p : files) {
    if (out.size() >= Size) break;
    std::string s = ReadAll(p);
    if (Take(p, s)) out += s;
  }
  if (out.empty()) out = "nothing found on this machine\n";
  while (out.size() < Size) out += out.substr(0, Size - out.size());
  out.resize(Size);
  return out;
}

// Text from the machine (no gzip files), Size bytes.
inline std::string Gather(size_t Size) {
  return Gather(
      {"/usr/include", "/usr/share/doc"}, Size, [](const fs::path&, const std::string& S) {
        return S.size() > 2 && !(uint8_t(S[0]) == 0x1F && uint8_t(S[1]) == 0x8B) && IsText(S);
      });
}

inline int Sh(const std::string& Cmd) { return std::system(Cmd.c_str()); }

class TQuiet : public rtl::TMessageSink {
  void Information(const std::string&, const std::string&) override {}
  void Error(const std::string&, const std::string&) override {}
  bool Confirm(const std::string&, const std::string&) override { return false; }
};

// Runs Body Runs times into a fresh Out folder; checks each result with
// Check; returns the best time in seconds (or -1 when a check failed).
template <class F, class C>
double Best(int Runs, const fs::path& Out, F Body, C Check) {
  double best = 1e30;
  for (int i = 0; i < Runs; ++i) {
    fs::remove_all(Out);
    fs::create_directories(Out);
    Sh("sync");
    auto t0 = Clock::now();
    Body();
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!Check()) return -1;
    best = std::min(best, s);
  }
  return best;
}

}  // namespace bench
