/*
 * Extracts the wanted entries of an ARJ archive, following a file through the volumes it spans.
 * Walk finds the main header with FindArchive and then goes from header to header by pos.
 * DecodeFile writes one file; when that file continues, NextVolume swaps the open archive and
 * DecodeFile moves pos into the new volume. ReadHeader returns false only where the archive ends
 * and raises for a damaged header, so such errors leave the walk as exceptions that the run frame
 * handles.
 */
#include "extract/UnARJ.h"

#include <algorithm>
#include <vector>

#include "archive/HeadersArj.h"
#include "rtl/DateTime.h"
#include "rtl/FileSys.h"

namespace {

constexpr int64_t kSearchSpan = 25000;
constexpr uint8_t kMaxMethod = 4;
constexpr uint8_t kFirstRefusedVersion = 4;

bool HeaderCrcOk(const TArjRead& R) {
  return Crc32Final(Crc32Update(kCrc32Init, R.Basic.data(), R.Basic.size())) == R.BasicCrc;
}

bool HasWildcard(const std::string& S) { return S.find_first_of("*?") != std::string::npos; }

// The modification time as a DOS date-time: archives made on UNIX keep the
// file's Unix time in that field.
uint32_t DosTime(const TArjHeader& H) {
  if (H.HostOs != kArjHostUnix) return H.DosDateTime;
  TDateTime d;
  return TryUnixToDateTime(H.DosDateTime, d) ? rtl::DateTimeToDosDateTime(d) : 0;
}

const TExtractTraits kTraits = {
    .RunName = "ARJ extraction",
    .Types = ArcTypeBit(atARJ) | ArcTypeBit(atArjExe),
    .SpecTarget = TSpecTarget::StoredPath,
    .SpecNamesOnly = false,
    .HostOrder = THostOrder::BeginFirst,
    .RecNum = TRecNumRule::NextExtracted,
    .Crc = TCrcKind::Crc32,
    .Dates = TDateSource::EntryHeader,
    .Catch = TRunCatch::Everything,
};

}  // namespace

TUnARJ::TUnARJ(TComponent* AOwner) : TUnLzBase(AOwner, kTraits) {}

TUnARJ::~TUnARJ() = default;

void TUnARJ::DoExtract() {
  volume_ = VolumeNumberOf(ArchiveFile());
  RunWithDecoders([this] { Walk(); });
}

int64_t TUnARJ::FindArchive() {
  TSharedArchive& ar = SharedArchive();
  const int64_t start = std::max<int64_t>(0, ArcStart() - 1);
  if (!ar.Seek(start)) Raise(msgSeekError);
  const int64_t size = ar.Size();
  int64_t limit = size - 2;
  // An atARJ search ends at an absolute position, any other at a distance from start. With 100000
  // bytes and start 30000, a self-extracting program is searched up to 55000, while atARJ gets
  // limit 25000, below start, and is refused.
  if (limit > kSearchSpan)
    limit = std::min(limit, ArcType() == atARJ ? kSearchSpan : start + kSearchSpan);
  if (limit <= start) Raise(msgWrongType);
  // Everything a header found before the limit can occupy.
  const int64_t span = std::min(size, limit + 4 + int64_t(kArjMaxBasicSize) + 4) - start;
  std::vector<uint8_t> buf(static_cast<size_t>(span));
  if (!ar.ReadAt(start, buf.data(), buf.size())) Raise(msgReadError);
  for (int64_t p = 0; p + start < limit; ++p) {
    const uint8_t* h = buf.data() + p;
    if (h[0] != 0x60 || h[1] != 0xEA) continue;
    if (p + 4 > span) Raise(msgReadError);
    const size_t n = rtl::GetU16(h + 2);
    // The id pair can turn up by chance in other data, so an impossible size or a CRC mismatch
    // only moves the search on.
    if (n > kArjMaxBasicSize) continue;
    // The buffer has room for the longest header allowed, so only the end of the file can cut one
    // short; that ends the search.
    if (p + 4 + int64_t(n) + 4 > span) Raise(msgReadError);
    if (Crc32Final(Crc32Update(kCrc32Init, h + 4, n)) == rtl::GetU32(h + 4 + n)) return start + p;
  }
  Raise(msgWrongType);
}

bool TUnARJ::ReadHeader(int64_t Pos, TArjRead& R, int BadIdCode) {
  switch (ReadArjHeader(SharedArchive(), Pos, R)) {
    case TArjReadStatus::Ok: break;
    case TArjReadStatus::End: return false;
    case TArjReadStatus::BadId: Raise(BadIdCode ? BadIdCode : msgBadFileHeader);
    case TArjReadStatus::TooLarge: Raise(msgBadFileHeader);
    case TArjReadStatus::Short:
      // An archive that simply stops after its last entry.
      if (Pos >= SharedArchive().Size()) return false;
      Raise(msgReadError);
  }
  if (!HeaderCrcOk(R)) Raise(msgHeaderCrc);
  return true;
}

int64_t TUnARJ::NextVolume() {
  TSharedArchive& ar = SharedArchive();
  const std::string name = VolumeOnDisk(NextVolumeName(ArchiveFile(), volume_));
  if (name.empty()) Raise(msgMaxVolumes);
  if (!ar.Close()) Raise(msgCloseError);
  if (!rtl::FileExists(name)) {
    // The report gives the host a chance to supply the volume, since the disk is looked at once
    // more after it.
    ReportArchiveError(name, volume_, msgNextVolume);
    if (!rtl::FileExists(name)) {
      ar.Open(ArchiveFile());
      RaiseArchiveError(name, msgFileNotFound, volume_);
    }
  }
  if (!ar.Open(name)) {
    ar.Open(ArchiveFile());
    RaiseArchiveError(name, msgReadError, volume_);
  }
  TArjRead main;
  if (ReadArjHeader(ar, 0, main) != TArjReadStatus::Ok || !HeaderCrcOk(main))
    RaiseArchiveError(name, msgBadFileHeader, volume_);
  return main.DataStart;
}

void TUnARJ::Walk() {
  FireActivate();
  TArjRead h;
  if (!ReadHeader(FindArchive(), h, msgWrongType)) return;
  int64_t pos = h.DataStart;
  while (ReadHeader(pos, h)) {
    // Moved on before the entry is judged, so that a continue below leads to the next header; a
    // change of volume replaces the position.
    pos = h.Next();
    BuildOutputPath(h.Name);
    const TArjHeader& f = h.H;
    if (f.FileType == kArjTypeDir) continue;
    bool wanted = !(f.Flags & kArjFlagExtFilePos) && Wanted(h.Name);
    if (wanted) {
      // Tested only for wanted entries and before the host is asked: a garbled file that FileSpec
      // leaves out does not end the run.
      if (f.VersionNeeded >= kFirstRefusedVersion) Raise(msgVersionError);
      if (f.Flags & kArjFlagGarbled) Raise(msgPasswordProtected);
      if (f.Method > kMaxMethod || (f.Method == kMaxMethod && f.Version == 1))
        Raise(msgUnsupportedMethod);
      if (f.FileType != kArjTypeBinary && f.FileType != kArjTypeText) Raise(msgUnknownFileType);
      wanted = AskHost();
    }
    if (!wanted) {
      ReportArchiveError(FileName(), volume_, msgSkippedFile);
      if (f.Flags & kArjFlagVolume) pos = NextVolume();
      continue;
    }
    MakeOutputFolder();
    // The declared size grows part by part (DecodeFile).
    if (!CreateOutput(0)) return ReportArchiveError(FileName(), volume_, msgOpenError);
    // Kept now because DecodeFile overwrites h, and with it f, with the header of each later part.
    const bool stored = f.Method == 0;
    if (!DecodeFile(h, pos)) return;
    // A stored file counts only when its outcome is good, so a run for a single name goes on
    // looking after a bad one; other methods count whatever their outcome.
    if (!stored || Outcome() == TEntryOutcome::eoOk) {
      NoteExtracted();
      ++count_;
      if (!HasWildcard(FileSpec())) return;
    }
  }
}

bool TUnARJ::DecodeFile(TArjRead& H, int64_t& Pos) {
  TSharedArchive& ar = SharedArchive();
  // Taken now, because part refers to H: after a volume change H describes the later part.
  const uint32_t date = DosTime(H.H);
  const std::string output = FileName();
  bool goOn = true;
  for (TArjRead& part = H;;) {
    if (!ar.Seek(part.DataStart)) Raise(msgSeekError);
    const TArjHeader& p = part.H;
    DeclareMoreOutput(p.UnpackedSize);
    TPackedInput in(*this, p.PackedSize, p.Method == 0);
    int failure = 0;
    if (p.Method == 0) {
      try {
        CopyPacked(in, TCrcKind::Crc32);
      } catch (const E_RAISE&) {
        failure = msgWriteError;
      }
    } else {
      failure =
          DecodeLz(p.Method == 4 ? TLzMethod::ArjFast : TLzMethod::ArjBlock, in, p.UnpackedSize);
    }
    if (failure) {
      ReportArchiveError(output, volume_, failure);
      goOn = false;
      break;
    }
    if (!(p.Flags & kArjFlagVolume)) break;
    // Each part carries the CRC of its own data.
    if (CrcValue(TCrcKind::Crc32) != p.Crc) SetOutcome(TEntryOutcome::eoCrcError);
    const int64_t first = NextVolume();
    TArjRead next;
    if (!ReadHeader(first, next)) Raise(msgBadFileHeader);
    part = std::move(next);
    Pos = part.Next();
    ResetCrc();
  }
  CloseOutput(date);
  // H now holds the last part's header, and the register covers only that part's data.
  FinishEntry(H.H.Crc);
  return goOn;
}
