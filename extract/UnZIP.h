// TUnZIP: extraction of ZIP archives, also inside self-extracting programs
// (ArcType atZIP, atZipExe, atZip250, atZip250Exe).
//
// The walk follows the central directory; method, sizes, CRC, date and
// attributes always come from the central header (so entries written with
// a data descriptor need nothing special); the local header is read only to
// find the data.
//
// End of central directory record (22 bytes, found by scanning the last
// 32768 bytes of the file backwards):
//   Offset Size Field
//   0      4    signature 50 4B 05 06
//   16     4    offset of the first central header (relocated by
//                SfxZipOffset for string-resource self-extractors)
//
// Central directory header (46 bytes, then name, extra field, comment):
//   0      4    signature 50 4B 01 02; any other value ends the walk
//   8      2    general-purpose flags: bit 0 encrypted; bit 3 the check byte
//                of the encryption header is the DOS time's high byte
//   10     2    method: 0 stored, 8 deflated (1-6 legacy methods, 99 AES)
//   12     4    DOS date-time (time in the low word)
//   16     4    CRC-32 of the uncompressed data
//   20     4    compressed size (with the 12-byte encryption header)
//   24     4    uncompressed size
//   28     2    name length n
//   30     2    extra field length m
//   32     2    comment length k
//   38     4    external attributes: low byte DOS attributes (0x10 folder,
//                0x08 volume label); on Unix-made archives the high word
//                holds the permission mode, which is not applied
//   42     4    offset of the local header (relocated as above)
//   The next header follows at 46 + n + m + k.
//
// Local file header (30 bytes, then name and extra field, then the data):
//   0      4    signature 50 4B 03 04, or 00 00 00 50
//   6      2    flags: bit 0 encrypted (selects the password step)
//   10     4    DOS date-time, 14 4 CRC-32 (the check byte for passwords
//                taken from the Passwords list)
//   26     2    name length, 28 2 extra field length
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
// (these end the run); 25200 an unsupported method (information box, empty
// output, CRC failure); deflate stream errors end the entry silently and
// its CRC check reports it; 26999 when the run decoded nothing.
#pragma once

#include <memory>
#include <string>

#include "extract/UnBase.h"

class TZipCrypto;

class TUnZIP : public TUnBase {
 public:
  explicit TUnZIP(TComponent* AOwner = nullptr);
  ~TUnZIP() override;
  const char* ClassName() const override { return "TUnZIP"; }

  using TZipCommon::ZipCmntBufSize;
  using TZipCommon::SetZipCmntBufSize;
  using TZipCommon::Passwords;
  using TZipCommon::SetPasswords;
  using TZipCommon::OnGetPassword;

  static const TExtractTraits kTraits;

 protected:
  void DoExtract() override;

 private:
  struct TCentral;

  void Walk();
  // One central-directory entry; false ends the walk.
  bool ProcessEntry(const uint8_t* Header, int64_t Pos, int64_t Relocate);
  void ExtractEntry(const TCentral& C, bool Encrypted, TZipCrypto* Crypto);
  void DecodeEntry(const TCentral& C, TZipCrypto* Crypto);
  // Finds a password for an encrypted entry; raises 25170 / 26522.
  void FindPassword(const TCentral& C, const uint8_t* Local, const uint8_t (&Header)[12],
                    TZipCrypto& Crypto);

  std::string previousPassword_;
  bool nothingDone_ = true;
};
