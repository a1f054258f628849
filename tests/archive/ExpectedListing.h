// The fixtures' expected listings (X.expected.tsv beside each archive X of
// the manifest) and how the listing reports them: the expected listings
// describe the archives, and where the listing defines a field its own way
// AsListed says so. Shared by the archive and the command-line tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/common/TestUtil.h"

namespace listtest {

// One row of an expected listing (X.expected.tsv beside fixture X).
struct TExpected {
  std::string Name;
  int64_t Unpacked = 0;
  int64_t Packed = -1;  // -1: the format has none
  uint32_t Crc = 0;     // 0 when none
  std::string Method, Notes;
  std::string DateTime;  // "YYYY-MM-DD HH:MM:SS" (UTC for Unix times), or "-"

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
    e.DateTime = f[4];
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

// Seconds since 1899-12-30 00:00:00 of a "YYYY-MM-DD HH:MM:SS" text (any
// fraction ignored); false when the text is no such date.
inline bool ParseDateTime(const std::string& S, int64_t& Seconds) {
  int y, mo, d, h, mi, se;
  if (std::sscanf(S.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &se) != 6)
    return false;
  y -= mo <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = era * 146097 + doe - 719468 + 25569;  // 1970-01-01 is day 25569
  Seconds = days * 86400 + h * 3600 + mi * 60 + se;
  return true;
}

inline std::string Family(const std::string& Path) { return Path.substr(0, Path.find('/')); }

// The expected rows as the listing reports them.
inline std::vector<TExpected> AsListed(const std::string& Path, std::vector<TExpected> Rows) {
  const std::string family = Family(Path);
  std::vector<TExpected> out;
  for (size_t i = 0; i < Rows.size(); ++i) {
    TExpected e = Rows[i];
    if (!e.Note("dir").empty()) {
      // Folders are not listed (their name part is empty), except RAR's,
      // whose stored name carries no trailing "\".
      if (family != "rar") continue;
      e.Name.pop_back();
    }
    if (family == "tar" && e.Note("type") == "V") continue;  // volume labels
    if (family == "cab") {
      // A cabinet has no packed size or CRC per file: packed = unpacked.
      e.Packed = e.Unpacked;
      e.Crc = 0;
    }
    if (family == "tar") e.Packed = e.Unpacked;     // CRC: the header checksum, as listed
    if (family == "zoo") e.Name = e.Note("short");  // the 8.3 short name
    if (family == "arj") {
      // A file continued into the next volume is one entry: the parts'
      // sizes summed, the CRC of the last part.
      while (i + 1 < Rows.size() && e.Note("volume") != "" &&
             (std::strtoul(e.Note("flags").c_str(), nullptr, 16) & 0x04)) {
        const TExpected& next = Rows[++i];
        e.Unpacked += next.Unpacked;
        e.Packed += next.Packed;
        e.Crc = next.Crc;
        e.Notes = next.Notes;
      }
    }
    if (family == "gzip") {
      const int64_t size = int64_t(vortest::ReadBytes(vortest::Fixture(Path)).size());
      std::string base = Path.substr(Path.rfind('/') + 1);
      if (e.Name == "-" || e.Note("signature") != "1f8b") e.Name = base.substr(0, base.rfind('.'));
      if (e.Note("signature") == "1f8b") {
        // Packed: the file size less the extra field and the trailer.
        e.Packed = size - std::strtoll(e.Note("fextra").c_str(), nullptr, 10) - 8;
      } else {
        // Other compressors' headers are not read: the file is the entry.
        e.Packed = e.Unpacked = size;
        e.Crc = 0;
      }
    }
    out.push_back(e);
  }
  return out;
}

// The method code in an expected row: "N:name" gives N, an LZH method id
// its digit; -1 when the row names no code.
inline int ExpectedMethod(const TExpected& E) {
  if (E.Method.size() == 5 && E.Method[0] == '-') return uint8_t(E.Method[3]);
  size_t colon = E.Method.find(':');
  if (colon == std::string::npos || colon == 0) return -1;
  for (size_t k = 0; k < colon; ++k)
    if (E.Method[k] < '0' || E.Method[k] > '9') return -1;
  return std::atoi(E.Method.c_str());
}

}  // namespace listtest
