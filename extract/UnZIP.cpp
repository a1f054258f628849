#include "extract/UnZIP.h"

#include <algorithm>
#include <string>
#include <vector>

#include "archive/ZipRecords.h"
#include "extract/ZipCrypto.h"
#include "extract/ZipLegacy.h"
#include "rtl/Coding.h"

namespace {

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;
constexpr int kMaxListPasswords = 255;
constexpr int kHostTries = 3;

// Whether this build decodes the method (WinZip AES, 99, has its own
// encryption and is not among them).
bool Decodable(uint16_t Method) {
  return Method == kMethodStored || Method == kMethodDeflate || TZipLegacy::Handles(Method);
}

// The byte an encryption header must decrypt to last.
uint8_t CheckByte(uint16_t Flags, uint32_t DosDateTime, uint32_t Crc) {
  return (Flags & 0x0008) ? uint8_t(DosDateTime >> 8) : uint8_t(Crc >> 24);
}

}  // namespace

struct TUnZIP::TCentral {
  uint16_t Flags;
  uint16_t Method;
  uint32_t DosDateTime;
  uint32_t Crc;
  uint32_t Packed;
  uint32_t Unpacked;
  uint32_t ExternalAttr;
  int64_t LocalPos;  // relocated
};

namespace {

const TExtractTraits kTraits = {
    .RunName = "ZIP extraction",
    .Types =
        ArcTypeBit(atZIP) | ArcTypeBit(atZipExe) | ArcTypeBit(atZip250) | ArcTypeBit(atZip250Exe),
    .SpecTarget = TSpecTarget::StoredPath,
    .SpecNamesOnly = false,
    .HostOrder = THostOrder::FileExistsFirst,
    .RecNum = TRecNumRule::Candidates,
    .Crc = TCrcKind::Crc32,
    .Dates = TDateSource::CentralHeader,
    .Catch = TRunCatch::ArchiveErrors,
};

}  // namespace

TUnZIP::TUnZIP(TComponent* AOwner) : TUnBase(AOwner, kTraits) {}

TUnZIP::~TUnZIP() = default;

void TUnZIP::DoExtract() {
  RunFrame([this] { Walk(); });
}

void TUnZIP::Walk() {
  TSharedArchive& ar = SharedArchive();
  nothingDone_ = true;
  previousPassword_.clear();
  spans_.clear();

  // The end record: the last signature in the final 32 KiB where a whole
  // record fits (file position 0 is never examined).
  const int64_t size = ar.Size();
  const int64_t endPos = FindZipEnd(ar, ZipEndWindow(size));
  TZipEndRecord end;
  if (endPos < 0 || !ReadZipRecord(ar, endPos, end))
    RaiseArchiveError(ArchiveFile(), msgUnknownFileType);

  const int64_t relocate = ZipRelocation(ArcStart());
  int64_t pos = int64_t(end.CentralOffset) + relocate;
  // The directory keeps a window of its own: the local headers and data
  // read between its records go through the shared reader's buffer.
  TZipDirectory dir(ar);
  TZipCentralHeader header;
  if (!dir.ReadHeader(pos, header) || header.Signature != kZipCentralSig)
    RaiseArchiveError(ArchiveFile(), msgHeaderId);

  FireActivate();

  while (pos < size && header.Signature == kZipCentralSig) {
    if (!ProcessEntry(header, dir.Name(), relocate)) break;
    pos += int64_t(header.RecordSize());
    if (!dir.ReadHeader(pos, header)) break;
  }
  if (nothingDone_) RaiseArchiveError(ArchiveFile(), msgNothingToDo);
}

bool TUnZIP::ProcessEntry(const TZipCentralHeader& H, const std::string& Name, int64_t Relocate) {
  TSharedArchive& ar = SharedArchive();
  TCentral c;
  c.Flags = H.Flags;
  c.Method = H.Method;
  c.DosDateTime = H.DosDateTime;
  c.Crc = H.Crc;
  c.Packed = H.PackedSize;
  c.Unpacked = H.UnpackedSize;
  c.ExternalAttr = H.ExternalAttr;
  c.LocalPos = int64_t(H.LocalOffset) + Relocate;

  BuildOutputPath(Name);
  if (FileName().empty()) return false;
  // Folders and volume labels make no file. A name ending in a delimiter is
  // a folder too (some writers mark folders only so).
  if ((c.ExternalAttr & 0x18) || Name.back() == '/' || Name.back() == '\\') return true;
  if (!Wanted(Name)) return true;

  TZipLocalHeader local;
  if (!ReadZipRecord(ar, c.LocalPos, local) ||
      (local.Signature != kZipLocalSig && local.Signature != kZipLocalSig250))
    RaiseArchiveError(FileName(), msgLocalHeader);
  // Data that overlap an earlier entry's are refused; that entry stands.
  const int64_t dataEnd = c.LocalPos + int64_t(TZipLocalHeader::kSize) + local.NameLength +
                          local.ExtraLength + int64_t(c.Packed);
  if (!ClaimSpan(c.LocalPos, std::min(dataEnd, ar.Size()))) {
    ReportArchiveError(FileName(), "0", msgOverlappingData);
    return true;
  }

  // What the central header declares, for the host's OnBegin and OnEnd:
  // the window's lookup chooses by the unpacked size without a listing.
  entry_.PackedSize = int32_t(c.Packed);
  entry_.UnpackedSize = int32_t(c.Unpacked);
  entry_.CRC = c.Crc;
  entry_.Method = c.Method;
  entry_.ExternalAttr = c.ExternalAttr;
  if (!AskHost()) return true;
  if (!Decodable(c.Method)) {
    // Nothing can come of it whatever the password: no file is made (an
    // empty one would look extracted) and the method is the only report.
    RefuseMethod();
    nothingDone_ = false;
    EndEntry();
    return true;
  }
  MakeOutputFolder();
  // Data that would start past the end of the file read as nothing.
  if (!ar.Seek(c.LocalPos + int64_t(TZipLocalHeader::kSize) + local.NameLength + local.ExtraLength))
    ar.Seek(ar.Size());

  if (!(local.Flags & 1)) {
    ExtractEntry(c, false, nullptr);
    FinishEntry(c.Crc);
    return true;
  }

  uint8_t cryptHeader[TZipCrypto::kHeaderSize];
  if (c.Packed < TZipCrypto::kHeaderSize || !ar.ReadExact(cryptHeader, sizeof cryptHeader)) {
    SetOutcome(TEntryOutcome::eoUnexpectedEnd);
    FinishEntry(c.Crc);
    return true;
  }
  TZipCrypto crypto;
  FindPassword(c, local, cryptHeader, crypto);
  ExtractEntry(c, true, &crypto);
  FinishEntry(c.Crc);
  return true;
}

bool TUnZIP::ClaimSpan(int64_t Start, int64_t End) {
  if (End <= Start) End = Start + 1;
  auto next = spans_.lower_bound(Start);
  if (next != spans_.end() && next->first < End) return false;
  if (next != spans_.begin() && std::prev(next)->second > Start) return false;
  spans_.emplace_hint(next, Start, End);
  return true;
}

void TUnZIP::ExtractEntry(const TCentral& C, bool Encrypted, TZipCrypto* Crypto) {
  if (!CreateOutput(int64_t(C.Unpacked))) {
    // Reported, and the run goes on with the next entry.
    ReportArchiveError(FileName(), "0", msgOpenError);
    return;
  }
  auto close = [&] {
    CloseOutput(C.DosDateTime);
    ApplyAttributes(C.ExternalAttr);
  };
  try {
    DecodeEntry(C, Crypto);
    nothingDone_ = false;
  } catch (const EArchiveBusy&) {
    close();
    throw;
  } catch (...) {
    // An encrypted entry's decoding is guarded: whatever it raised ends only
    // the entry, with the outcome of its kind. What a plain entry raised
    // (its final flush) ends the run, which tells the host.
    if (Encrypted)
      EntryCaught();
    else
      SetOutcome(CaughtFailure().Outcome);
    close();
    if (!Encrypted) throw;
    return;
  }
  close();
}

void TUnZIP::DecodeEntry(const TCentral& C, TZipCrypto* Crypto) {
  const int64_t packed = int64_t(C.Packed) - (Crypto ? int64_t(TZipCrypto::kHeaderSize) : 0);
  TPackedInput in(*this, packed, C.Method == kMethodStored, Crypto);
  // Deflate errors end the entry silently; only its final flush raises, to
  // the caller.
  if (C.Method == kMethodDeflate) return InflateEntry(in);
  if (TZipLegacy::Handles(C.Method)) return LegacyEntry(C, in);
  // Stored: the walk refused every other method before the output was made.
  CopyPackedShown(in, TCrcKind::Crc32);
}

void TUnZIP::LegacyEntry(const TCentral& C, TPackedInput& In) {
  if (!legacy_) legacy_ = std::make_unique<TZipLegacy>();
  const TZipLegacy::TResult r = legacy_->Decode(C.Method, C.Flags, C.Unpacked, In, OutputSink());
  Progress(false, In.Total(), In.HandedOut());
  if (r.Outcome != TEntryOutcome::eoOk) SetOutcome(r.Outcome);
  if (r.Message) InformationBox(ArcMessage(r.Message));
}

void TUnZIP::FindPassword(const TCentral& C, const TZipLocalHeader& Local,
                          const uint8_t (&Header)[12], TZipCrypto& Crypto) {
  const uint8_t centralCheck = CheckByte(C.Flags, C.DosDateTime, C.Crc);
  const uint8_t localCheck = CheckByte(Local.Flags, Local.DosDateTime, Local.Crc);
  std::string lastTried;
  if (!previousPassword_.empty()) {
    lastTried = previousPassword_;
    if (Crypto.Start(previousPassword_, Header, centralCheck)) return;
  }
  TStringList& list = Passwords();
  for (int i = 0; i < std::min(list.Count(), kMaxListPasswords); ++i) {
    lastTried = list[i];
    if (Crypto.Start(lastTried, Header, localCheck)) {
      previousPassword_ = lastTried;
      return;
    }
  }
  if (!OnGetPassword) RaiseArchiveError(FileName(), msgEventNotAssigned);
  for (int t = 0; t < kHostTries; ++t) {
    std::string password = lastTried;
    bool tryAgain = true;
    OnGetPassword(this, FileName(), password, tryAgain);
    if (!tryAgain) break;
    if (Crypto.Start(password, Header, centralCheck)) {
      list.Insert(0, password);
      previousPassword_ = password;
      return;
    }
    lastTried.clear();
    ReportArchiveError(FileName(), "0", msgInvalidPassword);
  }
  RaiseArchiveError(FileName(), msgPasswordFailed);
}
