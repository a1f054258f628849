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
constexpr uint8_t kGzipStored = 0, kGzipDeflate = 8;  // methods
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
  tail_ = TTail::None;
  tailOffset_ = -1;
  tailSize_ = 0;
  members_ = 0;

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
          if (method == kGzipDeflate)
            crc = DecodeMembers(dataStart);
          else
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

uint32_t TUnGZIP::DecodeMembers(int64_t DataStart) {
  TSharedArchive& ar = SharedArchive();
  const int64_t size = ar.Size();
  for (int64_t data = DataStart;;) {
    ar.Seek(data);
    ResetCrc();
    const int64_t before = OutputWritten();
    // The stream ends before its own trailer, so never in the file's last
    // 8 bytes: the progress total of a single member stays its packed size.
    TPackedInput in(*this, std::max<int64_t>(0, size - data - int64_t(TGzipTrailer::kSize)), false);
    InflateEntry(in);
    if (Outcome() != TEntryOutcome::eoOk) return 0;
    // The trailer follows the stream at once.
    const int64_t end = data + int64_t(InflateUsed());
    uint8_t t[TGzipTrailer::kSize];
    TGzipTrailer trailer;
    rtl::ByteCursor c(t, sizeof t);
    if (!ar.ReadAt(end, t, sizeof t) || !trailer.Read(c)) {
      SetOutcome(TEntryOutcome::eoUnexpectedEnd);
      return 0;
    }
    const uint32_t crc = CrcValue(TCrcKind::Crc32);
    if (trailer.Crc != crc ||
        trailer.UnpackedSize != uint32_t(uint64_t(OutputWritten() - before))) {
      SetOutcome(TEntryOutcome::eoCrcError);
      return 0;
    }
    ++members_;

    const int64_t next = end + int64_t(TGzipTrailer::kSize);
    const TGzipHeader h = ReadGzipHeader(ar, next);
    if (next >= size || !h.Interpreted()) {
      NoteTail(next);
      return crc;
    }
    // Another member: the first one's rules, and one that cannot be
    // decoded fails the whole output.
    if (h.Flags & ~kFlagsPlain) {
      SetOutcome(TEntryOutcome::eoNotDecoded);
      const bool encrypted = (h.Flags & ~kFlagsPlain) == kGzipFlagEncrypted;
      ReportArchiveError(FileName(), "0", encrypted ? msgPasswordProtected : msgMultiPartGzip);
      return 0;
    }
    if (h.Method != kGzipDeflate) {
      // A stored member has no end of its own to find the next one by.
      RefuseMethod();
      return 0;
    }
    const TGzipFields f = ReadGzipFields(ar, next, h);
    if (next + int64_t(TGzipHeader::kSize) > size || f.DataStart >= size) {
      SetOutcome(TEntryOutcome::eoUnexpectedEnd);
      return 0;
    }
    data = f.DataStart;
  }
}

void TUnGZIP::NoteTail(int64_t Pos) {
  TSharedArchive& ar = SharedArchive();
  const int64_t size = ar.Size();
  if (Pos >= size) return;
  tailOffset_ = Pos;
  tailSize_ = size - Pos;
  tail_ = TTail::Zeros;
  ar.Seek(Pos);
  uint8_t* buf = InputBuffer();
  while (size_t n = ar.Read(buf, kInputSize)) {
    if (std::any_of(buf, buf + n, [](uint8_t b) { return b != 0; })) {
      tail_ = TTail::Garbage;
      return;
    }
  }
}

void TUnGZIP::DecodeMember(uint8_t Method, int64_t Packed) {
  TPackedInput in(*this, Packed, Method == kGzipStored);
  if (Method == kGzipDeflate) return InflateEntry(in);
  if (Method != kGzipStored) return RefuseMethod();
  CopyPackedShown(in, TCrcKind::Crc32);
}
