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
    // it would walk in circles.
    if (int64_t(d.Next) < start + int64_t(TZooDirEntry::kSize)) return W.End();
    W.NextPos = d.Next;
  }

 private:
  bool archiveHeader_ = true;  // the first step reads the archive header
};

}  // namespace

std::unique_ptr<TListFormat> NewZooList() { return std::make_unique<TZooList>(); }
