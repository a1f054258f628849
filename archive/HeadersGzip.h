// GZIP member header and trailer, as plain structs read from little-endian
// bytes. Each file holds one member; the trailer is the file's last 8 bytes.
//
// Member header — 10 fixed bytes, then the optional fields in this order.
//   Offset  Size  Meaning
//   0       2     signature: 1F 8B gzip, 1F 9E older gzip (read alike);
//                 1F 9D, 1F 1E, 1F A0 other single-file compressors whose
//                 headers are not interpreted
//   2       1     method (0 stored, 1 compress, 2 pack, 3 lzh, 8 deflate)
//   3       1     flags: bit 0 text, bit 1 multi-part, bit 2 extra field,
//                 bit 3 stored name, bit 4 comment, bit 5 encrypted
//   4       4     modification time, seconds since 1970-01-01 UTC
//   8       1     extra flags
//   9       1     operating system
//   10      2     extra length x                      (flag bit 2)
//   12      x     extra field                         (flag bit 2)
//   next    var.  stored file name, NUL-terminated    (flag bit 3)
//   next    var.  comment, NUL-terminated             (flag bit 4)
//
// Trailer — the last 8 bytes of the file.
//   Offset  Size  Meaning
//   0       4     CRC-32 of the uncompressed data
//   4       4     uncompressed size (modulo 2^32)
#pragma once

#include <cstddef>
#include <cstdint>

#include "rtl/Coding.h"

// The first two bytes as a little-endian word.
enum : uint16_t {
  kGzipSig = 0x8B1F,      // 1F 8B
  kGzipOldSig = 0x9E1F,   // 1F 9E
  kCompressSig = 0x9D1F,  // 1F 9D
  kPackSig = 0x1E1F,      // 1F 1E
  kLzhSig = 0xA01F,       // 1F A0
};

enum : uint8_t {
  kGzipFlagText = 0x01,
  kGzipFlagMultiPart = 0x02,
  kGzipFlagExtra = 0x04,
  kGzipFlagName = 0x08,
  kGzipFlagComment = 0x10,
  kGzipFlagEncrypted = 0x20,
};

struct TGzipHeader {
  static constexpr size_t kSize = 10;
  uint16_t Signature = 0;  // first two bytes
  uint8_t Method = 0;      // compression method
  uint8_t Flags = 0;       // kGzipFlag*
  uint32_t MTime = 0;      // Unix time, UTC
  uint8_t ExtraFlags = 0;  // extra flags
  uint8_t Os = 0;          // operating system

  // Reads the fixed 10 bytes; false when the cursor runs out.
  bool Read(rtl::ByteCursor& C) {
    Signature = C.u16();
    Method = C.u8();
    Flags = C.u8();
    MTime = C.u32();
    ExtraFlags = C.u8();
    Os = C.u8();
    return C.ok();
  }
  // Whether the header fields mean anything (gzip proper).
  bool Interpreted() const { return Signature == kGzipSig || Signature == kGzipOldSig; }
};

struct TGzipTrailer {
  static constexpr size_t kSize = 8;
  uint32_t Crc = 0;           // CRC-32 of the uncompressed data
  uint32_t UnpackedSize = 0;  // uncompressed size modulo 2^32

  bool Read(rtl::ByteCursor& C) {
    Crc = C.u32();
    UnpackedSize = C.u32();
    return C.ok();
  }
};
