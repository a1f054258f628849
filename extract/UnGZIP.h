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
//   next        the packed data, then the member's trailer
// Trailer: CRC-32 and uncompressed size (modulo 2^32), 4 bytes each.
//
// A file may hold several members one after another (RFC 1952 2.2); they
// extract as the concatenation of their data into one output, each checked
// against its own trailer (CRC-32 and size). After the last member the
// file may end, or go on with zero bytes (padding, ignored) or other bytes
// (ignored, and told through Tail()); a later member that is damaged, cut
// short or not decodable fails the entry. A stored member (method 0) has no
// end of its own: its data run up to the file's last 8 bytes, the trailer.
//
// The output is the first member's stored name, or the archive's file name
// less its last extension (data.tar.gz -> data.tar), dated by the first
// member's time. A member is decoded when its flags carry only 0x01, 0x04,
// 0x08 and 0x10; 0x02 or a reserved bit gives 25162 "Multi-Part GZIP files
// not supported", 0x20 gives 25190 "Password protected" (nothing decoded,
// CRC failure); the other compressors give 25200 "Unsupported compression
// method" with no output. A member the run did not decode ends with 26999
// "Nothing to do".
#pragma once

#include "extract/UnBase.h"

class TUnGZIP : public TUnBase {
 public:
  explicit TUnGZIP(TComponent* AOwner = nullptr);
  ~TUnGZIP() override;
  const char* ClassName() const override { return "TUnGZIP"; }

  // Published for symmetry with TUnZIP; the component never calls it.
  using TZipCommon::OnGetPassword;

  // What the last run found after its last member (valid after Extract).
  enum class TTail : uint8_t {
    None,     // the file ends with the last member (or no member ended)
    Zeros,    // only zero bytes follow: padding, ignored
    Garbage,  // other bytes follow that start no member: ignored
  };
  TTail Tail() const { return tail_; }
  // File position of the first byte after the last member, -1 for None.
  int64_t TailOffset() const { return tailOffset_; }
  // Bytes from there to the end of the file (0 for None).
  int64_t TailSize() const { return tailSize_; }
  // Members of the last run decoded intact.
  int32_t Members() const { return members_; }

 protected:
  void DoExtract() override;

 private:
  void Walk();
  void DecodeMember(uint8_t Method, int64_t Packed);
  // Inflates the member whose data start at DataStart and every member
  // after it into the open output; returns the CRC the frame's check is to
  // find (the last member's). A failure leaves the entry's outcome set.
  uint32_t DecodeMembers(int64_t DataStart);
  // Sorts what follows the last member, at Pos, into Tail().
  void NoteTail(int64_t Pos);

  TTail tail_ = TTail::None;
  int64_t tailOffset_ = -1;
  int64_t tailSize_ = 0;
  int32_t members_ = 0;
};
