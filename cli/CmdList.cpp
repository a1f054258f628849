// vorcli list: the entries of an archive.
//
//   list ARCHIVE [--filespec W] [--blank-dirs] [--tsv|--json|--table|--page]
//
// --table (the default on a terminal): aligned columns under a header (name,
// size, packed, ratio, date, method, CRC), "-" for what the format does not
// store, names with "/" on POSIX, the archive comment above and each file
// comment under its entry, a totals line.
// --tsv (the default otherwise), one line per entry as the listing reports
// it: FileName, FileDate (YYYY-MM-DD HH:MM:SS), UnpackedSize, PackedSize,
// Ratio, MethodName, Method, CRC (8 lower-case hex digits), Encrypted (0 or
// 1); then "total", NumFiles, the unpacked and packed totals and their
// ratio. Tabs, line ends and other control characters in names are written
// as \t, \n and \xHH.
// --json: one JSON object per line and entry, every property of the entry
// under its own name.
// --page: the five columns of the Archive File List page (File Name, Date,
// Size, Packed, Path) under their titles, sorted by file name as the page
// sorts them.
// Every error goes to standard error in words; a listing that failed, or
// whose walk stopped at a header cut short or damaged, or at an entry whose
// data the end of the file cuts short, exits 1.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/HeadlessView.h"
#include "app/Main.h"
#include "archive/Arkvue.h"
#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/Start.h"
#include "rtl/Console.h"
#include "rtl/Locale.h"
#include "rtl/Paths.h"

namespace {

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

bool ValidUtf8(const std::string& S) {
  for (size_t i = 0; i < S.size();) {
    unsigned char c = static_cast<unsigned char>(S[i]);
    size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
    if (n == 9 || i + n >= S.size()) return false;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(S[i + k]) >> 6) != 2) return false;
    i += n + 1;
  }
  return true;
}

// A JSON string. Text that is not UTF-8 (the archive's own code page) has
// each byte above 127 written as the code point of the same number.
std::string JsonString(const std::string& S) {
  static const char kHex[] = "0123456789abcdef";
  const bool utf8 = ValidUtf8(S);
  std::string out = "\"";
  for (unsigned char c : S) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c == '\t' || c == '\n' || c == '\r') {
      out += c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r";
    } else if (c < 0x20 || c == 0x7f || (c >= 0x80 && !utf8)) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// What the format stores, for "-" in the table: TAR and cabinets keep no
// CRC.
bool StoresCrc(TArcType T) { return T != atTAR && T != atCAB; }

// A date the entry really stores: HA's listing has none, and a gzip member
// whose time is 0 is listed with the DOS date 0.
bool DateStored(TArcType T, TDateTime D) {
  if (T == atHA || D == 0) return false;
  return T != atGZip || D != DosDateToDateTime(0);
}

// Formats whose entries are read one after another from the start of the
// file: an entry whose data would end past the file was cut short.
bool SequentialFormat(TArcType T) {
  switch (T) {
    case atTAR:
    case atARJ:
    case atLHA:
    case atARC:
    case atZOO:
    case atHA: return true;
    default: return false;
  }
}

// An ARJ volume's entry continues in the next volume (NAME.A01 after
// NAME.ARJ, NAME.A02 after NAME.A01, ...) when that file is there.
bool NextArjVolumeExists(const std::string& Archive) {
  std::string ext = rtl::ExtractFileExt(Archive);
  if (ext.size() != 4) return false;
  int n = 0;
  if (std::isdigit(static_cast<unsigned char>(ext[2])) &&
      std::isdigit(static_cast<unsigned char>(ext[3])))
    n = (ext[2] - '0') * 10 + (ext[3] - '0');
  else if (!(ext[2] == 'R' || ext[2] == 'r'))
    return false;
  if (n >= 99) return false;
  std::string base = Archive.substr(0, Archive.size() - 3);
  char a = ext[1];
  std::string next = base + a + char('0' + (n + 1) / 10) + char('0' + (n + 1) % 10);
  return rtl::FileExists(next);
}

std::string PosixName(std::string N) {
  if (!rtl::kWindows) std::replace(N.begin(), N.end(), '\\', '/');
  return N;
}

struct TErrorLine {
  std::string File, Text;
  int32_t Id;
};

void PrintErrors(const std::vector<TErrorLine>& Errors) {
  for (const TErrorLine& e : Errors) Fail(e.File + ": " + WithId(e.Text, e.Id));
}

// The Archive File List page as the window builds it, headless.
int ListPage(const CliOptions& Opt) {
  TVorStart start;
  start.HasArgument = true;
  start.Argument = CliTargetPath(Opt.Positional()[0]);
  start.Headless = true;
  THeadlessView view;
  TfrmVor form(view, start);
  form.ResolveTarget();
  TArkvue& ark = form.Arkvue2();
  if (Opt.Has("filespec")) ark.SetFileSpec(Opt.Value("filespec"));
  ark.SetShowBlankDirs(Opt.Has("blank-dirs"));
  std::vector<TErrorLine> errors;
  ark.OnError = [&](TObject*, const std::string& FN, const std::string&, int32_t ECode) {
    errors.push_back({FN, ArcMessage(ECode), ECode});
  };
  form.btnArchiveListClick();
  PrintErrors(errors);
  for (const std::string& e : view.Errors) Fail(e);
  TOut out;
  std::string& s = out.Buf();
  s += "File Name\tDate\tSize\tPacked\tPath";
  out.Line();
  for (const TZipRow& r : view.ZipRows) {
    s += EscapedName(r.Name) + '\t' + r.Date + '\t' + r.Size + '\t' + r.Packed + '\t' +
         EscapedName(r.Path);
    out.Line();
  }
  out.Flush();
  return !errors.empty() || !view.Errors.empty() ? 1 : 0;
}

enum class TListStyle { Tsv, Json, Table };

void AppendTsv(std::string& s, const TArcEntry& e) {
  s += EscapedName(e.FileName);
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
}

void AppendJson(std::string& s, const TArcEntry& e) {
  std::string date;
  AppendDate(date, e.FileDate);
  std::string crc;
  AppendHex8(crc, e.CRC);
  auto num = [&](const char* name, int64_t v) {
    s += ",\"";
    s += name;
    s += "\":";
    AppendNum(s, v);
  };
  s += "{\"FileName\":" + JsonString(e.FileName) + ",\"FileDate\":" + JsonString(date);
  num("UnpackedSize", e.UnpackedSize);
  num("PackedSize", e.PackedSize);
  num("Ratio", e.Ratio);
  s += ",\"MethodName\":" + JsonString(e.MethodName);
  num("Method", e.Method);
  s += ",\"CRC\":" + JsonString(crc);
  s += std::string(",\"Encrypted\":") + (e.Encrypted ? "true" : "false");
  num("VersionMadeBy", e.VersionMadeBy);
  num("VersionNeeded", e.VersionNeeded);
  num("InternalAttr", e.InternalAttr);
  num("ExternalAttr", e.ExternalAttr);
  num("DeflateOption", e.DeflateOption);
  s += ",\"FileComment\":" + JsonString(e.FileComment) + "}";
}

// A comment as lines for people: each line of it (CR, LF or both end one)
// after First, then Next, its control characters escaped; trailing empty
// lines dropped.
void AppendCommentLines(TOut& Out, const char* First, const char* Next, const std::string& Text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < Text.size(); ++i) {
    char c = Text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  lines.push_back(line);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].empty() || !i) Out.Buf() += (i ? Next : First) + EscapedName(lines[i]);
    Out.Line();
  }
}

// The aligned table for people.
void PrintTable(const std::vector<TArcEntry>& Rows, TArcType Type, const std::string& Comment,
                int64_t Unpacked, int64_t Packed, int Ratio) {
  struct TCells {
    std::string c[7];
    std::string comment;
  };
  std::vector<TCells> cells;
  cells.push_back({{"Name", "Size", "Packed", "Ratio", "Date", "Method", "CRC"}, ""});
  for (const TArcEntry& e : Rows) {
    TCells t;
    t.c[0] = EscapedName(PosixName(e.FileName));
    AppendNum(t.c[1], e.UnpackedSize);
    AppendNum(t.c[2], e.PackedSize);
    AppendNum(t.c[3], e.Ratio);
    t.c[3] += '%';
    if (DateStored(Type, e.FileDate)) {
      AppendDate(t.c[4], e.FileDate);
      t.c[4].resize(16);  // to the minute
    } else {
      t.c[4] = "-";
    }
    t.c[5] = e.MethodName + (e.Encrypted ? " (encrypted)" : "");
    if (StoresCrc(Type))
      AppendHex8(t.c[6], e.CRC);
    else
      t.c[6] = "-";
    t.comment = e.FileComment;
    cells.push_back(t);
  }
  size_t w[7] = {};
  for (const TCells& t : cells)
    for (int i = 0; i < 7; ++i) w[i] = std::max(w[i], t.c[i].size());
  TOut out;
  std::string& s = out.Buf();
  AppendCommentLines(out, "Comment: ", "         ", Comment);
  for (const TCells& t : cells) {
    // Name left-aligned, numbers right-aligned, the rest left-aligned.
    for (int i = 0; i < 7; ++i) {
      const bool right = i >= 1 && i <= 3;
      std::string pad(w[i] - t.c[i].size(), ' ');
      if (i) s += "  ";
      s += right ? pad + t.c[i] : t.c[i] + (i == 6 ? "" : pad);
    }
    out.Line();
    AppendCommentLines(out, "    ", "    ", t.comment);
  }
  std::string tot;
  AppendNum(tot, int64_t(Rows.size()));
  tot += Rows.size() == 1 ? " file, " : " files, ";
  AppendNum(tot, Unpacked);
  tot += " bytes, ";
  AppendNum(tot, Packed);
  tot += " packed, ";
  AppendNum(tot, Ratio);
  tot += "%";
  s += tot;
  out.Line();
}

}  // namespace

int CmdList(const CliArgs& Args) {
  CliOptions opt("list ARCHIVE [OPTIONS]",
                 "Lists the entries of ARCHIVE: aligned columns on a terminal, tab-separated\n"
                 "lines otherwise.");
  opt.Option("filespec", "W", "only the entries matching the wildcard W")
      .Flag("blank-dirs", "also the folder entries")
      .Flag("table", "aligned columns under a header (the default on a terminal)")
      .Flag("tsv", "tab-separated lines and a totals line (the default otherwise)")
      .Flag("json", "one JSON object per line and entry, with every property")
      .Flag("page", "the columns of the window's Archive File List page, sorted by name");
  opt.Parse(Args);
  opt.RequirePositional(1, 1);
  if (int(opt.Has("table")) + opt.Has("tsv") + opt.Has("json") + opt.Has("page") > 1)
    throw EUsage("choose one of --table, --tsv, --json and --page");
  const bool terminal = rtl::IsTerminal(stdout);
  rtl::SetBinaryStdio();  // the lines are the same on every platform
  const std::string& archive = opt.Positional()[0];
  if (std::string why = InputProblem(archive); !why.empty()) {
    Fail(archive + ": " + why);
    return 1;
  }
  if (opt.Has("page")) return ListPage(opt);
  const TListStyle style = opt.Has("json")    ? TListStyle::Json
                           : opt.Has("tsv")   ? TListStyle::Tsv
                           : opt.Has("table") ? TListStyle::Table
                           : terminal         ? TListStyle::Table
                                              : TListStyle::Tsv;

  TArkvue ark;
  ark.SetArchiveFile(archive);
  if (std::string why = ArchiveTypeProblem(ark.ArcType(), false); !why.empty()) {
    Fail(archive + ": " + WithId(why, ark.ArcType() == atFileError ? 25137 : 25202));
    return 1;
  }
  if (opt.Has("filespec")) ark.SetFileSpec(opt.Value("filespec"));
  ark.SetShowBlankDirs(opt.Has("blank-dirs"));
  std::vector<TErrorLine> errors;
  ark.OnError = [&](TObject*, const std::string& FN, const std::string&, int32_t ECode) {
    errors.push_back({FN, ArcMessage(ECode), ECode});
  };

  TOut out;
  std::vector<TArcEntry> rows;  // the table's, kept for the column widths
  std::string cutShort;         // the entry whose data ends past the file
  int32_t listed = 0;
  ark.OnRead = [&](TObject*, int32_t Offset, int32_t) {
    const TArcEntry& e = ark.Entry();
    ++listed;
    if (SequentialFormat(ark.ArcType()) && cutShort.empty() &&
        int64_t(uint32_t(Offset)) + int64_t(uint32_t(e.PackedSize)) > ark.ArcFileSize())
      cutShort = e.FileName;
    std::string& s = out.Buf();
    switch (style) {
      case TListStyle::Tsv:
        AppendTsv(s, e);
        out.Line();
        break;
      case TListStyle::Json:
        AppendJson(s, e);
        out.Line();
        break;
      case TListStyle::Table: rows.push_back(e); break;
    }
  };
  // The walk's comment and totals, valid until Activate returns.
  std::string comment;
  int64_t unpacked = 0, packed = 0;
  int ratio = 0;
  ark.OnTotals = [&](TObject*, int32_t NumFiles) {
    comment = ark.ArchiveComment();
    unpacked = ark.UnpackedSize();
    packed = ark.PackedSize();
    ratio = ark.Ratio();
    if (style != TListStyle::Tsv) return;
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

  bool ok = ark.Activate();
  if (style == TListStyle::Table && ok)
    PrintTable(rows, ark.ArcType(), comment, unpacked, packed, ratio);
  out.Flush();
  if (!ok && listed == 0 && opt.Has("filespec")) {
    // No entry listed: a spec that matches nothing, or an archive that
    // cannot be listed at all (then the listing's own errors say why).
    TArkvue all;
    all.SetArchiveFile(archive);
    all.OnError = [](TObject*, const std::string&, const std::string&, int32_t) {};
    int32_t any = 0;
    all.OnRead = [&](TObject*, int32_t, int32_t) { ++any; };
    if (all.Activate() && any > 0) {
      Fail(archive + ": no entry matches the file spec " + opt.Value("filespec"));
      return 1;
    }
  }
  // The walk stopped at a header cut short or damaged: said in words in
  // place of the message that ended it.
  const int64_t broken = ark.BrokenHeaderAt();
  if (broken >= 0 && !errors.empty()) {
    const TErrorLine last = errors.back();
    errors.pop_back();
    PrintErrors(errors);
    Fail(archive + ": " + BrokenHeaderText(broken, last.Id) + ", the listing is incomplete");
    return 1;
  }
  PrintErrors(errors);
  // A report that did not end the run (a cabinet's header or first data
  // block unreadable) still leaves the listing incomplete; a next volume
  // asked for and found is none.
  for (const TErrorLine& e : errors)
    if (e.Id != 25903) ok = false;
  if (!cutShort.empty() && !(ark.ArcType() == atARJ && NextArjVolumeExists(archive))) {
    Fail(archive + ": the archive ends inside the data of " + EscapedName(PosixName(cutShort)) +
         ": the file is cut short, the listing is incomplete");
    ok = false;
  }
  return ok ? 0 : 1;
}
