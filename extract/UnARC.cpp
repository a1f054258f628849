/*
 * Walks the entries of an ARC archive and unpacks the wanted ones. Walk notes where each entry's
 * data begin, lets ProcessEntry handle it and then seeks to the next header itself, so it does not
 * matter where decoding stopped. ProcessEntry asks the host, opens the output and closes it again;
 * DecodeEntry chooses the slot function, and DecodeOnce runs the data through a decoder to the
 * output. The decoders live in decoders_ for one run and serve its entries in turn.
 */
#include "extract/UnARC.h"

#include "archive/HeadersArc.h"
#include "decode/Crunch.h"
#include "decode/Lzw.h"
#include "decode/Rle90.h"
#include "decode/Squeeze.h"
#include "extract/DecodeResults.h"

namespace {

constexpr int kMaxJunk = 10;  // bytes before a 1A mark that are tolerated
// Highest type DecodeOnce can decode: its default case takes everything above 7 as LZW, so larger
// values must be refused before it.
constexpr uint8_t kLastType = 9;

const TExtractTraits kTraits = {
    .RunName = "ARC extraction",
    .Types = ArcTypeBit(atARC) | ArcTypeBit(atArcExe),
    .SpecTarget = TSpecTarget::OutputPath,
    .SpecNamesOnly = true,
    .HostOrder = THostOrder::BeginFirst,
    .RecNum = TRecNumRule::Extracted,
    .Crc = TCrcKind::Crc16,
    .Dates = TDateSource::EntryHeader,
    .Catch = TRunCatch::Everything,
};

}  // namespace

// The run's decoders, made when the walk starts and freed when it ends.
struct TUnARC::TDecoders {
  TRle90Sink rle;
  TSqueeze squeeze;
  TCrunch crunch;
  TLzw lzw;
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
  // Two bytes are read already. The old stored type has a shorter header; bytes starts zeroed, so
  // what that header lacks reaches H.Read as zeros.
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
  // ArcStart counts from 1, Seek from 0. If the start cannot be reached, the position goes to the
  // end of the file, where ReadHeader finds no marker and ends the walk.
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
  std::string name = ArcEntryName(H);
  const size_t cut = name.find_last_of("\\/:");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  BuildOutputPath(name);
  // The path must be built first, since Wanted matches against it here. AskHost also clears the
  // outcome and CRC left by the entry before, so nothing may be recorded for this entry until it
  // has been called.
  if (FileName().empty() || !Wanted(name) || !AskHost()) return Skip();
  MakeOutputFolder();
  if (H.Method > kLastType) {
    // Refused before an output exists, so that no empty file looks extracted.
    SetOutcome(TEntryOutcome::eoUnsupportedMethod);
    ReportArchiveError(FileName(), "0", msgUnsupportedMethod);
    EndEntry();
    return Skip();
  }
  if (!CreateOutput(H.UnpackedSize)) {
    ReportArchiveError(FileName(), "0", msgWriteError);
    return Skip();
  }
  int failure = 0;
  try {
    failure = DecodeEntry(H, Data);
  } catch (const EArchiveBusy&) {
    CloseOutput(SwapWords(H.DateTime));
    throw;
  } catch (...) {
    // A runtime error of the output (or no memory) ends only the entry.
    EntryCaught();
    // EntryCaught has set the outcome and made any report; -1 only marks the failure, so that no
    // message is repeated below.
    failure = -1;
  }
  CloseOutput(SwapWords(H.DateTime));
  if (failure) {
    if (failure == msgWriteError) ReportArchiveError(FileName(), "0", msgWriteError);
    EndEntry();
    return Skip();
  }
  NoteExtracted();
  // A cut stream gets here too, as its message is 0. Its outcome is already set, so EndEntry tells
  // the host of a failure even if the CRC should match.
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
      SharedArchive().Seek(Data) && CreateOutput(H.UnpackedSize)) {
    ResetCrc();
    r = DecodeOnce(type, TCrunchHash::MidSquare, H.PackedSize);
  }
  // Set only now: SetOutcome keeps the first failure, so recording a failed first attempt would
  // spoil a good second one.
  if (r.Outcome != TEntryOutcome::eoOk) SetOutcome(r.Outcome);
  return r.Message;
}

TUnARC::TDecoded TUnARC::DecodeOnce(uint8_t Type, TCrunchHash Hash, int64_t Packed) {
  TDecoders& d = *decoders_;
  const bool stored = Type <= 2;
  TPackedInput in(*this, Packed, stored);
  const bool rle = Type == 3 || Type == 4 || Type == 6 || Type == 7 || Type == 8;
  // The expander stands between decoder and output, so the CRC, which the output sink updates,
  // covers the expanded bytes.
  if (rle) d.rle.Start(OutputSink());
  TDecodeSink& sink = rle ? static_cast<TDecodeSink&>(d.rle) : OutputSink();

  TDecoded r = {TEntryOutcome::eoOk, 0};
  auto take = [&r](TEntryOutcome O, uint16_t Id) { r = {O, Id}; };
  switch (Type) {
    case 1:
    case 2:
    case 3: {
      const uint8_t* p = nullptr;
      while (size_t n = in.Pull(p))
        if (!sink.Write(p, n)) {
          take(TEntryOutcome::eoWriteError, 0);
          break;
        }
      break;
    }
    case 4: {
      const TSqueezeResult q = d.squeeze.Decode(in, sink);
      take(SqueezeOutcome(q), SqueezeMessage(q));
      break;
    }
    case 5:
    case 6:
    case 7: {
      const TCrunchResult c = d.crunch.Decode(Hash, in, sink);
      take(CrunchOutcome(c), CrunchMessage(c));
      break;
    }
    default: {
      const TLzwResult l = d.lzw.Decode(Type == 8 ? kLzwArcCrunch : kLzwArcSquash, in, sink);
      take(LzwOutcome(l), LzwMessage(l));
      break;
    }
  }
  const bool wrote = r.Outcome != TEntryOutcome::eoWriteError;
  // Finish comes first in the condition, so it runs for the run-length types even after a decoder
  // failed. A refused write of types 1 to 3 also gets its message here.
  if ((rle && !d.rle.Finish()) || !wrote) r = {TEntryOutcome::eoWriteError, msgWriteError};
  Progress(stored, in.Total(), in.HandedOut());
  if (r.Outcome == TEntryOutcome::eoOk && in.ShortRead())
    r.Outcome = TEntryOutcome::eoUnexpectedEnd;
  return r;
}
