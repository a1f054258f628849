// vorcli list: the entries of an archive, one line per listed entry.
//
//   list ARCHIVE [--filespec W] [--blank-dirs] [--page]
//
// Default output, tab-separated, one line per entry as the listing reports
// it: FileName, FileDate (YYYY-MM-DD HH:MM:SS), UnpackedSize, PackedSize,
// Ratio, MethodName, Method, CRC (8 lower-case hex digits), Encrypted (0 or
// 1); then "total", NumFiles, the unpacked and packed totals and their
// ratio. With --page: the five columns of the Archive File List page (File
// Name, Date, Size, Packed, Path) under their titles, sorted by file name as
// the page sorts them. Every error the listing reports goes to standard
// error as "FILE: message"; a run that fails exits with 1.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/Arkvue.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "rtl/Console.h"
#include "rtl/Locale.h"

namespace {

const char kUsage[] = "list ARCHIVE [--filespec W] [--blank-dirs] [--page]";

// Output gathered in one buffer and written in large pieces.
class TOut {
 public:
  ~TOut() { Flush(); }
  std::string& Buf() { return buf_; }
  void Line() {
    buf_ += '\n';
    if (buf_.size() >= (1u << 16)) Flush();
  }
  void Flush() {
    if (!buf_.empty()) std::fwrite(buf_.data(), 1, buf_.size(), stdout);
    buf_.clear();
  }

 private:
  std::string buf_;
};

void AppendNum(std::string& S, int64_t V) {
  char b[24];
  int n = std::snprintf(b, sizeof b, "%lld", static_cast<long long>(V));
  S.append(b, size_t(n));
}

void Append2(std::string& S, int V) {
  S += char('0' + V / 10 % 10);
  S += char('0' + V % 10);
}

// A date-time value as YYYY-MM-DD HH:MM:SS (to the nearest second).
void AppendDate(std::string& S, TDateTime D) {
  if (!std::isfinite(D)) D = 0;
  int64_t secs = static_cast<int64_t>(std::llround(D * 86400.0));
  int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  int64_t tod = secs - days * 86400;
  // Days since 1899-12-30 to a civil date (proleptic Gregorian).
  int64_t z = days - 25569 + 719468;  // days since 0000-03-01
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int day = int(doy - (153 * mp + 2) / 5 + 1);
  int month = int(mp < 10 ? mp + 3 : mp - 9);
  int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char y[24];
  int n = std::snprintf(y, sizeof y, "%04lld", static_cast<long long>(year));
  S.append(y, size_t(n));
  S += '-';
  Append2(S, month);
  S += '-';
  Append2(S, day);
  S += ' ';
  Append2(S, int(tod / 3600));
  S += ':';
  Append2(S, int(tod / 60 % 60));
  S += ':';
  Append2(S, int(tod % 60));
}

void AppendHex8(std::string& S, uint32_t V) {
  static const char kHex[] = "0123456789abcdef";
  for (int shift = 28; shift >= 0; shift -= 4) S += kHex[(V >> shift) & 0xF];
}

// One row of the Archive File List page.
struct TPageRow {
  std::string Name, Date, Size, Packed, Path;
};

// The folder part of a stored name ends at its last "\" or ":".
size_t NameCut(const std::string& FileName) {
  size_t cut = FileName.find_last_of("\\:");
  return cut == std::string::npos ? 0 : cut + 1;
}

}  // namespace

int CmdList(const CliArgs& Args) {
  CliOptions opt;
  opt.Option("filespec").Flag("blank-dirs").Flag("page");
  opt.Parse(Args);
  opt.RequirePositional(1, 1, kUsage);
  rtl::SetBinaryStdio();  // the lines are the same on every platform
  const bool page = opt.Has("page");

  TArkvue ark;
  ark.SetArchiveFile(opt.Positional()[0]);
  if (opt.Has("filespec")) ark.SetFileSpec(opt.Value("filespec"));
  ark.SetShowBlankDirs(opt.Has("blank-dirs"));
  ark.OnError = [](TObject*, const std::string& FN, const std::string&, int32_t ECode) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", FN.c_str(), ArcMessage(ECode).c_str());
  };

  TOut out;
  std::vector<TPageRow> rows;
  ark.OnRead = [&](TObject*, int32_t, int32_t) {
    const TArcEntry& e = ark.Entry();
    if (page) {
      TPageRow r;
      size_t cut = NameCut(e.FileName);
      r.Name = e.FileName.substr(cut);
      r.Path = e.FileName.substr(0, cut);
      r.Date = rtl::DateTimeToStr(e.FileDate);
      AppendNum(r.Size, e.UnpackedSize);
      AppendNum(r.Packed, e.PackedSize);
      rows.push_back(std::move(r));
      return;
    }
    std::string& s = out.Buf();
    s += e.FileName;
    s += '\t';
    AppendDate(s, e.FileDate);
    s += '\t';
    AppendNum(s, e.UnpackedSize);
    s += '\t';
    AppendNum(s, e.PackedSize);
    s += '\t';
    AppendNum(s, e.Ratio);
    s += '\t';
    s += e.MethodName;
    s += '\t';
    AppendNum(s, e.Method);
    s += '\t';
    AppendHex8(s, e.CRC);
    s += '\t';
    s += e.Encrypted ? '1' : '0';
    out.Line();
  };
  if (!page) {
    ark.OnTotals = [&](TObject*, int32_t NumFiles) {
      std::string& s = out.Buf();
      s += "total\t";
      AppendNum(s, NumFiles);
      s += '\t';
      AppendNum(s, ark.UnpackedSize());
      s += '\t';
      AppendNum(s, ark.PackedSize());
      s += '\t';
      AppendNum(s, ark.Ratio());
      out.Line();
    };
  }

  const bool ok = ark.Activate();
  if (page) {
    // The page's list view keeps its rows sorted by caption in the user's
    // collation, letter case deciding only between otherwise equal names.
    std::stable_sort(rows.begin(), rows.end(), [](const TPageRow& a, const TPageRow& b) {
      return rtl::CollateCompare(a.Name, b.Name, false) < 0;
    });
    std::string& s = out.Buf();
    s += "File Name\tDate\tSize\tPacked\tPath";
    out.Line();
    for (const TPageRow& r : rows) {
      s += r.Name + '\t' + r.Date + '\t' + r.Size + '\t' + r.Packed + '\t' + r.Path;
      out.Line();
    }
  }
  out.Flush();
  return ok ? 0 : 1;
}
