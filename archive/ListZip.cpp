// ZIP listing (also the 2.50 variant and self-extracting forms): the central
// directory, found through the end record in the file's last 32 KiB
// (archive/ZipRecords.h).
// Layouts: archive/HeadersZip.h.
#include "archive/ListWalk.h"
#include "archive/ZipRecords.h"

namespace {

// The records that may follow the central directory: the end record, the
// ZIP64 end record and its locator, the directory's digital signature.
bool ZipDirectoryEnds(uint32_t Sig) {
  return Sig == kZipEndSig || Sig == 0x06064B50 || Sig == 0x07064B50 || Sig == 0x05054B50;
}

const char* ZipMethodName(uint16_t Method, uint16_t Flags) {
  static const char* const kNames[] = {"Stored",   "Shrunk",   "Reduce-1", "Reduce-2",
                                       "Reduce-3", "Reduce-4", "Imploded", "Tokened"};
  if (Method < 8) return kNames[Method];
  if (Method != 8) return "Unknown";
  switch (Flags & 0x06) {
    case 0x06: return "DeflateS";
    case 0x04: return "DeflateF";
    case 0x02: return "DeflateX";
    default: return "DeflateN";
  }
}

class TZipList final : public TListFormat {
 public:
  size_t HeaderSize() const override { return TZipCentralHeader::kSize; }

  void Init(TListWalk& W) override {
    const int64_t endPos = FindZipEnd(W.File(), ZipEndWindow(W.ArcFileSize()));
    TZipEndRecord end;
    if (endPos < 0 || !ReadZipRecord(W.File(), endPos, end)) W.Raise(msgHeaderId);
    if (end.CommentLength != 0)
      W.SetArchiveComment(W.ReadComment(endPos + int64_t(TZipEndRecord::kSize), end.CommentLength));
    const int64_t start = int64_t(end.CentralOffset) + ZipRelocation(W.ArcStart());
    uint8_t sig[4];
    if (!W.ReadAt(start, sig, sizeof sig) || rtl::GetU32(sig) != kZipCentralSig)
      W.Raise(msgHeaderId);
    W.CurPos = start + 1;
  }

  void Process(TListWalk& W) override {
    rtl::ByteCursor c(W.Header.data(), W.Header.size());
    TZipCentralHeader h;
    h.Read(c);
    if (h.Signature != kZipCentralSig) {
      // The directory ends at one of the records that follow it; anything
      // else is a damaged header.
      if (!ZipDirectoryEnds(h.Signature)) W.Damaged(W.CurPos - 1);
      // A run that listed nothing selected nothing.
      if (W.Count() == 0) W.Raise(msgBadFileHeader);
      W.End();
      return;
    }
    const int64_t start = W.CurPos - 1;
    // A name of length 0 is empty (for ReadName, 0 asks for a NUL-ended one).
    std::string& name = W.Entry().FileName;
    if (h.NameLength != 0)
      W.ReadName(h.NameLength);
    else
      name.clear();
    TArcEntry& e = W.Entry();
    if (h.CommentLength != 0)
      e.FileComment =
          W.ReadComment(start + int64_t(TZipCentralHeader::kSize) + h.NameLength + h.ExtraLength,
                        h.CommentLength);
    if (((h.ExternalAttr & 0x10) && W.ShowBlankDirs()) || W.Matches(name)) {
      e.FileDate = DosDateToDateTime(h.DosDateTime);
      e.VersionMadeBy = h.VersionMadeBy;
      e.VersionNeeded = h.VersionNeeded;
      e.PackedSize = int32_t(h.PackedSize);
      e.UnpackedSize = int32_t(h.UnpackedSize);
      e.CRC = h.Crc;
      e.Encrypted = (h.Flags & 0x01) != 0;
      e.Method = h.Method;
      e.InternalAttr = h.InternalAttr;
      e.ExternalAttr = h.ExternalAttr;
      if (h.Flags > 1) {
        switch (h.Flags & 0x06) {
          case 0x06: e.DeflateOption = 6; break;
          case 0x04: e.DeflateOption = 4; break;
          case 0x02: e.DeflateOption = 2; break;
          default: break;
        }
      }
      e.MethodName = ZipMethodName(h.Method, h.Flags);
      W.ListEntry(int32_t(h.LocalOffset));
    }
    W.NextPos = start + int64_t(h.RecordSize());
  }

  // The end record is shorter than a central header, so the walk usually
  // stops before reading it: a directory that listed nothing fails here
  // the same way.
  bool EndsHere(TListWalk& W, int64_t Left) override {
    uint8_t sig[4] = {};
    return Left <= 0 || (W.ReadSome(W.NextPos, sig, sizeof sig) == sizeof sig &&
                         ZipDirectoryEnds(rtl::GetU32(sig)));
  }

  void Finish(TListWalk& W) override {
    if (W.Count() == 0) W.Raise(msgBadFileHeader);
  }
};

}  // namespace

std::unique_ptr<TListFormat> NewZipList() { return std::make_unique<TZipList>(); }
