/*
 * Walks the headers of an LHA archive and turns each entry into a folder, a copied file, a decoded
 * file or a refusal. DoExtract runs Walk inside the decoder frame; Walk reads one header at a time
 * and hands it to Entry, which looks the method up in a table and then filters, asks the host,
 * writes and finishes. The archive position is shared, so Entry seeks to its data before reading.
 */
#include "extract/UnLHA.h"

#include <cstring>
#include <new>

#include "archive/HeadersLzh.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"

namespace {

enum class TLhaKind : uint8_t { Stored, Decoded, Folder, Refused };

struct TLhaMethod {
  const char* Id;
  TLhaKind Kind;
  TLzMethod Method;
};

// The decoder column counts only for Decoded rows; in the others Lh1 merely fills the field.
const TLhaMethod kMethods[] = {
    {"-lh0-", TLhaKind::Stored, TLzMethod::Lh1},  {"-lh1-", TLhaKind::Decoded, TLzMethod::Lh1},
    {"-lh4-", TLhaKind::Decoded, TLzMethod::Lh4}, {"-lh5-", TLhaKind::Decoded, TLzMethod::Lh5},
    {"-lhd-", TLhaKind::Folder, TLzMethod::Lh1},
};

// Compares exactly 5 bytes, since the id array has no room for a terminating NUL.
const TLhaMethod& MethodOf(const char (&Id)[5]) {
  static const TLhaMethod refused = {"", TLhaKind::Refused, TLzMethod::Lh1};
  for (const TLhaMethod& m : kMethods)
    if (std::memcmp(m.Id, Id, 5) == 0) return m;
  return refused;
}

const TExtractTraits kTraits = {
    .RunName = "LHA extraction",
    .Types = ArcTypeBit(atLHA) | ArcTypeBit(atLhaExe) | ArcTypeBit(atLZH) | ArcTypeBit(atLzhExe),
    .SpecTarget = TSpecTarget::OutputPath,
    .SpecNamesOnly = false,
    .HostOrder = THostOrder::FileExistsFirst,
    .RecNum = TRecNumRule::NextExtracted,
    .Crc = TCrcKind::Crc16,
    .Dates = TDateSource::None,
    .Catch = TRunCatch::Nothing,
};

}  // namespace

TUnLHA::TUnLHA(TComponent* AOwner) : TUnLzBase(AOwner, kTraits) {}

TUnLHA::~TUnLHA() = default;

void TUnLHA::DoExtract() {
  RunWithDecoders([this] {
    try {
      Walk();
    } catch (const std::bad_alloc&) {
      ReportArchiveError(FileName(), "0", msgOutOfMemory);
    }
  });
}

void TUnLHA::Walk() {
  TSharedArchive& ar = SharedArchive();
  // ArcStart counts from 1, file positions from 0: 1001 gives 1000, while 0 and 1 both give 0.
  int64_t pos = ArcStart() > 1 ? ArcStart() - 1 : 0;
  FireActivate();
  for (;;) {
    TLzhRead r;
    const TLzhReadStatus status = ReadLzhHeader(ar, pos, r);
    if (status == TLzhReadStatus::End) return;
    if (status != TLzhReadStatus::Ok)
      return ReportArchiveError(ArchiveFile(), "0", msgBadFileHeader);
    Entry(r);
    // Sizes are unsigned and the next header lies behind this one.
    if (r.Next <= pos || r.Next >= ar.Size()) return;
    pos = r.Next;
  }
}

void TUnLHA::Entry(const TLzhRead& R) {
  const TLhaMethod& method = MethodOf(R.H.MethodId);
  const std::string name = R.H.Level == 2 ? SlashToBackslash(R.Dir + R.Name) : R.Dir + R.Name;
  BuildOutputPath(name);
  // Needs the output path built just before, as the file spec is matched against it.
  if (!Wanted(name)) return;
  if (method.Kind == TLhaKind::Folder) {
    if (UseStoredDirs()) MakeOutputFolder();
    return;
  }
  if (!AskHost()) return;
  if (method.Kind == TLhaKind::Refused) {
    SetOutcome(TEntryOutcome::eoUnsupportedMethod);
    ReportArchiveError(FileName(), "0", msgUnsupportedMethod);
    return FinishEntry(R.Crc);
  }
  MakeOutputFolder();
  // Returns before FinishEntry, and the walk goes on with the next header.
  if (!CreateOutput(R.H.UnpackedSize)) return ReportArchiveError(ArchiveFile(), "0", msgOpenError);
  SharedArchive().Seek(R.DataStart);
  TPackedInput in(*this, R.DataSize, method.Kind == TLhaKind::Stored);
  try {
    if (method.Kind == TLhaKind::Stored) {
      CopyPacked(in, TCrcKind::Crc16);
    } else {
      // Failures end the entry silently; the CRC check reports it.
      DecodeLz(method.Method, in, R.H.UnpackedSize);
    }
  } catch (const EArchiveBusy&) {
    throw;
  } catch (const std::exception&) {
    // Whatever decoding raised ends only this entry.
    SetOutcome(TEntryOutcome::eoDataError);
  }
  // Also reached after a failed decode, so a damaged entry is still counted, closed and finished.
  NoteExtracted();
  CloseOutput(0);
  FinishEntry(R.Crc);
}
