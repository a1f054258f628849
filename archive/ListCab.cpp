// Cabinet listing, with cabinet sets: the header, the folder records, then
// one file record per file; when a cabinet's files are done and it names a
// next cabinet, the walk goes on there. A file continued from the previous
// cabinet is listed once, where the set began it. Layout:
// archive/HeadersCab.h.
#include <cstring>
#include <vector>

#include "archive/HeadersCab.h"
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

// What ReadCabHeader learns from a cabinet's header.
struct TCabInfo {
  TCabHeader H;
  TCabReserve Reserve;
  std::string PrevCabinet, PrevDisk = "0";
  std::string NextCabinet, NextDisk = "0";
  int64_t FoldersPos = 0;  // file position of the first folder record
};

// A name of at most 255 bytes at Pos, cut at its NUL; Pos moves past the
// NUL (past 256 bytes when there is none).
std::string ReadCabName(TListWalk& W, int64_t& Pos) {
  char buf[TCabFile::kMaxName + 1];
  size_t got = W.File().Seek(Pos) ? W.File().Read(buf, TCabFile::kMaxName + 1) : 0;
  size_t lim = std::min(got, TCabFile::kMaxName);
  const void* z = std::memchr(buf, 0, lim);
  size_t n = z ? size_t(static_cast<const char*>(z) - buf) : lim;
  Pos += int64_t(z ? n + 1 : TCabFile::kMaxName + 1);
  return std::string(buf, n);
}

// Reads the cabinet header at Pos with its reserve sizes and set names.
// False when nothing was read or the signature is not "MSCF".
bool ReadCabHeader(TListWalk& W, int64_t Pos, TCabInfo& Info) {
  uint8_t fixed[TCabHeader::kSize] = {};
  if (!W.File().Seek(Pos) || W.File().Read(fixed, sizeof fixed) == 0) return false;
  rtl::ByteCursor c(fixed, sizeof fixed);
  Info.H.Read(c);
  if (Info.H.Signature != kCabSig) return false;
  int64_t at = Pos + int64_t(TCabHeader::kSize);
  if (Info.H.Flags & kCabFlagReserve) {
    uint8_t r[TCabReserve::kSize] = {};
    W.ReadAt(at, r, sizeof r);
    rtl::ByteCursor rc(r, sizeof r);
    Info.Reserve.Read(rc);
    at += int64_t(TCabReserve::kSize) + Info.Reserve.Header;
  }
  if (Info.H.Flags & kCabFlagPrev) {
    Info.PrevCabinet = ReadCabName(W, at);
    Info.PrevDisk = ReadCabName(W, at);
    if (Info.PrevDisk.empty()) Info.PrevDisk = "0";
  }
  if (Info.H.Flags & kCabFlagNext) {
    Info.NextCabinet = ReadCabName(W, at);
    Info.NextDisk = ReadCabName(W, at);
    if (Info.NextDisk.empty()) Info.NextDisk = "0";
  }
  Info.FoldersPos = at;
  return true;
}

class TCabList final : public TListFormat {
 public:
  size_t HeaderSize() const override { return TCabFile::kSize; }

  void Init(TListWalk& W) override {
    visited_.push_back(rtl::ExpandFileName(W.ArchiveFile()));
    W.CurPos = W.ArcStart();
    if (!ReadCabHeader(W, W.ArcStart() - 1, info_)) {
      W.Report(W.ArchiveFile(), "0", msgBadFileHeader);
      return W.End();
    }
    if (!Begin(W, W.ArcStart() - 1)) W.End();
  }

  void Process(TListWalk& W) override {
    if (remaining_ == 0) return NextCabinet(W);
    rtl::ByteCursor c(W.Header.data(), W.Header.size());
    TCabFile f;
    f.Read(c);
    const int64_t start = W.CurPos - 1;
    const std::string& name = W.ReadName(0);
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

 private:
  // Reads the folder records after a header read at Base and positions the
  // walk at the first file record. False (after a report) when the first
  // folder record or its first data block cannot be read.
  bool Begin(TListWalk& W, int64_t Base) {
    const size_t stride = TCabFolder::kSize + info_.Reserve.Folder;
    uint8_t rec[TCabFolder::kSize] = {};
    uint8_t block[8];
    size_t got = W.File().Seek(info_.FoldersPos) ? W.File().Read(rec, sizeof rec) : 0;
    rtl::ByteCursor fc(rec, sizeof rec);
    TCabFolder first;
    first.Read(fc);
    if (got == 0 || !W.File().Seek(Base + int64_t(first.DataOffset)) ||
        W.File().Read(block, sizeof block) == 0) {
      W.Report(W.ArchiveFile(), "0", msgReadError);
      return false;
    }
    types_.assign(1, first.Compression);
    for (uint16_t i = 1; i < info_.H.FolderCount; ++i) {
      if (!W.ReadAt(info_.FoldersPos + int64_t(i) * int64_t(stride), rec, sizeof rec)) break;
      types_.push_back(rtl::GetU16(rec + 6));
    }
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
    if (!ReadCabHeader(W, 0, info_)) {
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
