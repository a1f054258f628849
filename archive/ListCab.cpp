// Cabinet listing, with cabinet sets: the header, the folder records, then
// one file record per file; when a cabinet's files are done and it names a
// next cabinet, the walk goes on there. A file continued from the previous
// cabinet is listed once, where the set began it. Layout:
// archive/HeadersCab.h; the record readers: archive/CabRecords.h.
#include <algorithm>
#include <vector>

#include "archive/CabRecords.h"
#include "archive/ListWalk.h"
#include "rtl/FileSys.h"
#include "rtl/Locale.h"
#include "rtl/Paths.h"

namespace {

const char* CabMethodName(uint16_t Type) {
  if (Type == 0) return "Stored";
  if (Type == 1) return "MSZIP";
  // The window size rides in the high byte; every LZX type is LZX.
  if (Type == 3487 || Type == 5490 || (Type & 0x000F) == 3) return "LZX";
  return "Unknown";
}

class TCabList final : public TListFormat {
 public:
  size_t HeaderSize() const override { return TCabFile::kSize; }

  void Init(TListWalk& W) override {
    visited_.push_back(rtl::ExpandFileName(W.ArchiveFile()));
    W.CurPos = W.ArcStart();
    if (!ReadCabHeader(W.File(), W.ArcStart() - 1, info_)) {
      W.Report(W.ArchiveFile(), "0", msgBadFileHeader);
      return W.End();
    }
    if (!Begin(W, W.ArcStart() - 1)) W.End();
  }

  void Process(TListWalk& W) override {
    if (remaining_ == 0) return NextCabinet(W);
    const int64_t start = W.CurPos - 1;
    TCabFile f;
    std::string& name = W.Entry().FileName;
    W.NextPos = start;
    ReadCabFile(W.File(), W.NextPos, f, name);
    std::replace(name.begin(), name.end(), '/', '\\');
    --remaining_;
    // A file begun in the previous cabinet was listed there already.
    bool continued =
        f.FolderIndex == kCabContinuedFromPrev || f.FolderIndex == kCabContinuedPrevNext;
    if (!(continued && followed_) && W.Matches(name)) {
      TArcEntry& e = W.Entry();
      e.PackedSize = e.UnpackedSize = int32_t(f.Size);
      e.FileDate = DosDateToDateTime(SwapWords(f.DateTime));
      e.VersionMadeBy = info_.H.VersionMinor;
      e.VersionNeeded = info_.H.VersionMajor;
      e.CRC = 0;
      e.Encrypted = false;
      e.Method = FolderType(f.FolderIndex);
      e.InternalAttr = f.Attributes;
      e.ExternalAttr = f.Attributes;
      e.MethodName = CabMethodName(e.Method);
      W.ListEntry(int32_t(start));
    }
    if (remaining_ == 0) NextCabinet(W);
  }

  // File records the header counts but the file does not hold.
  bool EndsHere(TListWalk&, int64_t) override { return remaining_ == 0; }

 private:
  // Reads the folder records after a header read at Base and positions the
  // walk at the first file record. False (after a report) when the first
  // folder record or its first data block cannot be read.
  bool Begin(TListWalk& W, int64_t Base) {
    const std::vector<TCabFolder> folders = ReadCabFolders(W.File(), info_);
    uint8_t block[8];
    if (folders.empty() || !W.File().Seek(Base + int64_t(folders[0].DataOffset)) ||
        W.File().Read(block, sizeof block) == 0) {
      W.Report(W.ArchiveFile(), "0", msgReadError);
      return false;
    }
    types_.clear();
    for (const TCabFolder& f : folders) types_.push_back(f.Compression);
    remaining_ = info_.H.FileCount;
    W.NextPos = Base + int64_t(info_.H.FilesOffset);
    W.CurPos = W.NextPos + 1;
    return true;
  }

  // The compression type of a file's folder.
  uint16_t FolderType(uint16_t Index) const {
    if (Index == kCabContinuedToNext) return types_.back();
    if (Index < types_.size()) return types_[Index];
    return types_.front();
  }

  // The files of this cabinet are done: go on in the next one of the set,
  // or end the walk.
  void NextCabinet(TListWalk& W) {
    if (!(info_.H.Flags & kCabFlagNext)) return W.End();
    // Only a file beside the first cabinet: a stored name cannot lead
    // elsewhere.
    std::string cabinet = SlashToBackslash(info_.NextCabinet);
    cabinet.erase(0, cabinet.find_last_of("\\:") + 1);
    const std::string disk = info_.NextDisk;
    const std::string path = rtl::ExtractFilePath(W.ArchiveFile()) + cabinet;
    for (const std::string& v : visited_)
      if (rtl::AnsiSameText(v, rtl::ExpandFileName(path))) return W.End();
    visited_.push_back(rtl::ExpandFileName(path));
    W.MoveTo(path, cabinet, disk);
    followed_ = true;
    info_ = TCabInfo();
    if (!ReadCabHeader(W.File(), 0, info_)) {
      W.Report(cabinet, disk, msgBadFileHeader);
      return W.End();
    }
    if (!Begin(W, 0)) W.End();
  }

  TCabInfo info_;
  std::vector<uint16_t> types_;       // compression type of each folder
  uint32_t remaining_ = 0;            // file records left in this cabinet
  bool followed_ = false;             // this cabinet was reached through its set
  std::vector<std::string> visited_;  // cabinets of this run (a set must not cycle)
};

}  // namespace

std::unique_ptr<TListFormat> NewCabList() { return std::make_unique<TCabList>(); }
