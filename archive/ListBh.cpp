// BH listing: a run of entry headers, each followed by its name and data.
// Layout: archive/HeadersBh.h.
#include "archive/HeadersBh.h"
#include "archive/ListWalk.h"

namespace {

const char* BhMethodName(uint16_t Method) {
  static const char* const kNames[] = {"Stored", "Fused", "Deflate"};
  return Method < 3 ? kNames[Method] : "Unknown";
}

// EndsHere is not overridden, so leftover bytes too few for another header count as the archive's
// end, not as a header cut short.
class TBhList final : public TListFormat {
 public:
  size_t HeaderSize() const override { return TBhHeader::kSize; }

  void Init(TListWalk& W) override { W.CurPos = W.ArcStart(); }

  void Process(TListWalk& W) override {
    rtl::ByteCursor c(W.Header.data(), W.Header.size());
    TBhHeader h;
    h.Read(c);
    // A foreign signature or a zero mark stops the run without an error, before any name is read
    // or entry listed.
    if (h.Signature != kBhSig || h.EntryMark == 0) return W.End();
    const int64_t start = W.CurPos - 1;
    // The walk has already moved NextPos past the fixed header, so the name is read from there;
    // this also sets the entry's FileName.
    const std::string& name = W.ReadName(h.NameLength);
    if (W.Matches(name)) {
      TArcEntry& e = W.Entry();
      e.VersionMadeBy = h.VersionMadeBy;
      e.VersionNeeded = h.VersionNeeded;
      e.FileDate = DosDateToDateTime(h.DosDateTime);
      e.PackedSize = int32_t(h.PackedSize);
      e.UnpackedSize = int32_t(h.UnpackedSize);
      e.CRC = h.Crc;
      e.Encrypted = (h.Flags & 0x01) != 0;
      e.Method = h.Method;
      e.InternalAttr = h.Attributes;
      e.ExternalAttr = h.Attributes;
      e.MethodName = BhMethodName(h.Method);
      W.ListEntry(int32_t(start));
    }
    // Counted from start, replacing the position ReadName left, so unmatched entries are skipped
    // too: a 5-byte name and 100 packed bytes put the next header at start + kSize + 105.
    W.NextPos = start + int64_t(TBhHeader::kSize) + h.NameLength + int64_t(h.PackedSize);
  }
};

}  // namespace

std::unique_ptr<TListFormat> NewBhList() { return std::make_unique<TBhList>(); }
