#include "extract/UnZIP.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "extract/ZipCrypto.h"
#include "rtl/Coding.h"

namespace {

constexpr uint32_t kEndSig = 0x06054B50;
constexpr uint32_t kCentralSig = 0x02014B50;
constexpr uint32_t kLocalSig = 0x04034B50;
constexpr uint32_t kLocalSig250 = 0x50000000;  // 00 00 00 50
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr int64_t kTailWindow = 32768;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kMethodAes = 99;  // WinZip AES: its own encryption, never ours
constexpr int kMaxListPasswords = 255;
constexpr int kHostTries = 3;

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

const TExtractTraits TUnZIP::kTraits = {
    "ZIP extraction",
    ArcTypeBit(atZIP) | ArcTypeBit(atZipExe) | ArcTypeBit(atZip250) | ArcTypeBit(atZip250Exe),
    TSpecTarget::StoredPath,
    false,
    THostOrder::FileExistsFirst,
    TRecNumRule::Candidates,
    TCrcKind::Crc32,
    TDateSource::CentralHeader,
    TRunCatch::ArchiveErrors,
};

TUnZIP::TUnZIP(TComponent* AOwner) : TUnBase(AOwner, kTraits) {}

TUnZIP::~TUnZIP() = default;

void TUnZIP::DoExtract() {
  RunFrame([this] { Walk(); });
}

void TUnZIP::Walk() {
  TSharedArchive& ar = SharedArchive();
  nothingDone_ = true;
  previousPassword_.clear();

  // The end record: the last signature in the final 32 KiB where a whole
  // record fits (file position 0 is never examined).
  const int64_t size = ar.Size();
  const int64_t window = size >= kTailWindow ? kTailWindow : size - 1;
  int64_t endPos = -1;
  if (window >= int64_t(kEndSize)) {
    std::vector<uint8_t> tail(size_t(window), 0);
    ar.Seek(size - window);
    size_t got = ar.Read(tail.data(), tail.size());
    for (int64_t p = int64_t(got) - int64_t(kEndSize); p >= 1; --p) {
      if (rtl::GetU32(&tail[size_t(p)]) == kEndSig) {
        endPos = size - window + p;
        break;
      }
    }
  }
  uint8_t end[kEndSize];
  if (endPos < 0 || !ar.ReadAt(endPos, end, kEndSize))
    RaiseArchiveError(ArchiveFile(), msgUnknownFileType);

  const int64_t relocate =
      (SfxZipOffset > 0 && ArcStart() == int64_t(SfxZipOffset) + 1) ? SfxZipOffset : 0;
  int64_t pos = int64_t(rtl::GetU32(end + 16)) + relocate;
  uint8_t header[kCentralSize];
  if (!ar.ReadAt(pos, header, kCentralSize) || rtl::GetU32(header) != kCentralSig)
    RaiseArchiveError(ArchiveFile(), msgHeaderId);

  FireActivate();

  while (pos < size && rtl::GetU32(header) == kCentralSig) {
    if (!ProcessEntry(header, pos, relocate)) break;
    pos += int64_t(kCentralSize) + rtl::GetU16(header + 28) + rtl::GetU16(header + 30) +
           rtl::GetU16(header + 32);
    if (!ar.ReadAt(pos, header, kCentralSize)) break;
  }
  if (nothingDone_) RaiseArchiveError(ArchiveFile(), msgNothingToDo);
}

bool TUnZIP::ProcessEntry(const uint8_t* H, int64_t Pos, int64_t Relocate) {
  TSharedArchive& ar = SharedArchive();
  TCentral c;
  c.Flags = rtl::GetU16(H + 8);
  c.Method = rtl::GetU16(H + 10);
  c.DosDateTime = rtl::GetU32(H + 12);
  c.Crc = rtl::GetU32(H + 16);
  c.Packed = rtl::GetU32(H + 20);
  c.Unpacked = rtl::GetU32(H + 24);
  c.ExternalAttr = rtl::GetU32(H + 38);
  c.LocalPos = int64_t(rtl::GetU32(H + 42)) + Relocate;

  // The name: the stored bytes up to the first NUL.
  std::string name(rtl::GetU16(H + 28), '\0');
  if (!name.empty()) {
    size_t got = 0;
    if (ar.Seek(Pos + int64_t(kCentralSize))) got = ar.Read(name.data(), name.size());
    name.resize(got);
    name.resize(std::strlen(name.c_str()));
  }
  BuildOutputPath(name);
  if (FileName().empty()) return false;
  // Folders and volume labels make no file. A name ending in a delimiter is
  // a folder too (some writers mark folders only so).
  if ((c.ExternalAttr & 0x18) || name.back() == '/' || name.back() == '\\') return true;
  if (!Wanted(name)) return true;

  uint8_t local[kLocalSize];
  if (!ar.ReadAt(c.LocalPos, local, kLocalSize) ||
      (rtl::GetU32(local) != kLocalSig && rtl::GetU32(local) != kLocalSig250))
    RaiseArchiveError(FileName(), msgLocalHeader);

  if (!AskHost()) return true;
  MakeOutputFolder();
  // Data that would start past the end of the file read as nothing.
  if (!ar.Seek(c.LocalPos + int64_t(kLocalSize) + rtl::GetU16(local + 26) +
               rtl::GetU16(local + 28)))
    ar.Seek(ar.Size());

  // AES entries carry the encryption flag as well, but their method alone
  // says they cannot be decoded here: no password is asked for them.
  const bool encrypted = (rtl::GetU16(local + 6) & 1) && c.Method != kMethodAes;
  if (!encrypted) {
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

void TUnZIP::ExtractEntry(const TCentral& C, bool Encrypted, TZipCrypto* Crypto) {
  if (!CreateOutput()) {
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
    SetOutcome(TEntryOutcome::eoWriteError);
    close();
    // An encrypted entry's decoding is guarded: whatever it raised ends only
    // the entry. A plain entry's final-flush failure ends the run.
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
  // Methods 1-6 (shrink, reduce, implode) are decoded by the legacy decoders
  // once they exist; until then they take the unsupported path.
  if (C.Method != kMethodStored) return RefuseMethod();
  CopyPackedShown(in, TCrcKind::Crc32);
}

void TUnZIP::FindPassword(const TCentral& C, const uint8_t* Local, const uint8_t (&Header)[12],
                          TZipCrypto& Crypto) {
  const uint8_t centralCheck = CheckByte(C.Flags, C.DosDateTime, C.Crc);
  const uint8_t localCheck =
      CheckByte(rtl::GetU16(Local + 6), rtl::GetU32(Local + 10), rtl::GetU32(Local + 14));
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
