// RAR (1.5 to 4.x) listing: the marker, the archive header, then blocks;
// only file blocks are entries, every other block is passed over by its
// sizes. RAR 5 archives have another layout and are refused. Layout:
// archive/HeadersRar.h.
#include <algorithm>
#include <cstring>

#include "archive/HeadersRar.h"
#include "archive/ListWalk.h"

namespace {

const char* RarMethodName(uint16_t Method) {
  static const char* const kNames[] = {"Stored", "Fastest", "Fast", "Normal", "Good", "Best"};
  return Method >= '0' && Method <= '5' ? kNames[Method - '0'] : "Unknown";
}

class TRarList final : public TListFormat {
 public:
  size_t HeaderSize() const override { return TRarFileHeader::kSize; }

  void Init(TListWalk& W) override {
    const int64_t marker = W.ArcStart() - 1;
    uint8_t head[sizeof kRar5Marker] = {};
    if (!W.File().Seek(marker)) W.Raise(msgOpenError);
    W.File().Read(head, sizeof head);
    if (std::memcmp(head, kRar5Marker, sizeof kRar5Marker) == 0) W.Raise(msgWrongType);
    if (std::memcmp(head, kRarMarker, sizeof kRarMarker) != 0) W.Raise(msgHeaderId);
    const int64_t main = marker + int64_t(sizeof kRarMarker);
    uint8_t mh[kRarMainHeaderSize];
    if (!W.ReadAt(main, mh, sizeof mh)) W.CutShort(main);
    rtl::ByteCursor c(mh, sizeof mh);
    TRarBlock b;
    b.Read(c);
    if (b.HeaderSize > kRarMainHeaderSize) W.SetArchiveComment("Archive Comment encrypted...");
    W.CurPos = main + std::max<int64_t>(b.HeaderSize, int64_t(kRarMainHeaderSize)) +
               int64_t(b.DataSize) + 1;
  }

  void Process(TListWalk& W) override {
    rtl::ByteCursor c(W.Header.data(), W.Header.size());
    TRarFileHeader h;
    h.Read(c);
    const TRarBlock& b = h.Block;
    const int64_t start = W.CurPos - 1;
    // A header size of 0 ends the walk (zero padding); one that cannot hold
    // the block's own fields is damage.
    if (b.HeaderSize == 0 || b.Type == kRarBlockEnd) return W.End();
    if (b.HeaderSize < TRarBlock::kSize) W.Damaged(start);
    if (start + int64_t(b.HeaderSize) > W.ArcFileSize()) W.CutShort(start);
    if (b.Type != kRarBlockFile) {
      W.NextPos = start + b.HeaderSize + int64_t(b.DataSize);
      return;
    }
    // Name and comment lie inside the header: nothing is read past it.
    const size_t headerSize = b.HeaderSize;
    const size_t nameAt = std::min(h.NameOffset(), headerSize);
    const size_t nameSize = std::min<size_t>(h.NameSize, headerSize - nameAt);
    W.NextPos = start + int64_t(nameAt);
    const std::string& name = W.ReadName(nameSize);
    TArcEntry& e = W.Entry();
    const size_t commentAt = nameAt + nameSize;
    if ((b.Flags & kRarFlagComment) && commentAt + kRarCommentHeaderSize <= headerSize) {
      uint8_t ch[kRarCommentHeaderSize];
      if (W.ReadAt(start + int64_t(commentAt), ch, sizeof ch)) {
        const size_t room = headerSize - commentAt - kRarCommentHeaderSize;
        const size_t length = ch[7] == 0 ? room : std::min<size_t>(ch[7], room);
        if (length != 0)
          e.FileComment = W.ReadComment(start + int64_t(commentAt + kRarCommentHeaderSize), length);
      }
    }
    if (((h.Attributes & 0x10) && W.ShowBlankDirs()) || W.Matches(name)) {
      e.FileDate = DosDateToDateTime(h.DosDateTime);
      e.VersionMadeBy = h.VersionNeeded;
      e.VersionNeeded = 0;
      e.PackedSize = int32_t(b.DataSize);
      e.UnpackedSize = int32_t(h.UnpackedSize);
      e.CRC = h.Crc;
      e.Encrypted = false;
      e.Method = h.Method;
      e.InternalAttr = 32;
      e.ExternalAttr = h.Attributes;
      e.MethodName = RarMethodName(h.Method);
      W.ListEntry(int32_t(start));
    }
    const uint64_t data = (b.Flags & kRarFlagHasData) ? h.PackedSize64() : 0;
    W.NextPos = start + int64_t(headerSize) + int64_t(data);
  }

  // Archives may end with the file, with zero padding or with a short
  // whole block (the end block); a block whose header is not all there is
  // cut short.
  bool EndsHere(TListWalk& W, int64_t Left) override {
    if (Left <= 0) return true;
    uint8_t b[TRarBlock::kSize] = {};
    const size_t got = W.ReadSome(W.NextPos, b, sizeof b);
    const size_t size = rtl::GetU16(b + 5);
    if (got < sizeof b) return std::all_of(b, b + got, [](uint8_t x) { return x == 0; });
    return size == 0 || (size >= TRarBlock::kSize && int64_t(size) <= Left);
  }
};

}  // namespace

std::unique_ptr<TListFormat> NewRarList() { return std::make_unique<TRarList>(); }
