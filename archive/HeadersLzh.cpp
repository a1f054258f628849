// The one reader of LZH headers, shared by the listing and the extractor.
// Layout: archive/HeadersLzh.h.
#include "archive/HeadersLzh.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/AwkMain.h"

namespace {

// A folder name of an extended header: 0xFF (and "/") separate folders;
// the result ends in "\".
std::string FolderName(const uint8_t* Data, size_t Size) {
  const void* z = std::memchr(Data, 0, Size);
  size_t n = z ? size_t(static_cast<const uint8_t*>(z) - Data) : Size;
  std::string dir(reinterpret_cast<const char*>(Data), n);
  for (char& ch : dir)
    if (uint8_t(ch) == kLzhDirSeparator || ch == '/') ch = '\\';
  return AppendBackslash(dir);
}

// Walks a chain of extended headers at From, the first of size FirstSize,
// within Limit bytes, picking out the name (type 1) and the folder (type 2).
// Stops at a size of 0, or at a size that does not fit the region. Returns
// the bytes the chain takes.
size_t WalkExtended(TSharedArchive& F, int64_t From, size_t Limit, size_t FirstSize,
                    std::string* Name, std::string& Dir) {
  std::vector<uint8_t> buf;
  size_t pos = 0, size = FirstSize;
  while (size != 0) {
    if (size < 3 || pos > Limit || size > Limit - pos) break;
    buf.resize(size);
    if (!F.ReadAt(From + int64_t(pos), buf.data(), size)) break;
    const uint8_t* h = buf.data();
    if (h[0] == kLzhExtDir) Dir = FolderName(h + 1, size - 3);
    if (h[0] == kLzhExtName && Name) {
      const void* z = std::memchr(h + 1, 0, size - 3);
      size_t n = z ? size_t(static_cast<const uint8_t*>(z) - (h + 1)) : size - 3;
      Name->assign(reinterpret_cast<const char*>(h + 1), n);
    }
    pos += size;
    size = rtl::GetU16(h + size - 2);
  }
  return pos;
}

}  // namespace

TLzhReadStatus ReadLzhHeader(TSharedArchive& F, int64_t Pos, TLzhRead& R) {
  R = TLzhRead();
  R.Start = Pos;
  uint8_t b[TLzhLevel2Tail::kSize] = {};
  if (!F.ReadAt(Pos, b, TLzhHeader::kSize)) return TLzhReadStatus::End;
  rtl::ByteCursor c(b, TLzhHeader::kSize);
  R.H.Read(c);
  const int64_t fileSize = F.Size();
  if (R.H.Level == 2) {
    const size_t total = TLzhHeader::Level2Size(b);
    if (total < TLzhLevel2Tail::kSize) return TLzhReadStatus::End;
    if (!F.ReadAt(Pos, b, TLzhLevel2Tail::kSize)) return TLzhReadStatus::End;
    rtl::ByteCursor t(b + TLzhLevel2Tail::kOffset, TLzhLevel2Tail::kSize - TLzhLevel2Tail::kOffset);
    TLzhLevel2Tail tail;
    tail.Read(t);
    R.Crc = tail.Crc;
    WalkExtended(F, Pos + int64_t(TLzhLevel2Tail::kSize), total - TLzhLevel2Tail::kSize,
                 tail.FirstExtSize, &R.Name, R.Dir);
    R.DataStart = Pos + int64_t(total);
    R.DataSize = R.H.PackedSize;
    R.Next = R.DataStart + int64_t(R.H.PackedSize);
    return TLzhReadStatus::Ok;
  }
  if (R.H.HeaderSize == 0) return TLzhReadStatus::End;
  if (R.H.HeaderSize < TLzhHeader::kSize) return TLzhReadStatus::TooSmall;
  if (R.H.Level > 1) return TLzhReadStatus::BadLevel;
  const size_t n = R.H.NameLength;
  std::vector<uint8_t> name(n);
  const bool nameRead = F.ReadAt(Pos + 22, name.data(), n);
  const void* z = n ? std::memchr(name.data(), 0, n) : nullptr;
  R.Name.assign(reinterpret_cast<const char*>(name.data()),
                nameRead ? (z ? size_t(static_cast<const uint8_t*>(z) - name.data()) : n) : 0);
  uint8_t crc[2] = {0, 0};
  F.ReadAt(Pos + 22 + int64_t(n), crc, 2);
  R.Crc = rtl::GetU16(crc);
  const int64_t base = Pos + int64_t(R.H.HeaderSize) + 2;  // after the base header
  size_t ext = 0;
  if (R.H.Level == 1 && int(R.H.HeaderSize) - int(n) > 24) {
    uint8_t sz[2] = {0, 0};
    F.ReadAt(base - 2, sz, 2);
    const size_t first = rtl::GetU16(sz);
    const int64_t limit = std::max<int64_t>(0, std::min<int64_t>(R.H.PackedSize, fileSize - base));
    if (first != 0) ext = WalkExtended(F, base, size_t(limit), first, nullptr, R.Dir);
  }
  R.DataStart = base + int64_t(ext);
  R.DataSize = R.H.PackedSize - uint32_t(std::min<size_t>(ext, R.H.PackedSize));
  R.Next = base + int64_t(R.H.PackedSize);
  return TLzhReadStatus::Ok;
}
