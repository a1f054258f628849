/*
 * Decodes TAR header fields and the metadata records that rename the entry after them. Bytes
 * fetched by ReadTarMeta go to TarLongName or ParsePax, and the name found there reaches
 * TarEntryName as LongName, overriding the header's own fields. Nothing is kept between calls, so
 * the caller carries that name to the next header.
 */
#include "archive/TarRecords.h"

#include <cstring>

#include "archive/AwkMain.h"

std::string TarNameField(const TTarHeader& H) {
  const char* s = H.Name();
  const void* z = std::memchr(s, 0, 100);
  // A name that fills all 100 bytes has no NUL, so the end falls back to 100.
  size_t b = 0, e = z ? size_t(static_cast<const char*>(z) - s) : 100;
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s + b, e - b);
}

bool TarChecksumOk(const TTarHeader& H) {
  const int64_t stored = OctalToInt(H.ChecksumField(), 8);
  uint32_t sum;
  int32_t signedSum;
  H.Checksums(sum, signedSum);
  return stored == int64_t(sum) || stored == int64_t(signedSum);
}

int64_t TarNumber(const char* Field, size_t Width) {
  int64_t v = 0;
  return TarBase256(Field, Width, v) ? v : OctalToInt(Field, Width);
}

std::string TarEntryName(const TTarHeader& H, std::string Field, const std::string& LongName) {
  if (!LongName.empty()) return LongName;
  if (H.IsPosixUstar() && H.Prefix()[0] != 0) return TarFieldText(H.Prefix(), 155) + "/" + Field;
  return Field;
}

std::string ReadTarMeta(TSharedArchive& Ar, int64_t Pos, int64_t Size) {
  const int64_t n = Size < kTarMetaMax ? Size : kTarMetaMax;
  if (n <= 0) return std::string();
  std::string s(size_t(n), '\0');
  // A short read shrinks the text to the bytes delivered; a failed seek leaves it empty.
  s.resize(Ar.Seek(Pos) ? Ar.Read(s.data(), s.size()) : 0);
  return s;
}

std::string TarLongName(std::string_view Data) {
  return std::string(Data.substr(0, Data.find('\0')));
}

void ParsePax(std::string_view D, TPaxNames& Names) {
  size_t p = 0;
  while (p < D.size()) {
    size_t len = 0, q = p;
    // Stopping once len exceeds the data keeps a long run of digits from overflowing it.
    while (q < D.size() && D[q] >= '0' && D[q] <= '9' && len <= D.size())
      len = len * 10 + size_t(D[q++] - '0');
    // Digits, a space, and a record that holds them and ends in the data.
    if (q == p || q >= D.size() || D[q] != ' ' || len > D.size() - p || q + 1 >= p + len) return;
    // For "11 path=ab\n" at p = 0, q is 2 and rec takes the 8 bytes from 3.
    std::string_view rec = D.substr(q + 1, p + len - q - 1);
    if (!rec.empty() && rec.back() == '\n') rec.remove_suffix(1);
    const size_t eq = rec.find('=');
    if (eq != std::string_view::npos) {
      const std::string_view key = rec.substr(0, eq);
      if (key == "path") Names.Path.assign(rec.substr(eq + 1));
      if (key == "linkpath") Names.LinkPath.assign(rec.substr(eq + 1));
    }
    p += len;
  }
}
