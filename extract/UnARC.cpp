#include "extract/UnARC.h"

#include <cstring>

#include "archive/HeadersArc.h"
#include "decode/Crunch.h"
#include "decode/Lzw.h"
#include "decode/Rle90.h"
#include "decode/Squeeze.h"

namespace {

constexpr int kMaxJunk = 10;  // bytes before a 1A mark that are tolerated
constexpr uint8_t kLastType = 9;

}  // namespace

// The run's decoders, made when the walk starts and freed when it ends.
struct TUnARC::TDecoders {
  TRle90Sink rle;
  TSqueeze squeeze;
  TCrunch crunch;
  TLzw lzw;
};

const TExtractTraits TUnARC::kTraits = {
    "ARC extraction",        ArcTypeBit(atARC) | ArcTypeBit(atArcExe),
    TSpecTarget::OutputPath, true,
    THostOrder::BeginFirst,  TRecNumRule::Extracted,
    TCrcKind::Crc16,         TDateSource::EntryHeader,
    TRunCatch::Everything,
};

TUnARC::TUnARC(TComponent* AOwner) : TUnBase(AOwner, kTraits) {}

TUnARC::~TUnARC() = default;

void TUnARC::DoExtract() {
  RunFrame([this] {
    struct TFree {
      std::unique_ptr<TDecoders>& d;
      ~TFree() { d.reset(); }
    } free{decoders_};
    decoders_ = std::make_unique<TDecoders>();
    Walk();
  });
}

bool TUnARC::ReadHeader(TArcHeader& H) {
  TSharedArchive& ar = SharedArchive();
  int junk = 0, b;
  while ((b = ar.ReadByte()) != kArcMarker) {
    if (b < 0 || ++junk > kMaxJunk) {
      ReportArchiveError(ArchiveFile(), "0", msgWrongType);
      return false;
    }
  }
  uint8_t bytes[TArcHeader::kSize] = {kArcMarker};
  if ((b = ar.ReadByte()) < 0) {
    ReportArchiveError(ArchiveFile(), "0", msgWrongType);
    return false;
  }
  bytes[1] = uint8_t(b);
  if (b == 0) return false;
  const size_t rest = (b == kArcOldStored ? TArcHeader::kOldSize : TArcHeader::kSize) - 2;
  if (!ar.ReadExact(bytes + 2, rest)) {
    ReportArchiveError(ArchiveFile(), "0", msgWrongType);
    return false;
  }
  rtl::ByteCursor c(bytes, sizeof bytes);
  return H.Read(c);
}

void TUnARC::Walk() {
  TSharedArchive& ar = SharedArchive();
  FireActivate();
  if (!ar.Seek(ArcStart() - 1)) ar.Seek(ar.Size());
  TArcHeader h;
  while (ReadHeader(h)) {
    const int64_t data = ar.Position();
    ProcessEntry(h, data);
    // The next header follows the data; data that would end past the file
    // leave nothing to read there.
    const int64_t next = data + int64_t(h.PackedSize);
    if (!ar.Seek(next < ar.Size() ? next : ar.Size())) break;
  }
}

void TUnARC::Skip() { ReportArchiveError(FileName(), "0", msgSkippedFile); }

void TUnARC::ProcessEntry(const TArcHeader& H, int64_t Data) {
  // Only the file part of the stored name: ARC names carry no folders.
  std::string name(H.Name, strnlen(H.Name, sizeof H.Name));
  const size_t cut = name.find_last_of("\\/:");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  BuildOutputPath(name);
  if (FileName().empty() || !Wanted(name) || !AskHost()) return Skip();
  MakeOutputFolder();
  if (H.Method > kLastType) {
    // Refused before an output exists, so that no empty file looks extracted.
    SetOutcome(TEntryOutcome::eoUnsupportedMethod);
    ReportArchiveError(FileName(), "0", msgUnsupportedMethod);
    EndEntry();
    return Skip();
  }
  if (!CreateOutput()) {
    ReportArchiveError(FileName(), "0", msgWriteError);
    return Skip();
  }
  const int failure = DecodeEntry(H, Data);
  CloseOutput(SwapWords(H.DateTime));
  if (failure) {
    if (failure == msgWriteError) ReportArchiveError(FileName(), "0", msgWriteError);
    EndEntry();
    return Skip();
  }
  NoteExtracted();
  if (CrcValue(TCrcKind::Crc16) != H.Crc) {
    SetOutcome(TEntryOutcome::eoCrcError);
    ReportArchiveError(FileName(), "0", msgCrcFailed);
    EndEntry();
    return Skip();
  }
  EndEntry();
}

int TUnARC::DecodeEntry(const TArcHeader& H, int64_t Data) {
  const uint8_t type = H.Method;
  TDecoded r =
      DecodeOnce(type, type == 7 ? TCrunchHash::Multiply : TCrunchHash::Plain, H.PackedSize);
  // Types 5 and 6 were written with either old slot function: unless the
  // first one gave the stored CRC (or the disk refused the output), the
  // entry is decoded again with the other.
  if ((type == 5 || type == 6) && r.Outcome != TEntryOutcome::eoWriteError &&
      (r.Outcome != TEntryOutcome::eoOk || CrcValue(TCrcKind::Crc16) != H.Crc) &&
      SharedArchive().Seek(Data) && CreateOutput()) {
    ResetCrc();
    r = DecodeOnce(type, TCrunchHash::MidSquare, H.PackedSize);
  }
  if (r.Outcome != TEntryOutcome::eoOk) SetOutcome(r.Outcome);
  return r.Message;
}

TUnARC::TDecoded TUnARC::DecodeOnce(uint8_t Type, TCrunchHash Hash, int64_t Packed) {
  TDecoders& d = *decoders_;
  const bool stored = Type <= 2;
  TPackedInput in(*this, Packed, stored);
  const bool rle = Type == 3 || Type == 4 || Type == 6 || Type == 7 || Type == 8;
  if (rle) d.rle.Start(OutputSink());
  TDecodeSink& sink = rle ? static_cast<TDecodeSink&>(d.rle) : OutputSink();

  int message = 0;
  TEntryOutcome outcome = TEntryOutcome::eoOk;
  auto fail = [&](int Id, TEntryOutcome O) {
    message = Id;
    outcome = O;
  };
  bool wrote = true;
  switch (Type) {
    case 1:
    case 2:
    case 3: {
      const uint8_t* p = nullptr;
      while (size_t n = in.Pull(p))
        if (!(wrote = sink.Write(p, n))) break;
      break;
    }
    case 4:
      switch (d.squeeze.Decode(in, sink)) {
        case TSqueezeResult::Ok: break;
        case TSqueezeResult::BadTree: fail(msgBadDecodeTree, TEntryOutcome::eoDataError); break;
        case TSqueezeResult::Truncated:
          fail(msgBadDecodeTree, TEntryOutcome::eoUnexpectedEnd);
          break;
        case TSqueezeResult::WriteFailed: wrote = false; break;
      }
      break;
    case 5:
    case 6:
    case 7:
      switch (d.crunch.Decode(Hash, in, sink)) {
        case TCrunchResult::Ok: break;
        case TCrunchResult::StackOverflow:
          fail(msgStackOverflow, TEntryOutcome::eoDataError);
          break;
        case TCrunchResult::WriteFailed: wrote = false; break;
      }
      break;
    default:
      switch (d.lzw.Decode(Type == 8 ? kLzwArcCrunch : kLzwArcSquash, in, sink)) {
        case TLzwResult::Ok: break;
        case TLzwResult::BadBitCount: fail(msgBitCount, TEntryOutcome::eoDataError); break;
        case TLzwResult::BadString:
        case TLzwResult::Truncated: fail(msgStackOverflow, TEntryOutcome::eoDataError); break;
        case TLzwResult::WriteFailed: wrote = false; break;
      }
      break;
  }
  if (rle && !d.rle.Finish()) wrote = false;
  Progress(stored, in.Total(), in.HandedOut());
  if (!wrote) fail(msgWriteError, TEntryOutcome::eoWriteError);
  if (!message && in.ShortRead()) outcome = TEntryOutcome::eoUnexpectedEnd;
  return {outcome, message};
}
