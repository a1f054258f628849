// GZIP listing: the single member of a gzip file, or the one file of the
// other single-file compressors that share its signature family (whose
// headers are not interpreted). Layout: archive/HeadersGzip.h; the record
// readers: archive/GzipRecords.h.
#include "archive/GzipRecords.h"
#include "archive/ListWalk.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"

namespace {

const char* GzipMethodName(uint16_t Method) {
  switch (Method) {
    case 0: return "Stored";
    case 1: return "Compress";
    case 2: return "Packed";
    case 3: return "Lzh";
    case 8: return "Deflate";
    default: return "Unknown";
  }
}

bool KnownSignature(uint16_t Sig) {
  return Sig == kGzipSig || Sig == kGzipOldSig || Sig == kCompressSig || Sig == kPackSig ||
         Sig == kLzhSig;
}

// The archive's own name without folder and without its last extension.
std::string NameFromArchive(const std::string& ArchiveFile) {
  std::string name = rtl::ExtractFileName(ArchiveFile);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

class TGzipList final : public TListFormat {
 public:
  size_t HeaderSize() const override { return TGzipHeader::kSize; }

  void Init(TListWalk& W) override { W.CurPos = W.ArcStart(); }

  void Process(TListWalk& W) override {
    const int64_t start = W.CurPos - 1;
    const TGzipHeader h = ReadGzipHeader(W.File(), start);
    if (!KnownSignature(h.Signature)) return W.End();
    TArcEntry& e = W.Entry();
    const int64_t size = W.ArcFileSize();
    TGzipFields fields;
    if (h.Interpreted()) {
      fields = ReadGzipFields(W.File(), start, h);
      // A member needs its header, then room for its trailer.
      if (fields.DataStart + int64_t(TGzipTrailer::kSize) > size) W.CutShort(start);
    }
    e.FileName = fields.Named ? SlashToBackslash(fields.Name) : NameFromArchive(W.ArchiveFile());
    e.VersionMadeBy = e.VersionNeeded = e.InternalAttr = 0;
    int32_t attr = rtl::FileGetAttr(W.ArchiveFile());
    e.ExternalAttr = attr < 0 ? 0 : uint32_t(attr);
    if (h.Interpreted()) {
      TDateTime d;
      e.FileDate = TryUnixToDateTime(h.MTime, d) ? d : DosDateToDateTime(0);
      TGzipTrailer trailer;
      ReadGzipTrailer(W.File(), trailer);
      e.CRC = trailer.Crc;
      e.UnpackedSize = int32_t(trailer.UnpackedSize);
      e.Encrypted = (h.Flags & kGzipFlagEncrypted) != 0;
      e.PackedSize = int32_t(size - fields.ExtraLength - 8);
      e.Method = (h.Method == 0 || h.Method == 8) ? h.Method : 10;
    } else {
      e.CRC = 0;
      e.Encrypted = false;
      e.PackedSize = e.UnpackedSize = int32_t(size);
      int32_t age = rtl::FileAge(W.ArchiveFile());
      e.FileDate = DosDateToDateTime(age == -1 ? 0 : uint32_t(age));
      e.Method = h.Signature == kPackSig ? 2 : h.Signature == kCompressSig ? 1 : 3;
    }
    e.MethodName = GzipMethodName(e.Method);
    W.ListEntry(0);
    // One member per file: the walk is over.
    W.End();
  }

  // The other compressors' files may be shorter than a gzip header: the
  // one step reads the header itself.
  bool HeaderFits(int64_t Left) const override { return Left > 0; }
};

}  // namespace

std::unique_ptr<TListFormat> NewGzipList() { return std::make_unique<TGzipList>(); }
