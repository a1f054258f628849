// The one reader of ARJ headers, shared by the listing and the extractor.
// Layout: archive/HeadersArj.h.
#include "archive/HeadersArj.h"

#include <cstring>

#include "archive/AwkMain.h"

namespace {

// Text up to its NUL, or to the end of the basic header.
std::string TextAt(rtl::ByteCursor& B) {
  size_t left = B.remaining();
  const uint8_t* p = B.here();
  const void* z = std::memchr(p, 0, left);
  size_t n = z ? size_t(static_cast<const uint8_t*>(z) - p) : left;
  B.skip(z ? n + 1 : n);
  return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace

TArjReadStatus ReadArjHeader(TSharedArchive& F, int64_t Pos, TArjRead& R) {
  R = TArjRead();
  R.Start = Pos;
  uint8_t fixed[TArjHeader::kSize] = {};
  if (!F.Seek(Pos)) return TArjReadStatus::Short;
  const size_t got = F.Read(fixed, sizeof fixed);
  rtl::ByteCursor c(fixed, sizeof fixed);
  R.H.Read(c);
  if (got < 4) return TArjReadStatus::Short;
  if (R.H.Id != kArjId) return TArjReadStatus::BadId;
  if (R.H.BasicSize == 0) return TArjReadStatus::End;
  if (R.H.BasicSize > kArjMaxBasicSize) return TArjReadStatus::TooLarge;
  R.Basic.assign(R.H.BasicSize, 0);
  uint8_t crc[4] = {};
  if (!F.ReadAt(Pos + 4, R.Basic.data(), R.Basic.size()) || !F.ReadExact(crc, 4))
    return TArjReadStatus::Short;
  R.BasicCrc = rtl::GetU32(crc);
  // The name starts after the fixed part, whose size the header states.
  rtl::ByteCursor b(R.Basic.data(), R.Basic.size());
  if (b.seek(std::min<size_t>(R.H.FixedSize, R.Basic.size()))) {
    R.Name = TextAt(b);
    R.Comment = TextAt(b);
  }
  // Extended headers, skipped by their sizes.
  int64_t at = Pos + 4 + int64_t(R.H.BasicSize) + 4;
  for (;;) {
    uint8_t size[2] = {};
    if (!F.ReadAt(at, size, 2)) return TArjReadStatus::Short;
    at += 2;
    const uint16_t n = rtl::GetU16(size);
    if (n == 0) break;
    at += int64_t(n) + 4;
    if (at > F.Size()) return TArjReadStatus::Short;
  }
  R.DataStart = at;
  return TArjReadStatus::Ok;
}
