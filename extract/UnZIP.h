// TUnZIP: extraction of ZIP archives, also inside self-extracting programs
// (ArcType atZIP, atZipExe, atZip250, atZip250Exe).
//
// The walk follows the central directory; method, sizes, CRC, date and
// attributes always come from the central header (so entries written with
// a data descriptor need nothing special); the local header is read only to
// find the data.
//
// Layouts: the end record, central and local headers in
// archive/HeadersZip.h. What extraction takes from them: the end record is
// found by scanning the last 32768 bytes of the file backwards; the central
// directory's offset is relocated by SfxZipOffset for string-resource
// self-extractors, as is every local-header offset; a central header of
// another signature ends the walk; the next one follows at 46 + n + m + k.
// The check byte of the encryption header is the DOS time's high byte when
// flag bit 3 is set, else the CRC's high byte. Of the external attributes
// only the low byte's DOS bits apply (0x10 folder and 0x08 volume label make
// no file); on Unix-made archives the high word holds the permission mode,
// which is not applied. The local header (00 00 00 50 also accepted as its
// signature) is read only to find the data and for its encryption flag.
//
// Passwords (traditional PKWARE encryption, extract/ZipCrypto.h): the
// password that passed for the previous encrypted entry of the run, then
// the Passwords list (at most 255), then up to three answers of
// OnGetPassword; an answer that passes is put first in Passwords.
//
// Errors, in addition to the frame's: 25202 no end record, 25137 the first
// central header is not one, 25145 a local header is not one, 25170 an
// encrypted entry, no password passed and no OnGetPassword, 26517 an
// answer of OnGetPassword failed (asked again), 26522 no password passed
// (these end the run); 25200 a method this build does not decode (in the
// information box only: no output file is made, no password asked, and
// OnEnd comes with CRC_PASS false); deflate stream errors end the entry
// silently and its CRC check reports it; 26999 when the run decoded
// nothing (an entry refused for its method counts as handled).
//
// Current entry: from OnBegin to OnEnd, FileName is the output path and
// PackedSize, UnpackedSize, CRC, Method and ExternalAttr are the central
// header's.
//
// Reading: the central directory through a window of its own
// (TZipDirectory), the local headers and data through the shared reader,
// so that an archive of many small entries is read about once, in file
// order, whatever the number of entries.
//
// Methods: 0 stored, 1 shrink, 2-5 reduce, 6 implode (extract/ZipLegacy.h),
// 8 deflate. A legacy stream error shows its message in the information
// box (25109, 25111, 25196, 25192; 25114 for a refused write) and the entry
// then fails its CRC check; legacy data that end early show nothing.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "extract/UnBase.h"

class TZipCrypto;
class TZipLegacy;
class TPackedInput;
struct TZipCentralHeader;
struct TZipLocalHeader;

class TUnZIP : public TUnBase {
 public:
  explicit TUnZIP(TComponent* AOwner = nullptr);
  ~TUnZIP() override;
  const char* ClassName() const override { return "TUnZIP"; }

  using TZipCommon::OnGetPassword;
  using TZipCommon::Passwords;
  using TZipCommon::SetPasswords;
  using TZipCommon::SetZipCmntBufSize;
  using TZipCommon::ZipCmntBufSize;

 protected:
  void DoExtract() override;

 private:
  struct TCentral;

  void Walk();
  // One central-directory entry; false ends the walk.
  bool ProcessEntry(const TZipCentralHeader& Header, const std::string& Name, int64_t Relocate);
  void ExtractEntry(const TCentral& C, bool Encrypted, TZipCrypto* Crypto);
  void DecodeEntry(const TCentral& C, TZipCrypto* Crypto);
  // Shrink, reduce and implode (extract/ZipLegacy.h); a stream error shows
  // its message in the information box and ends the entry.
  void LegacyEntry(const TCentral& C, TPackedInput& In);
  // Finds a password for an encrypted entry; raises 25170 / 26522.
  void FindPassword(const TCentral& C, const TZipLocalHeader& Local, const uint8_t (&Header)[12],
                    TZipCrypto& Crypto);

  // Records the file span [Start, End) of an entry's local header and data;
  // false (nothing recorded) when it overlaps a span recorded before.
  bool ClaimSpan(int64_t Start, int64_t End);

  std::unique_ptr<TZipLegacy> legacy_;  // made on first use
  std::string previousPassword_;
  bool nothingDone_ = true;
  // The spans of the entries read so far in this run, start -> end: two
  // entries sharing data would let a small archive write without bound.
  std::map<int64_t, int64_t> spans_;
};
