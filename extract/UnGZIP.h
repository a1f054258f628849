// TUnGZIP: extraction of the single member of a gzip file (ArcType atGZip,
// RFC 1952), and recognition of the other single-file compressors that
// share its first byte.
//
// Member header (at file offset 0; ArcStart is not used):
//   Offset Size Field
//   0      2    magic, little-endian: 0x8B1F gzip, 0x9E1F older gzip (read
//                alike); 0x9D1F compress, 0x1E1F pack, 0xA01F compact
//                (recognised, never decoded); anything else "Header ID error"
//   2      1    method (gzip magics): 0 stored, 8 deflate
//   3      1    flags: 0x01 text hint, 0x02 continuation of a multi-part
//                file, 0x04 extra field, 0x08 stored name, 0x10 comment,
//                0x20 encrypted; 0x40 and 0x80 reserved
//   4      4    modification time, seconds since 1970-01-01 UTC
//   8      1    extra flags, 9 1 operating system (not read)
//   10     2    extra length x, then x bytes           (flag 0x04)
//   next   var  stored file name, NUL-terminated       (flag 0x08)
//   next   var  comment, NUL-terminated                (flag 0x10)
//   next        the packed data, up to the trailer
// Trailer (the last 8 bytes of the file, not what follows the packed
// data): CRC-32 and uncompressed size, 4 bytes each.
//
// The output is the stored name, or the archive's file name less its last
// extension (data.tar.gz -> data.tar). The member is extracted when its
// flags carry only 0x01, 0x04, 0x08 and 0x10; 0x02 or a reserved bit gives
// 25162 "Multi-Part GZIP files not supported", 0x20 gives 25190 "Password
// protected" (nothing decoded, CRC failure); the other compressors give
// 25200 "Unsupported compression method" with no output. A member the run
// did not decode ends with 26999 "Nothing to do".
#pragma once

#include "extract/UnBase.h"

class TUnGZIP : public TUnBase {
 public:
  explicit TUnGZIP(TComponent* AOwner = nullptr);
  ~TUnGZIP() override;
  const char* ClassName() const override { return "TUnGZIP"; }

  // Published for symmetry with TUnZIP; the component never calls it.
  using TZipCommon::OnGetPassword;

 protected:
  void DoExtract() override;

 private:
  void Walk();
  void DecodeMember(uint8_t Method, int64_t Packed);
};
