// ARC and PAK entry header, as a plain struct read from little-endian bytes.
// Both families use the same header, followed by the entry's compressed
// data. The archive ends at a header whose marker is not 1A or whose method
// is 0.
//   Offset  Size  Meaning
//   0       1     marker 1A
//   1       1     method; 0 ends the archive. ARC: 1-2 stored (1: the old
//                 25-byte header without the size at 25), 3 packed,
//                 4 squeezed, 5-7 crunched (older), 8 crunched, 9 squashed,
//                 10-12 further packers. PAK: 1-2 stored, 3 run-length,
//                 4 squeezed, 5-7 fixed-length, 8-9 variable-length,
//                 10 crushed, 11 distilled
//   2       13    name, NUL-terminated within the 13 bytes
//   15      4     compressed size
//   19      2     DOS date  } read as one 32-bit value and turned into a
//   21      2     DOS time  } DOS date-time with SwapWords
//   23      2     CRC-16 of the uncompressed data
//   25      4     uncompressed size (not in the method-1 header)
// The next header starts at header + 29 (25 for method 1) + compressed size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "archive/SharedArchive.h"
#include "rtl/Coding.h"

constexpr uint8_t kArcMarker = 0x1A;
constexpr uint8_t kArcOldStored = 1;  // method whose header is 25 bytes

struct TArcHeader {
  static constexpr size_t kSize = 29;
  static constexpr size_t kOldSize = 25;  // method 1
  uint8_t Marker = 0;                     // kArcMarker
  uint8_t Method = 0;                     // 0 ends the archive
  char Name[13] = {};                     // NUL-terminated within the 13 bytes
  uint32_t PackedSize = 0;                // compressed size
  uint32_t DateTime = 0;                  // date word then time word (SwapWords)
  uint16_t Crc = 0;                       // CRC-16
  uint32_t UnpackedSize = 0;              // uncompressed size (= packed for method 1)

  // Reads the header (25 bytes for method 1, else 29); false when the
  // cursor runs out.
  bool Read(rtl::ByteCursor& C) {
    Marker = C.u8();
    Method = C.u8();
    C.bytes(Name, sizeof Name);
    PackedSize = C.u32();
    DateTime = C.u32();
    Crc = C.u16();
    UnpackedSize = Method == kArcOldStored ? PackedSize : C.u32();
    return C.ok();
  }
  size_t Size() const { return Method == kArcOldStored ? kOldSize : kSize; }
  bool EndsArchive() const { return Marker != kArcMarker || Method == 0; }
};

// The name field's text.
inline std::string ArcEntryName(const TArcHeader& H) {
  return std::string(H.Name, strnlen(H.Name, sizeof H.Name));
}

// Reads the entry header at Pos (bytes past the file's end read as 0).
// False at the end of the archive (EndsArchive).
inline bool ReadArcHeader(TSharedArchive& Ar, int64_t Pos, TArcHeader& H) {
  ReadFixedRecord(Ar, Pos, H);
  return !H.EndsArchive();
}
