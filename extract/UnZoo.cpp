#include "extract/UnZoo.h"

#include "archive/HeadersZoo.h"

namespace {

// The archive header bytes the run checks, and the entry bytes it needs
// (up to the short name's end).
constexpr size_t kArchiveHeaderSize = 34;
constexpr size_t kEntryBytes = 51;

const TExtractTraits kTraits = {
    .RunName = "ZOO extraction",
    .Types = ArcTypeBit(atZOO),
    .SpecTarget = TSpecTarget::OutputPath,
    .SpecNamesOnly = false,
    .HostOrder = THostOrder::FileExistsFirst,
    .RecNum = TRecNumRule::Zero,
    .Crc = TCrcKind::Crc16,
    .Dates = TDateSource::EntryHeader,
    .Catch = TRunCatch::Nothing,
};

}  // namespace

TUnZOO::TUnZOO(TComponent* AOwner) : TUnLzBase(AOwner, kTraits) {}

TUnZOO::~TUnZOO() = default;

void TUnZOO::DoExtract() {
  RunWithDecoders([this] {
    try {
      Walk();
    } catch (const EStreamError&) {
      // File-system errors end the run quietly.
    }
  });
}

void TUnZOO::Walk() {
  TSharedArchive& ar = SharedArchive();
  SetDeactivateDue(false);
  TZooHeader h;
  if (ReadZooHeader(ar, ar.Position(), h) < kArchiveHeaderSize)
    RaiseArchiveError(ArchiveFile(), msgReadError);
  if (!h.Consistent()) RaiseArchiveError(ArchiveFile(), msgBadFileHeader);
  SetDeactivateDue(true);
  FireActivate();
  const int64_t size = ar.Size();
  for (int64_t pos = h.FirstEntry;;) {
    TZooDirEntry d;
    if (pos < 0 || ReadZooEntry(ar, pos, d) < kEntryBytes)
      RaiseArchiveError(ArchiveFile(), msgBadFileHeader);
    if (d.Tag != kZooTag) RaiseArchiveError(ArchiveFile(), msgBadFileHeader);
    if (d.Next == 0) return;
    Entry(d);
    // Entries do not overlap: a link back to this entry, into it or before
    // it would walk in circles.
    if (int64_t(d.Next) < pos + int64_t(kEntryBytes) || int64_t(d.Next) >= size) return;
    pos = d.Next;
  }
}

void TUnZOO::Entry(const TZooDirEntry& D) {
  BuildFlatOutputPath(ZooShortName(D));
  if (!Wanted("") || !AskHost()) return;
  TLzMethod method = TLzMethod::ZooLzw;
  if (D.Method == 2) method = TLzMethod::ZooBlock;
  if (D.Method > 2) return ReportArchiveError(FileName(), "0", msgUnsupportedMethod);
  if (!CreateOutput(D.UnpackedSize)) return ReportArchiveError(FileName(), "0", msgOpenError);
  TSharedArchive& ar = SharedArchive();
  int failure = 0;
  if (!ar.Seek(D.DataPos)) {
    SetOutcome(TEntryOutcome::eoUnexpectedEnd);
  } else if (D.Method == 0) {
    TPackedInput in(*this, D.PackedSize, true);
    try {
      CopyPacked(in, TCrcKind::Crc16);
    } catch (const E_RAISE&) {
      failure = msgWriteError;
    }
  } else {
    TPackedInput in(*this, D.PackedSize, false);
    failure = DecodeLz(method, in, D.UnpackedSize);
  }
  CloseOutput(SwapWords(D.DateTime));
  if (failure == 0) return FinishEntry(D.Crc);
  // The decoding failed: reported as such, without the CRC comparison.
  ReportArchiveError(FileName(), "0", failure);
  EndEntry();
}
