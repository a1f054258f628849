// LZH (LHA) listing of level-0, level-1 and level-2 headers. A level-1
// entry's folder comes from its extended header of type 2 wherever it stands
// in the chain; a level-2 entry takes name and folder from its extended
// headers. Layout: archive/HeadersLzh.h.
#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/HeadersLzh.h"
#include "archive/ListWalk.h"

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

// Walks a chain of extended headers, the first of size FirstSize at offset
// 0 of a region of Limit bytes that Fetch(Offset, Size, Buffer) reads,
// picking out the name (type 1) and the folder (type 2). Stops at a size of
// 0, or at a size that does not fit the region.
template <typename TFetch>
void WalkExtended(TFetch&& Fetch, size_t Limit, size_t FirstSize, std::string* Name,
                  std::string& Dir) {
  std::vector<uint8_t> buf;
  size_t pos = 0, size = FirstSize;
  while (size != 0) {
    if (size < 3 || pos > Limit || size > Limit - pos) return;
    buf.resize(size);
    if (!Fetch(pos, size, buf.data())) return;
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
}

class TLzhList final : public TListFormat {
 public:
  size_t HeaderSize() const override { return TLzhHeader::kSize; }

  void Init(TListWalk& W) override { W.CurPos = W.ArcStart(); }

  void Process(TListWalk& W) override {
    rtl::ByteCursor c(W.Header.data(), W.Header.size());
    TLzhHeader h;
    h.Read(c);
    if (h.Level == 2) return Level2(W, h);
    if (h.HeaderSize == 0) return W.End();
    const int64_t start = W.CurPos - 1;
    TArcEntry& e = W.Entry();
    std::string name = W.ReadName(h.NameLength);
    uint8_t crc[2] = {0, 0};
    W.ReadAt(start + 22 + h.NameLength, crc, sizeof crc);
    std::string dir;
    const int extra = int(h.HeaderSize) - int(h.NameLength) - 22;
    if (h.Level == 1 && extra > 0) {
      // The first extended header's size ends the base header; the chain
      // follows it, inside the packed size.
      uint8_t sz[2] = {0, 0};
      W.ReadAt(start + 25 + h.NameLength, sz, sizeof sz);
      size_t first = rtl::GetU16(sz);
      if (first != 0) {
        const int64_t from = start + 27 + h.NameLength;
        const int64_t limit =
            std::max<int64_t>(0, std::min<int64_t>(h.PackedSize, W.ArcFileSize() - from));
        WalkExtended([&](size_t Off, size_t Size,
                         uint8_t* Buf) { return W.ReadAt(from + int64_t(Off), Buf, Size); },
                     size_t(limit), first, nullptr, dir);
      }
    }
    e.FileName = dir + name;
    if (W.Matches(e.FileName)) {
      e.FileDate = DosDateToDateTime(h.Time);
      Fill(e, h, rtl::GetU16(crc));
      W.ListEntry(int32_t(start));
    }
    W.NextPos = start + int64_t(h.HeaderSize) + 2 + int64_t(h.PackedSize);
  }

 private:
  static void Fill(TArcEntry& e, const TLzhHeader& h, uint16_t Crc) {
    e.VersionMadeBy = e.VersionNeeded = 0;
    e.PackedSize = int32_t(h.PackedSize);
    e.UnpackedSize = int32_t(h.UnpackedSize);
    e.CRC = Crc;
    e.Encrypted = false;
    e.Method = uint8_t(h.MethodId[3]);
    e.InternalAttr = 32;
    e.ExternalAttr = uint32_t(h.Attribute) | uint32_t(h.Level) << 8;
    e.MethodName = LzhMethodName(e.Method);
  }

  void Level2(TListWalk& W, const TLzhHeader& h) {
    const int64_t start = W.CurPos - 1;
    const size_t total = TLzhHeader::Level2Size(W.Header.data());
    if (total < TLzhLevel2Tail::kSize) return W.End();
    ext_.assign(total, 0);
    if (!W.ReadAt(start, ext_.data(), total)) return W.End();
    rtl::ByteCursor c(ext_.data() + TLzhLevel2Tail::kOffset, total - TLzhLevel2Tail::kOffset);
    TLzhLevel2Tail t;
    t.Read(c);
    std::string name, dir;
    WalkExtended(
        [&](size_t Off, size_t Size, uint8_t* Buf) {
          std::memcpy(Buf, ext_.data() + TLzhLevel2Tail::kSize + Off, Size);
          return true;
        },
        total - TLzhLevel2Tail::kSize, t.FirstExtSize, &name, dir);
    TArcEntry& e = W.Entry();
    e.FileName = SlashToBackslash(dir + name);
    if (W.Matches(e.FileName)) {
      TDateTime d;
      e.FileDate = TryUnixToDateTime(h.Time, d) ? d : DosDateToDateTime(0);
      Fill(e, h, t.Crc);
      W.ListEntry(int32_t(start));
    }
    W.NextPos = start + int64_t(total) + int64_t(h.PackedSize);
  }

  std::vector<uint8_t> ext_;  // a level-2 header being read
};

}  // namespace

std::unique_ptr<TListFormat> NewLzhList() { return std::make_unique<TLzhList>(); }
