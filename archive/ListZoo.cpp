// ZOO listing: the archive header, then the chain of directory entries
// through their "next" positions. The last entry of the chain (next 0)
// carries no file. Layout: archive/HeadersZoo.h.
#include "archive/HeadersZoo.h"
#include "archive/ListWalk.h"

namespace {

const char* ZooMethodName(uint16_t Method) {
  static const char* const kNames[] = {"Stored", "Fastest", "Greatest"};
  return Method < 3 ? kNames[Method] : "Unknown";
}

class TZooList final : public TListFormat {
 public:
  size_t HeaderSize() const override { return TZooDirEntry::kSize; }

  void Init(TListWalk& W) override { W.CurPos = W.ArcStart(); }

  void Process(TListWalk& W) override {
    const int64_t start = W.CurPos - 1;
    if (archiveHeader_) {
      archiveHeader_ = false;
      TZooHeader h;
      ReadZooHeader(W.File(), start, h);
      if (!h.Consistent()) return W.End();
      if (h.CommentLength != 0) W.SetArchiveComment(W.ReadComment(h.CommentPos, h.CommentLength));
      W.NextPos = h.FirstEntry;
      return;
    }
    TZooDirEntry d;
    ReadZooEntry(W.File(), start, d);
    if (d.Tag != kZooTag) W.Damaged(start);
    // The chain's last entry marks its end and names no file.
    if (d.Next <= 0) return W.End();
    TArcEntry& e = W.Entry();
    if (d.CommentLength != 0) e.FileComment = W.ReadComment(d.CommentPos, d.CommentLength);
    e.FileName = SlashToBackslash(ZooShortName(d));
    if (W.Matches(e.FileName)) {
      e.FileDate = DosDateToDateTime(SwapWords(d.DateTime));
      e.VersionMadeBy = d.MajorVersion;
      e.VersionNeeded = d.MinorVersion;
      e.PackedSize = int32_t(d.PackedSize);
      e.UnpackedSize = int32_t(d.UnpackedSize);
      e.CRC = d.Crc;
      e.Encrypted = false;
      e.Method = d.Method;
      e.InternalAttr = 0;
      e.ExternalAttr = 0;
      e.MethodName = ZooMethodName(d.Method);
      W.ListEntry(int32_t(start));
    }
    // Entries do not overlap: a link back to this entry, into it or before
    // it would walk in circles (one back is damage).
    if (int64_t(d.Next) <= start) W.Damaged(start);
    if (int64_t(d.Next) < start + int64_t(TZooDirEntry::kSize)) return W.End();
    W.NextPos = d.Next;
  }

  // The chain ends with an entry whose next link is 0; the walk stops
  // before reading it when fewer than 58 bytes are left, so what is left
  // must be such an entry (its fields up to the short name, 51 bytes). A
  // link to the end of the file or past it leads to an entry cut away.
  bool EndsHere(TListWalk& W, int64_t Left) override {
    if (archiveHeader_ || Left < int64_t(kZooEntryMin)) return false;
    uint8_t tag[4] = {};
    return W.ReadSome(W.NextPos, tag, sizeof tag) == sizeof tag && rtl::GetU32(tag) == kZooTag;
  }

 private:
  // The fixed fields of a directory entry, through the short name.
  static constexpr size_t kZooEntryMin = 51;
  bool archiveHeader_ = true;  // the first step reads the archive header
};

}  // namespace

std::unique_ptr<TListFormat> NewZooList() { return std::make_unique<TZooList>(); }
