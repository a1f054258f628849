// BH entry header, as a plain struct read from little-endian bytes. The
// archive starts with an entry header; each entry is the header, the name
// and the compressed data.
//   Offset  Size  Meaning
//   0       4     signature 42 48 05 07
//   4       2     non-zero for an entry; 0 ends the archive
//   6       1     not read
//   7       1     version made by
//   8       1     version needed
//   9       1     flags: bit 0 encrypted
//   10      1     method: 0 stored, 1 fused, 2 deflated
//   11      4     DOS date-time
//   15      4     compressed size
//   19      4     uncompressed size
//   23      4     CRC of the uncompressed data
//   27      2     attributes
//   29      4     not read
//   33      2     name length n
//   35      2     not read
//   37      n     name
// The next header starts at header + 37 + n + compressed size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rtl/Coding.h"

constexpr uint32_t kBhSig = 0x07054842;  // 42 48 05 07

struct TBhHeader {
  static constexpr size_t kSize = 37;
  uint32_t Signature = 0;     // kBhSig
  uint16_t EntryMark = 0;     // 0 ends the archive
  uint8_t VersionMadeBy = 0;  // version made by
  uint8_t VersionNeeded = 0;  // version needed
  uint8_t Flags = 0;          // bit 0 encrypted
  uint8_t Method = 0;         // 0 stored, 1 fused, 2 deflated
  uint32_t DosDateTime = 0;   // modification time
  uint32_t PackedSize = 0;    // compressed size
  uint32_t UnpackedSize = 0;  // uncompressed size
  uint32_t Crc = 0;           // CRC of the uncompressed data
  uint16_t Attributes = 0;    // attributes
  uint16_t NameLength = 0;    // n

  bool Read(rtl::ByteCursor& C) {
    Signature = C.u32();
    EntryMark = C.u16();
    C.skip(1);
    VersionMadeBy = C.u8();
    VersionNeeded = C.u8();
    Flags = C.u8();
    Method = C.u8();
    DosDateTime = C.u32();
    PackedSize = C.u32();
    UnpackedSize = C.u32();
    Crc = C.u32();
    Attributes = C.u16();
    C.skip(4);
    NameLength = C.u16();
    C.skip(2);
    return C.ok();
  }
};
