// HA archive entries, as a plain struct read from little-endian bytes.
//
// The archive starts with "HA" and a 16-bit entry count (4 bytes). Entries
// follow one another; there is no end marker.
//   Offset  Size  Meaning
//   0       1     high 4 bits: format version; low 4 bits: method (0 copy,
//                 1 ASCII, 2 HSC, 14 folder, 15 special)
//   1       4     compressed size
//   5       4     uncompressed size
//   9       4     CRC-32 of the uncompressed data
//   13      4     time, seconds since 1970-01-01 UTC
//   17      var.  path, NUL-terminated; byte 0xFF separates folders
//   next    var.  name, NUL-terminated
//   next    1     machine-information length L (2 from DOS, 7 from Unix)
//   next    L     machine information
//   next    ...   the compressed data
// The next entry starts at name end + 1 + L + compressed size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rtl/Coding.h"

constexpr size_t kHaArchiveHeaderSize = 4;  // "HA" and the entry count
constexpr uint8_t kHaPathSeparator = 0xFF;

struct THaEntry {
  static constexpr size_t kSize = 17;
  uint8_t VersionMethod = 0;  // version << 4 | method
  uint32_t PackedSize = 0;    // compressed size
  uint32_t UnpackedSize = 0;  // uncompressed size
  uint32_t Crc = 0;           // CRC-32
  uint32_t Time = 0;          // Unix time, UTC

  bool Read(rtl::ByteCursor& C) {
    VersionMethod = C.u8();
    PackedSize = C.u32();
    UnpackedSize = C.u32();
    Crc = C.u32();
    Time = C.u32();
    return C.ok();
  }
  uint8_t Method() const { return VersionMethod & 0x0F; }
  uint8_t Version() const { return VersionMethod >> 4; }
};
