// Inflate throughput against zlib, libdeflate and `gzip -dc`, in one run.
//
// Two corpora of 64 MiB are made at start, reproducibly from what the
// machine has: "text" from the text files under /usr/include,
// /usr/share/doc and /usr/share/common-licenses (sorted by path, files
// with NUL bytes or compressed ones left out), "binary" from the ELF files
// under /usr/lib/x86_64-linux-gnu, /usr/lib and /usr/bin. Each is
// compressed with zlib at level 6 (raw deflate, and a gzip file for gzip).
// Every decoder decompresses it once per round, the decoders interleaved;
// the best processor time counts (this thread's, and gzip's as a child
// process, so that other load on the machine does not distort the ratios),
// and each round's ratios to libdeflate are printed too.
//
// Usage: inflate_bench [--mib N] [--runs ROUNDS] [--keep DIR]
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <time.h>

#include "decode/Crc.h"
#include "decode/Inflate.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

bool ReadFile(const fs::path& p, Bytes& out, size_t limit) {
  std::ifstream f(p, std::ios::binary);
  std::error_code ec;
  const auto size = fs::file_size(p, ec);
  if (!f || ec) return false;
  out.resize(std::min(size_t(size), limit));
  f.read(reinterpret_cast<char*>(out.data()), std::streamsize(limit));
  out.resize(size_t(f.gcount()));
  return true;
}

// Files under the roots, sorted by path, accepted by Keep, concatenated up
// to Size bytes (and repeated from the start when the machine has too few).
Bytes Gather(const std::vector<std::string>& roots, size_t Size,
             const std::function<bool(const Bytes&)>& Keep) {
  std::vector<fs::path> files;
  for (const auto& r : roots) {
    std::error_code ec;
    if (!fs::is_directory(r, ec)) continue;
    for (auto it =
             fs::recursive_directory_iterator(r, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      std::error_code e2;
      if (it->is_symlink(e2) || !it->is_regular_file(e2)) continue;
      auto sz = it->file_size(e2);
      if (e2 || sz == 0 || sz > (16u << 20)) continue;
      files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  Bytes all;
  all.reserve(Size);
  Bytes buf;
  for (int pass = 0; pass < 4 && all.size() < Size; ++pass) {
    for (const auto& f : files) {
      if (!ReadFile(f, buf, 16u << 20) || !Keep(buf)) continue;
      size_t n = std::min(buf.size(), Size - all.size());
      all.insert(all.end(), buf.begin(), buf.begin() + ptrdiff_t(n));
      if (all.size() >= Size) break;
    }
    if (all.empty()) break;
  }
  return all;
}

bool IsText(const Bytes& b) {
  if (b.size() >= 2 && ((b[0] == 0x1F && b[1] == 0x8B) || (b[0] == 'B' && b[1] == 'Z')))
    return false;
  return std::find(b.begin(), b.end(), uint8_t(0)) == b.end();
}
bool IsElf(const Bytes& b) {
  return b.size() > 4 && std::memcmp(b.data(),
                                     "\x7F"
                                     "ELF",
                                     4) == 0;
}

// zlib at level 6; WindowBits -15 raw deflate, 31 gzip.
Bytes Compress(const Bytes& in, int WindowBits) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, WindowBits, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, uLong(in.size())));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Processor time of this thread plus that of finished child processes
// (gzip), so that other load on the machine does not count.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9 + double(ru.ru_utime.tv_sec) +
         double(ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// One decoder under test: Run returns the size it decoded, or SIZE_MAX on
// failure.
struct TRow {
  std::string name;
  std::function<size_t()> run;
  bool toBuffer = true;  // false: the output goes elsewhere, only its size counts
  bool ok = true;
  double best = 1e30;
  std::vector<double> secs;  // one per round
};

// Rounds of one call of every row, interleaved (the order rotates from
// round to round) so that a change of the machine's load or clock falls on
// all rows alike; each row keeps its times. Check tells whether a call's
// result is right (it may look at the output left behind).
void Interleave(std::vector<TRow>& Rows, int Rounds,
                const std::function<bool(const TRow&, size_t)>& Check) {
  for (int r = 0; r < Rounds; ++r) {
    for (size_t k = 0; k < Rows.size(); ++k) {
      TRow& row = Rows[(size_t(r) + k) % Rows.size()];
      const double t0 = CpuSeconds();
      const size_t n = row.run();
      const double t = CpuSeconds() - t0;
      row.ok = row.ok && Check(row, n);
      row.secs.push_back(t);
      row.best = std::min(row.best, t);
    }
  }
}

// Hands decoded pieces on into one large buffer, as a file cache would.
struct TBufferSink : TDecodeSink {
  uint8_t* p;
  size_t left;
  bool Write(const uint8_t* Data, size_t Size) override {
    if (Size > left) return false;
    std::memcpy(p, Data, Size);
    p += Size;
    left -= Size;
    return true;
  }
};

void Corpus(const char* Name, const Bytes& raw, int Runs, const std::string& Keep) {
  const Bytes def = Compress(raw, -15);
  const Bytes gz = Compress(raw, 31);
  const uint32_t want = Crc32(raw.data(), raw.size());
  Bytes out(raw.size());
  constexpr size_t kFailed = SIZE_MAX;
  std::vector<TRow> rows;

  TInflate inf;
  rows.push_back({"vor TInflate::DecodeInto (32 KiB input pieces)", [&] {
                    TDecodeSpanSource src(def.data(), def.size(), 32768);
                    size_t got = 0;
                    return inf.DecodeInto(src, out.data(), out.size(), got) == TInflateResult::Ok
                               ? got
                               : kFailed;
                  }});
  rows.push_back({"vor TInflate::Decode (window, 32 KiB pieces)", [&] {
                    TDecodeSpanSource src(def.data(), def.size(), 32768);
                    TBufferSink sink;
                    sink.p = out.data();
                    sink.left = out.size();
                    inf.Reset();
                    return inf.Decode(src, sink) == TInflateResult::Ok ? out.size() - sink.left
                                                                       : kFailed;
                  }});
  rows.push_back({"zlib " ZLIB_VERSION " inflate (whole buffer)", [&] {
                    z_stream z{};
                    inflateInit2(&z, -15);
                    z.next_in = const_cast<Bytef*>(def.data());
                    z.avail_in = uInt(def.size());
                    z.next_out = out.data();
                    z.avail_out = uInt(out.size());
                    int r = inflate(&z, Z_FINISH);
                    size_t got = z.total_out;
                    inflateEnd(&z);
                    return r == Z_STREAM_END ? got : kFailed;
                  }});
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  rows.push_back({"libdeflate " LIBDEFLATE_VERSION_STRING " (whole buffer)", [&] {
                    size_t got = 0;
                    return libdeflate_deflate_decompress(d, def.data(), def.size(), out.data(),
                                                         out.size(), &got) == LIBDEFLATE_SUCCESS
                               ? got
                               : kFailed;
                  }});
  const size_t kLibdeflate = rows.size() - 1;

  fs::path dir = Keep.empty() ? fs::temp_directory_path() : fs::path(Keep);
  fs::path gzPath = dir / (std::string("vor-inflate-bench-") + Name + ".gz");
  {
    std::ofstream f(gzPath, std::ios::binary);
    f.write(reinterpret_cast<const char*>(gz.data()), std::streamsize(gz.size()));
  }
  const std::string cmd = "gzip -dc '" + gzPath.string() + "' > /dev/null";
  // gzip writes to /dev/null: its exit code tells, not the buffer.
  rows.push_back({"gzip -dc (process, to /dev/null)",
                  [&] { return std::system(cmd.c_str()) == 0 ? raw.size() : kFailed; }, false});

  // The output is checked after each call, on the buffer it left (outside
  // the timed part).
  Interleave(rows, Runs, [&](const TRow& row, size_t n) {
    return n == raw.size() && (!row.toBuffer || Crc32(out.data(), n) == want);
  });
  libdeflate_free_decompressor(d);
  if (Keep.empty()) fs::remove(gzPath);

  const double mb = double(raw.size()) / 1e6;
  std::printf(
      "\n%s corpus: %.1f MB, deflated %.1f MB (%.1f%%), best CPU time of %d interleaved rounds\n",
      Name, mb, double(def.size()) / 1e6, 100.0 * double(def.size()) / double(raw.size()), Runs);
  std::printf("  %-50s %9s %9s %9s\n", "decoder", "MB/s", "vs zlib", "vs libdef");
  const double zl = rows[2].best, ld = rows[kLibdeflate].best;
  for (const auto& r : rows)
    std::printf("  %-50s %9.0f %8.2fx %8.2fx%s\n", r.name.c_str(), mb / r.best, zl / r.best,
                ld / r.best, r.ok ? "" : "  (WRONG OUTPUT)");
  // Each round's own ratio to libdeflate, for the in-memory decoders.
  for (size_t i = 0; i < 2; ++i) {
    std::printf("  %s / libdeflate by round:", i == 0 ? "DecodeInto" : "Decode");
    std::vector<double> ratios;
    for (size_t k = 0; k < rows[i].secs.size(); ++k) {
      ratios.push_back(rows[kLibdeflate].secs[k] / rows[i].secs[k]);
      std::printf(" %.3f", ratios.back());
    }
    // The two ran back to back in each round, so a round's ratio is what
    // load that comes and goes disturbs least; their median is the figure
    // to quote (the best times above compare two different moments).
    std::sort(ratios.begin(), ratios.end());
    std::printf("  (median %.3fx)\n", ratios[ratios.size() / 2]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  size_t mib = 64;
  int runs = 15;
  std::string keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mib"))
      mib = size_t(std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--runs"))
      runs = std::max(1, std::atoi(argv[i + 1]));
    else if (!std::strcmp(argv[i], "--keep"))
      keep = argv[i + 1];
  }
  const size_t size = mib << 20;
  Bytes text =
      Gather({"/usr/include", "/usr/share/doc", "/usr/share/common-licenses"}, size, IsText);
  Bytes bin = Gather({"/usr/lib/x86_64-linux-gnu", "/usr/lib", "/usr/bin"}, size, IsElf);
  if (text.empty() || bin.empty()) {
    std::fprintf(stderr, "inflate_bench: no corpus files found\n");
    return 2;
  }
  Corpus("text", text, runs, keep);
  Corpus("binary", bin, runs, keep);
  return 0;
}
