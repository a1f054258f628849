/*
 * Decodes the fixed header, then lets its flags steer a walk over the optional fields that runs on
 * the archive's own position, so each must be consumed in order.
 */
#include "archive/GzipRecords.h"

#include <algorithm>

namespace {

// The NUL-terminated text at the position, keeping at most Keep bytes of
// it; the position ends after the NUL (or at the end of the file).
std::string ReadZeroTerminated(TSharedArchive& Ar, size_t Keep) {
  std::string s;
  // Bytes beyond Keep are still consumed, so a Keep of 0 skips the text.
  for (int c; (c = Ar.ReadByte()) > 0;)
    if (s.size() < Keep) s.push_back(char(c));
  return s;
}

}  // namespace

TGzipHeader ReadGzipHeader(TSharedArchive& Ar, int64_t Pos) {
  uint8_t h[TGzipHeader::kSize] = {};
  Ar.ReadAt(Pos, h, sizeof h);
  rtl::ByteCursor c(h, sizeof h);
  TGzipHeader head;
  head.Read(c);
  return head;
}

TGzipFields ReadGzipFields(TSharedArchive& Ar, int64_t Pos, const TGzipHeader& H) {
  TGzipFields f;
  const int64_t size = Ar.Size();
  Ar.Seek(std::min(size, Pos + int64_t(TGzipHeader::kSize)));
  if (H.Flags & kGzipFlagExtra) {
    uint8_t x[2] = {};
    Ar.ReadExact(x, 2);
    f.ExtraLength = rtl::GetU16(x);
    // An oversized length leaves the later fields empty and DataStart at the file's end.
    Ar.Seek(std::min(size, Ar.Position() + f.ExtraLength));
  }
  if (H.Flags & kGzipFlagName) {
    f.Named = true;
    f.Name = ReadZeroTerminated(Ar, kGzipMaxName);
  }
  if (H.Flags & kGzipFlagComment) ReadZeroTerminated(Ar, 0);
  // With Pos 0 and only the name a.txt stored, this is 10 + 6 = 16.
  f.DataStart = Ar.Position();
  return f;
}

bool ReadGzipTrailer(TSharedArchive& Ar, TGzipTrailer& Trailer) {
  Trailer = TGzipTrailer();
  uint8_t t[TGzipTrailer::kSize];
  const int64_t size = Ar.Size();
  // Below 10 + 8 = 18 bytes the two would overlap.
  if (size < int64_t(TGzipHeader::kSize + TGzipTrailer::kSize) ||
      !Ar.ReadAt(size - int64_t(sizeof t), t, sizeof t))
    return false;
  rtl::ByteCursor c(t, sizeof t);
  return Trailer.Read(c);
}
