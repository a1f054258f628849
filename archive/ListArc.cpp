// ARC and PAK listing: a run of 29-byte entry headers (25 bytes for the old
// stored method 1), each followed by its data. The families share the
// layout (archive/HeadersArc.h) and differ in their method names.
#include "archive/HeadersArc.h"
#include "archive/ListWalk.h"

namespace {

const char* ArcMethodName(uint16_t Method) {
  switch (Method) {
    case 1:
    case 2: return "Stored";
    case 3: return "Packed";
    case 4: return "Squeezed";
    case 5:
    case 6:
    case 7: return "crunched";
    case 8: return "Crunched";
    case 9: return "Squashed";
    case 10: return "Pack10";
    case 11: return "Pack11";
    case 12: return "Pack12";
    default: return "Unknown";
  }
}

const char* PakMethodName(uint16_t Method) {
  switch (Method) {
    case 1:
    case 2: return "Stored";
    case 3: return "RLE";
    case 4: return "Squeezed";
    case 5:
    case 6:
    case 7: return "FIXEDLEN";
    case 8:
    case 9: return "VARIBLE";
    case 10: return "Crushed";
    case 11: return "Distill";
    default: return "Unknown";
  }
}

class TArcList final : public TListFormat {
 public:
  explicit TArcList(const char* (*MethodName)(uint16_t)) : methodName_(MethodName) {}

  size_t HeaderSize() const override { return TArcHeader::kSize; }

  void Init(TListWalk& W) override { W.CurPos = W.ArcStart(); }

  void Process(TListWalk& W) override {
    const int64_t start = W.CurPos - 1;
    TArcHeader h;
    if (!ReadArcHeader(W.File(), start, h)) return W.End();
    TArcEntry& e = W.Entry();
    e.FileName = SlashToBackslash(ArcEntryName(h));
    if (W.Matches(e.FileName)) {
      e.FileDate = DosDateToDateTime(SwapWords(h.DateTime));
      e.VersionMadeBy = e.VersionNeeded = 0;
      e.PackedSize = int32_t(h.PackedSize);
      e.UnpackedSize = int32_t(h.UnpackedSize);
      e.CRC = h.Crc;
      e.Encrypted = false;
      e.Method = h.Method;
      e.InternalAttr = 32;
      e.ExternalAttr = 32;
      e.MethodName = methodName_(h.Method);
      W.ListEntry(int32_t(start));
    }
    W.NextPos = start + int64_t(h.Size()) + int64_t(h.PackedSize);
  }

  // The end mark is 1A 00; what does not start with 1A is no header (the
  // walk ends there, as at the mark; transfers padded files). A 1A with a
  // method but fewer bytes than its header is a header cut short.
  bool EndsHere(TListWalk& W, int64_t Left) override {
    if (Left <= 0) return true;
    uint8_t b[TArcHeader::kSize] = {};
    const size_t got = W.ReadSome(W.NextPos, b, sizeof b);
    if (b[0] != kArcMarker) return true;
    if (got < 2) return false;
    TArcHeader h;
    h.Method = b[1];
    return b[1] == 0 || got >= h.Size();
  }

 private:
  const char* (*methodName_)(uint16_t);
};

}  // namespace

std::unique_ptr<TListFormat> NewArcList() { return std::make_unique<TArcList>(ArcMethodName); }
std::unique_ptr<TListFormat> NewPakList() { return std::make_unique<TArcList>(PakMethodName); }
