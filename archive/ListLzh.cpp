// LZH (LHA) listing of level-0, level-1 and level-2 headers. A level-1
// entry's folder comes from its extended header of type 2 wherever it stands
// in the chain; a level-2 entry takes name and folder from its extended
// headers. Layout and reader: archive/HeadersLzh.h.
#include "archive/HeadersLzh.h"
#include "archive/ListWalk.h"

namespace {

class TLzhList final : public TListFormat {
 public:
  size_t HeaderSize() const override { return TLzhHeader::kSize; }

  void Init(TListWalk& W) override { W.CurPos = W.ArcStart(); }

  void Process(TListWalk& W) override {
    TLzhRead r;
    const int64_t start = W.CurPos - 1;
    switch (ReadLzhHeader(W.File(), start, r)) {
      case TLzhReadStatus::Ok: break;
      case TLzhReadStatus::End: return W.End();
      case TLzhReadStatus::TooSmall:
      case TLzhReadStatus::BadLevel: W.Damaged(start);
    }
    // The header's own bytes (name, CRC, extended headers) must be there.
    if (r.DataStart > W.ArcFileSize()) W.CutShort(start);
    const TLzhHeader& h = r.H;
    TArcEntry& e = W.Entry();
    e.FileName = h.Level == 2 ? SlashToBackslash(r.Dir + r.Name) : r.Dir + r.Name;
    if (W.Matches(e.FileName)) {
      TDateTime d;
      if (h.Level == 2)
        e.FileDate = TryUnixToDateTime(h.Time, d) ? d : DosDateToDateTime(0);
      else
        e.FileDate = DosDateToDateTime(h.Time);
      e.VersionMadeBy = e.VersionNeeded = 0;
      e.PackedSize = int32_t(h.PackedSize);
      e.UnpackedSize = int32_t(h.UnpackedSize);
      e.CRC = r.Crc;
      e.Encrypted = false;
      e.Method = uint8_t(h.MethodId[3]);
      e.InternalAttr = 32;
      e.ExternalAttr = uint32_t(h.Attribute) | uint32_t(h.Level) << 8;
      e.MethodName = LzhMethodName(e.Method);
      W.ListEntry(int32_t(r.Start));
    }
    W.NextPos = r.Next;
  }

  // The archive ends with a header size of 0, or with the file; any other
  // byte there starts a header cut short.
  bool EndsHere(TListWalk& W, int64_t Left) override {
    uint8_t size = 0;
    return Left <= 0 || (W.ReadSome(W.NextPos, &size, 1) == 1 && size == 0);
  }
};

}  // namespace

std::unique_ptr<TListFormat> NewLzhList() { return std::make_unique<TLzhList>(); }
