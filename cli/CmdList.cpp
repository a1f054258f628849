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

#include "app/HeadlessView.h"
#include "app/Main.h"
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

}  // namespace

namespace {

void ReportError(TObject*, const std::string& FN, const std::string&, int32_t ECode) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", FN.c_str(), ArcMessage(ECode).c_str());
}

// The Archive File List page as the window builds it, headless.
int ListPage(const CliOptions& Opt) {
  TVorStart start;
  start.HasArgument = true;
  start.Argument = Opt.Positional()[0];
  start.Headless = true;
  THeadlessView view;
  TfrmVor form(view, start);
  form.ResolveTarget();
  TArkvue& ark = form.Arkvue2();
  if (Opt.Has("filespec")) ark.SetFileSpec(Opt.Value("filespec"));
  ark.SetShowBlankDirs(Opt.Has("blank-dirs"));
  bool failed = false;
  ark.OnError = [&](TObject* S, const std::string& FN, const std::string& V, int32_t ECode) {
    failed = true;
    ReportError(S, FN, V, ECode);
  };
  form.btnArchiveListClick();
  for (const std::string& e : view.Errors) std::fprintf(stderr, "%s\n", e.c_str());
  TOut out;
  std::string& s = out.Buf();
  s += "File Name\tDate\tSize\tPacked\tPath";
  out.Line();
  for (const TZipRow& r : view.ZipRows) {
    s += r.Name + '\t' + r.Date + '\t' + r.Size + '\t' + r.Packed + '\t' + r.Path;
    out.Line();
  }
  out.Flush();
  return failed || !view.Errors.empty() ? 1 : 0;
}

}  // namespace

int CmdList(const CliArgs& Args) {
  CliOptions opt;
  opt.Option("filespec").Flag("blank-dirs").Flag("page");
  opt.Parse(Args);
  opt.RequirePositional(1, 1, kUsage);
  rtl::SetBinaryStdio();  // the lines are the same on every platform
  if (opt.Has("page")) return ListPage(opt);

  TArkvue ark;
  ark.SetArchiveFile(opt.Positional()[0]);
  if (opt.Has("filespec")) ark.SetFileSpec(opt.Value("filespec"));
  ark.SetShowBlankDirs(opt.Has("blank-dirs"));
  ark.OnError = ReportError;

  TOut out;
  ark.OnRead = [&](TObject*, int32_t, int32_t) {
    const TArcEntry& e = ark.Entry();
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
  {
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
  out.Flush();
  return ok ? 0 : 1;
}
