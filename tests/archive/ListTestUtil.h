// Test helpers of the listing: one run of TArkvue recorded as rows and
// events, and the fixtures' expected listings read from their TSV files.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "archive/Arkvue.h"
#include "tests/common/TestUtil.h"

namespace listtest {

// One OnRead as the listing reported it.
struct TRow {
  std::string Name;
  int64_t Unpacked = 0, Packed = 0;
  uint32_t Crc = 0;
  uint16_t Method = 0;
  bool Encrypted = false;
  int32_t Offset = 0, Filenum = 0;
  TDateTime Date = 0;
  std::string Comment;
};

// A whole run: its result, rows, error codes and the events in order
// ("activate", "begin", "read", "end", "totals", "deactivate", "error:N").
struct TRun {
  bool Ok = false;
  TArcType Type = atNA;
  std::vector<TRow> Rows;
  std::vector<int> Errors;
  std::vector<std::string> Events;
  int32_t TotalFiles = -1;
  int64_t TotalPacked = 0, TotalUnpacked = 0;
  std::string ArchiveComment;
};

struct TSetup {
  std::string FileSpec = "*.*";
  bool BlankDirs = false;
  int32_t ZipCmntBufSize = 0;
  bool AssignRead = true;
};

inline TRun List(const std::string& Path, const TSetup& S = TSetup()) {
  TRun r;
  TArkvue a;
  a.SetZipCmntBufSize(S.ZipCmntBufSize);
  a.SetArchiveFile(Path);
  a.SetFileSpec(S.FileSpec);
  a.SetShowBlankDirs(S.BlankDirs);
  r.Type = a.ArcType();
  a.OnActivate = [&](TObject*) { r.Events.push_back("activate"); };
  a.OnDeactivate = [&](TObject*) { r.Events.push_back("deactivate"); };
  a.OnReadBegin = [&](TObject*) { r.Events.push_back("begin"); };
  a.OnReadEnd = [&](TObject*) { r.Events.push_back("end"); };
  a.OnError = [&](TObject*, const std::string&, const std::string&, int32_t Code) {
    r.Errors.push_back(Code);
    r.Events.push_back("error:" + std::to_string(Code));
  };
  if (S.AssignRead) {
    a.OnRead = [&](TObject*, int32_t Offset, int32_t Filenum) {
      r.Events.push_back("read");
      TRow row;
      row.Name = a.FileName();
      row.Unpacked = a.UnpackedSize();
      row.Packed = a.PackedSize();
      row.Crc = a.CRC();
      row.Method = a.Method();
      row.Encrypted = a.Encrypted();
      row.Offset = Offset;
      row.Filenum = Filenum;
      row.Date = a.FileDate();
      row.Comment = a.FileComment();
      if (r.ArchiveComment.empty()) r.ArchiveComment = a.ArchiveComment();
      r.Rows.push_back(row);
    };
  }
  a.OnTotals = [&](TObject*, int32_t N) {
    r.Events.push_back("totals");
    r.TotalFiles = N;
    r.TotalPacked = a.PackedSize();
    r.TotalUnpacked = a.UnpackedSize();
  };
  r.Ok = a.Activate();
  return r;
}

// One row of an expected listing (X.expected.tsv beside fixture X).
struct TExpected {
  std::string Name;
  int64_t Unpacked = 0;
  int64_t Packed = -1;  // -1: the format has none
  uint32_t Crc = 0;     // 0 when none
  std::string Method, Notes;

  // The value of a "key=value" note, or empty.
  std::string Note(const std::string& Key) const {
    size_t p = 0;
    while (p <= Notes.size()) {
      size_t q = Notes.find(';', p);
      if (q == std::string::npos) q = Notes.size();
      std::string item = Notes.substr(p, q - p);
      if (item == Key) return "1";
      if (item.compare(0, Key.size() + 1, Key + "=") == 0) return item.substr(Key.size() + 1);
      p = q + 1;
    }
    return std::string();
  }
};

inline std::vector<std::string> SplitTabs(const std::string& Line) {
  std::vector<std::string> out;
  size_t p = 0;
  for (;;) {
    size_t q = Line.find('\t', p);
    out.push_back(Line.substr(p, q == std::string::npos ? std::string::npos : q - p));
    if (q == std::string::npos) return out;
    p = q + 1;
  }
}

inline std::vector<TExpected> ReadExpected(const std::string& TsvPath) {
  std::vector<TExpected> rows;
  std::string text = vortest::ReadText(TsvPath);
  size_t p = 0;
  while (p < text.size()) {
    size_t q = text.find('\n', p);
    if (q == std::string::npos) q = text.size();
    std::string line = text.substr(p, q - p);
    p = q + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = SplitTabs(line);
    if (f.size() < 7) continue;
    TExpected e;
    e.Name = f[0];
    e.Unpacked = std::strtoll(f[1].c_str(), nullptr, 10);
    e.Packed = f[2] == "-" ? -1 : std::strtoll(f[2].c_str(), nullptr, 10);
    e.Crc = f[3] == "-" ? 0 : uint32_t(std::strtoul(f[3].c_str(), nullptr, 16));
    e.Method = f[5];
    e.Notes = f[6];
    rows.push_back(e);
  }
  return rows;
}

// The archive paths the fixture manifest names ("- `dir/name` | ...").
inline std::vector<std::string> ManifestArchives() {
  std::vector<std::string> out;
  std::string text = vortest::ReadText(vortest::Fixture("MANIFEST.md"));
  size_t p = 0;
  while ((p = text.find("\n- `", p)) != std::string::npos) {
    size_t b = p + 4, e = text.find('`', b);
    if (e == std::string::npos) break;
    out.push_back(text.substr(b, e - b));
    p = e;
  }
  return out;
}

}  // namespace listtest
