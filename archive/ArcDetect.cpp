// Archive type detection: the signature map and the walk over a file that
// finds where an archive starts, also inside a self-extracting program.
//
// Bytes detection reads (file offsets):
//   Start of any file
//     0   6    signature bytes; "MZ" marks an executable
//   DOS executable header
//     2   2    bytes in the last 512-byte page (0: the last page is full)
//     4   2    page count, the last page included
//   ZIP end record and central header: archive/HeadersZip.h (the end
//     record's central-directory offset, the first central header's
//     local-header offset)
//   TAR header block: archive/HeadersTar.h (the checksum; type "V" is a
//     volume label, the real header follows)
//   HA archive start
//     0   2    "HA"
//     2   2    entry count
//     4   1    first entry: version (high nibble), method (low nibble)
//     5   4    first entry: compressed size
//     21  var  first entry: path and name, each NUL-terminated
//   ZOO archive header
//     0   2    "ZO" (start of the text)
//     20  4    DC A7 C4 FD
//   RAR marker: 52 61 72 21 1A 07 00 (RAR 5: 52 61 72 21 1A 07 01 00)
#include <cstring>
#include <vector>

#include "archive/AwkMain.h"
#include "archive/ExeResources.h"
#include "archive/TarRecords.h"
#include "archive/ZipRecords.h"
#include "rtl/Coding.h"

namespace {

bool Bytes2(const uint8_t* H, uint8_t B0, uint8_t B1) { return H[0] == B0 && H[1] == B1; }

bool Starts(const uint8_t* H, size_t N, const char* Text, size_t TextLen) {
  return N >= TextLen && std::memcmp(H, Text, TextLen) == 0;
}

// An HA archive announces at least one entry, no more than the file can
// hold, and a first entry whose method is known, whose names end within
// the bytes at hand and whose data fits in the file. A text that merely
// begins with "HA" fails on one of these.
bool PlausibleHA(const uint8_t* H, size_t N, int64_t Remaining) {
  constexpr size_t kFixed = 4 + 17;  // archive header + fixed part of an entry
  constexpr int64_t kMinEntry = 20;  // fixed part, two NULs, machine-info length
  if (N < kFixed + 2 || Remaining < int64_t(kFixed) + 3) return false;
  uint16_t count = rtl::GetU16(H + 2);
  if (count == 0 || int64_t(count) * kMinEntry > Remaining - 4) return false;
  unsigned method = H[4] & 15;
  if (method > 2 && method != 14 && method != 15) return false;
  uint32_t packed = rtl::GetU32(H + 5);
  const void* pathEnd = std::memchr(H + kFixed, 0, N - kFixed);
  if (!pathEnd) return false;
  size_t nameAt = size_t(static_cast<const uint8_t*>(pathEnd) - H) + 1;
  const void* nameEnd = nameAt < N ? std::memchr(H + nameAt, 0, N - nameAt) : nullptr;
  if (!nameEnd) return false;
  int64_t headerEnd = static_cast<const uint8_t*>(nameEnd) - H + 1;
  return headerEnd + 1 + int64_t(packed) <= Remaining;
}

// A resource string as the system's integer reader takes it: leading
// blanks, an optional sign, then decimal digits or "$" and hex digits, and
// nothing after them.
bool ParseResourceInt(const std::string& S, int64_t& Value) {
  size_t i = 0;
  while (i < S.size() && (S[i] == ' ' || S[i] == '\t')) ++i;
  bool neg = false;
  if (i < S.size() && (S[i] == '+' || S[i] == '-')) neg = S[i++] == '-';
  bool hex = i < S.size() && S[i] == '$';
  if (hex) ++i;
  if (i >= S.size()) return false;
  int64_t v = 0;
  for (; i < S.size(); ++i) {
    char c = S[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * (hex ? 16 : 10) + d;
    if (v > (int64_t(1) << 40)) return false;  // more than any file offset here
  }
  Value = neg ? -v : v;
  return true;
}

bool IsZipFamily(TArcType T) {
  return T == atZIP || T == atZipExe || T == atZip250 || T == atZip250Exe;
}

bool HasTarExtension(const std::string& Name) {
  size_t dot = Name.rfind('.');
  if (dot == std::string::npos || Name.size() - dot != 4) return false;
  const char* ext = ".TAR";
  for (size_t k = 0; k < 4; ++k) {
    char c = Name[dot + k];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c != ext[k]) return false;
  }
  return true;
}

}  // namespace

TArcType ArcTypeFromSignature(int Mode, const uint8_t* Head, size_t HeadSize, int64_t Remaining,
                              int64_t& ArcStart) {
  if (!Head || HeadSize < 4) return atUnknown;
  const uint8_t* h = Head;
  bool start = Mode == 1;
  if (Bytes2(h, 'P', 'K')) return start ? atZIP : atZipExe;
  if (Starts(h, HeadSize, "MSCF", 4)) return start ? atCAB : atNA;
  if (Starts(h, HeadSize, "\0\0\0\x50", 4)) return start ? atZip250 : atZip250Exe;
  if (Starts(h, HeadSize, "BH\x05\x07", 4)) return start ? atBH : atBHExe;
  if (Bytes2(h, 'H', 'A') && PlausibleHA(h, HeadSize, Remaining)) return start ? atHA : atNA;
  if (h[0] == 0x1F &&
      (h[1] == 0x8B || h[1] == 0x9D || h[1] == 0x9E || h[1] == 0x1E || h[1] == 0xA0))
    return start ? atGZip : atNA;
  if (Bytes2(h, 0x60, 0xEA)) return start ? atARJ : atArjExe;
  if (Bytes2(h, 'Z', 'O') && HeadSize >= 24 && rtl::GetU32(h + 20) == 0xFDC4A7DCu)
    return start ? atZOO : atNA;
  if (h[2] == '-' && h[3] == 'l') return start ? atLHA : atLhaExe;
  // The whole marker, so that a text starting "Ra" stays text; RAR 5 has a
  // layout of its own that the RAR reader would misread.
  if (Starts(h, HeadSize, "Rar!\x1A\x07\x00", 7)) return start ? atRAR : atRarExe;
  if (Starts(h, HeadSize, "Rar!\x1A\x07\x01\x00", 8)) return atUnsupported;
  // ARC and PAK share the entry header; the first entry's method tells them
  // apart. ARC writes methods 1 to 7 (stored, packed, squeezed, crunched)
  // for small files, so those start an ARC archive too.
  if (h[0] == 0x1A && (h[1] == 0x0A || h[1] == 0x0B)) return start ? atPAK : atPakExe;
  if (h[0] == 0x1A && h[1] >= 0x01 && h[1] <= 0x09) return start ? atARC : atArcExe;
  if (h[0] == 0xB7 && (h[1] == 0x92 || h[1] == 0xDF)) {
    ArcStart = 7717;  // these self-extractors carry their archive at 7716
    return atArcExe;
  }
  return atUnknown;
}

void TZipCommon::DetectArcType() {
  TArchiveRun run("type detection");
  TSharedArchive& f = SharedArchive();
  arcType_ = atNA;
  if (!f.Open(archiveFile_)) {
    arcType_ = atFileError;
    return;
  }
  // One pass over the steps; every exit closes the file below.
  [&] {
    int64_t size = f.Size();
    if (size < 0) return;
    arcStart_ = 1;
    arcFileSize_ = size;
    if (size < 6) {
      arcType_ = atFileError;
      return;
    }
    std::vector<uint8_t> head(kSignatureProbe);
    uint8_t first[6];
    if (!f.ReadAt(0, first, sizeof first)) return;
    auto probe = [&](int64_t at, int mode) {
      if (!f.Seek(at)) return false;
      size_t n = f.Read(head.data(), head.size());
      if (n < 4) return false;
      arcType_ = ArcTypeFromSignature(mode, head.data(), n, size - at, arcStart_);
      return true;
    };

    if (!(first[0] == 'M' && first[1] == 'Z')) {
      probe(0, 1);
      // A TAR archive has no signature; only its name and a valid header
      // checksum tell.
      if (arcType_ != atUnknown || size <= 512 || !HasTarExtension(archiveFile_)) return;
      uint8_t block[512];
      if (!f.ReadAt(0, block, sizeof block)) return;
      if (block[156] == 'V') {
        arcStart_ = 513;
        if (!f.ReadAt(512, block, sizeof block)) {
          arcStart_ = 1;
          return;
        }
      }
      if (TarChecksumOk(TTarHeader{block}))
        arcType_ = atTAR;
      else
        arcStart_ = 1;
      return;
    }

    // An executable. Self-extractors that keep their archive's offset in a
    // string resource (ids 1 to 4, tried in order) come first.
    arcType_ = atUnknown;
    SfxZipOffset = 0;
    {
      TExeResources res(f.Reader());
      for (uint16_t id = 1; id <= 4; ++id) {
        std::string text;
        res.LoadString(id, text);
        if (text.size() > 5) text.resize(5);  // read into a buffer of 6 characters
        int64_t at;
        if (text.empty() || !ParseResourceInt(text, at) || at >= size) break;
        arcStart_ = at;
        if (!probe(at, 0)) continue;
        if (arcType_ != atUnknown) {
          if (IsZipFamily(arcType_)) SfxZipOffset = int32_t(arcStart_);
          ++arcStart_;
          return;
        }
      }
    }

    // The archive right after the DOS image. A last page of 0 bytes is a
    // full page, so the image ends at pages * 512 then.
    uint16_t lastPage = rtl::GetU16(first + 2), pages = rtl::GetU16(first + 4);
    int64_t end = lastPage == 0 ? int64_t(pages) * 512 : (int64_t(pages) - 1) * 512 + lastPage;
    uint8_t four[4];
    if (end >= 0 && end < size && f.ReadAt(end, four, 4)) {
      if (four[2] == 0x60 && four[3] == 0xEA) end += 2;
      arcStart_ = end + 1;
      probe(end, 0);
    }
    if (arcType_ != atUnknown) return;

    // A ZIP archive appended to a program: its end record lies in the
    // file's last 22 bytes, or further in by at most ZipCmntBufSize when it
    // carries a comment.
    int64_t n = int64_t(ZipCmntBufSize()) + 23;
    if (n > size) n = ZipCmntBufSize() == 0 ? 23 : size - 76;
    const int64_t at = FindZipEnd(f, n, TZipEndRecord::kSize - 1);
    TZipEndRecord endRec;
    TZipCentralHeader central;
    if (at >= 0 && ReadZipRecord(f, at, endRec) && endRec.Signature == kZipEndSig &&
        ReadZipRecord(f, endRec.CentralOffset, central) && central.Signature == kZipCentralSig) {
      arcStart_ = central.LocalOffset;
      arcType_ = atZipExe;
    }
  }();
  // A hold keeps the file open for the run that follows.
  if (!TArchiveHold::Active() && !f.Close()) RaiseArchiveError(archiveFile_, msgCloseError, "0");
}

TDetection DetectArcType(const std::string& File, int32_t ZipCmntBufSize) {
  TZipCommon c;
  c.SetZipCmntBufSize(ZipCmntBufSize);
  c.SetArchiveFile(File);
  return {c.ArcType(), c.ArcStart(), c.ArcFileSize()};
}
