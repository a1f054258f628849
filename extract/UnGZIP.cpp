#include "extract/UnGZIP.h"

#include <algorithm>

#include "archive/GzipRecords.h"
#include "rtl/Coding.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"

namespace {

// Flags a single, plain member may carry; the continuation bit 0x02 and the
// reserved bits refuse it.
constexpr uint8_t kFlagsPlain = kGzipFlagText | kGzipFlagExtra | kGzipFlagName | kGzipFlagComment;
}  // namespace

namespace {

const TExtractTraits kTraits = {
    .RunName = "GZIP extraction",
    .Types = ArcTypeBit(atGZip),
    .SpecTarget = TSpecTarget::None,
    .SpecNamesOnly = false,
    .HostOrder = THostOrder::FileExistsFirst,
    .RecNum = TRecNumRule::Candidates,
    .Crc = TCrcKind::Crc32,
    .Dates = TDateSource::HeaderOrArchive,
    .Catch = TRunCatch::Everything,
};

}  // namespace

TUnGZIP::TUnGZIP(TComponent* AOwner) : TUnBase(AOwner, kTraits) {}

TUnGZIP::~TUnGZIP() = default;

void TUnGZIP::DoExtract() {
  RunFrame([this] { Walk(); });
}

void TUnGZIP::Walk() {
  TSharedArchive& ar = SharedArchive();
  const int64_t size = ar.Size();
  bool nothingDone = true;

  const TGzipHeader head = ReadGzipHeader(ar, 0);
  const uint16_t magic = head.Signature;
  const bool gzip = head.Interpreted();
  if (!gzip && magic != kCompressSig && magic != kPackSig && magic != kLzhSig)
    RaiseArchiveError(ArchiveFile(), msgHeaderId);
  FireActivate();

  const uint8_t method = head.Method;
  const uint8_t flags = gzip ? head.Flags : 0;
  // The optional fields, in the order they follow the fixed header.
  TGzipFields fields;
  if (gzip) fields = ReadGzipFields(ar, 0, head);
  const std::string& storedName = fields.Name;
  const int64_t dataStart = gzip ? fields.DataStart : ar.Position();

  if (!storedName.empty()) {
    BuildOutputPath(storedName);
  } else {
    std::string base = rtl::ExtractFileName(ArchiveFile());
    size_t dot = base.rfind('.');
    BuildOutputPath(dot == std::string::npos ? base : base.substr(0, dot));
  }

  uint32_t dosDate = 0, crc = 0;
  if (gzip) {
    TDateTime t;
    if (TryUnixToDateTime(int64_t(head.MTime), t)) dosDate = rtl::DateTimeToDosDateTime(t);
    TGzipTrailer tail;
    if (ReadGzipTrailer(ar, tail)) crc = tail.Crc;
  } else {
    int32_t age = rtl::FileAge(ArchiveFile());
    dosDate = age == -1 ? 0 : uint32_t(age);
  }

  if (AskHost()) {
    MakeOutputFolder();
    try {
      if (!gzip) {
        // compress, pack and compact data: recognised, never decoded, and
        // no empty file is left behind for them.
        SetOutcome(TEntryOutcome::eoUnsupportedMethod);
        ReportArchiveError(FileName(), "0", msgUnsupportedMethod);
        nothingDone = false;
      } else if (flags & ~(kFlagsPlain | kGzipFlagEncrypted)) {
        SetOutcome(TEntryOutcome::eoNotDecoded);
        RaiseArchiveError(FileName(), msgMultiPartGzip);
      } else if (flags & kGzipFlagEncrypted) {
        SetOutcome(TEntryOutcome::eoNotDecoded);
        ReportArchiveError(FileName(), "0", msgPasswordProtected);
      } else if (!CreateOutput()) {
        ReportArchiveError(FileName(), "0", msgOpenError);
      } else {
        ar.Seek(dataStart);
        try {
          DecodeMember(method,
                       std::max<int64_t>(0, size - dataStart - int64_t(TGzipTrailer::kSize)));
          nothingDone = false;
        } catch (...) {
          CloseOutput(dosDate);
          throw;
        }
        CloseOutput(dosDate);
      }
    } catch (const EArchiveBusy&) {
      throw;
    } catch (...) {
      // Whatever the member raised ends only the member, with the outcome of
      // its kind.
      EntryCaught();
    }
    FinishEntry(crc);
  }
  if (nothingDone) RaiseArchiveError(ArchiveFile(), msgNothingToDo);
}

void TUnGZIP::DecodeMember(uint8_t Method, int64_t Packed) {
  TPackedInput in(*this, Packed, Method == 0);
  if (Method == 8) return InflateEntry(in);
  if (Method != 0) return RefuseMethod();
  CopyPackedShown(in, TCrcKind::Crc32);
}
