// RAR (1.5 to 4.x) blocks, as plain structs read from little-endian bytes.
//
// The archive starts with the 7-byte marker 52 61 72 21 1A 07 00 ("Rar!");
// RAR 5 archives start 52 61 72 21 1A 07 01 00 and have another layout.
// Every block then starts with the same 7 bytes:
//   Offset  Size  Meaning
//   0       2     header CRC
//   2       1     block type: 73 archive header, 74 file, 75 old comment,
//                 7A sub-block, 7B end of archive, ...
//   3       2     flags; bit 15 (0x8000): a data area of the size at 7
//                 follows the header
//   5       2     header size
//   7       4     size of the data area (only with flag 0x8000)
// The next block starts at block + header size (+ data size with 0x8000).
//
// Archive header (type 73) — 13 bytes; a larger header size means the
// header carries the archive comment.
//
// File header (type 74) — 32 bytes, then the name and optional parts.
//   Offset  Size  Meaning
//   3       2     flags: 0x04 encrypted, 0x08 a file comment follows the
//                 name (RAR 1.5 - 2.x), 0x100 high size halves present,
//                 0x200 Unicode name, 0xE0 = 0xE0 a folder
//   7       4     packed size (the data area)
//   11      4     unpacked size
//   15      1     host operating system
//   16      4     CRC-32 of the unpacked data
//   20      4     DOS date-time
//   24      1     version needed to unpack
//   25      1     method "0"-"5" (30-35 hex): stored .. best
//   26      2     name size n
//   28      4     attributes (DOS attributes; 0x10 folder)
//   32      4     high 32 bits of the packed size     (flag 0x100)
//   36      4     high 32 bits of the unpacked size   (flag 0x100)
//   32/40   n     name (with 0x200: the plain name, NUL, an encoded form)
//   next    13    comment block header (flag 0x08); its byte 7 gives the
//                 comment length c
//   next    c     file comment
#pragma once

#include <cstddef>
#include <cstdint>

#include "rtl/Coding.h"

constexpr uint8_t kRarMarker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr uint8_t kRar5Marker[8] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};

enum : uint8_t {
  kRarBlockMain = 0x73,
  kRarBlockFile = 0x74,
  kRarBlockEnd = 0x7B,
};

enum : uint16_t {
  kRarFlagEncrypted = 0x0004,
  kRarFlagComment = 0x0008,
  kRarFlagLarge = 0x0100,
  kRarFlagUnicode = 0x0200,
  kRarFlagDirMask = 0x00E0,
  kRarFlagHasData = 0x8000,
};

constexpr size_t kRarMainHeaderSize = 13;
constexpr size_t kRarCommentHeaderSize = 13;

struct TRarBlock {
  static constexpr size_t kSize = 7;
  uint16_t Crc = 0;         // header CRC
  uint8_t Type = 0;         // block type
  uint16_t Flags = 0;       // block flags
  uint16_t HeaderSize = 0;  // header size
  uint32_t DataSize = 0;    // data area (flag 0x8000), else 0

  // Reads the 7 common bytes and, with flag 0x8000, the data size.
  bool Read(rtl::ByteCursor& C) {
    Crc = C.u16();
    Type = C.u8();
    Flags = C.u16();
    HeaderSize = C.u16();
    DataSize = (Flags & kRarFlagHasData) ? C.u32() : 0;
    return C.ok();
  }
};

struct TRarFileHeader {
  static constexpr size_t kSize = 32;
  TRarBlock Block;            // the common part; DataSize = low packed size
  uint32_t UnpackedSize = 0;  // unpacked size (low 32 bits)
  uint8_t HostOs = 0;         // host operating system
  uint32_t Crc = 0;           // CRC-32 of the unpacked data
  uint32_t DosDateTime = 0;   // modification time
  uint8_t VersionNeeded = 0;  // version needed to unpack
  uint8_t Method = 0;         // '0'..'5'
  uint16_t NameSize = 0;      // n
  uint32_t Attributes = 0;    // DOS attributes (host-dependent)
  uint32_t HighPacked = 0;    // high half of the packed size (0x100)
  uint32_t HighUnpacked = 0;  // high half of the unpacked size (0x100)

  // Reads the 32 fixed bytes and, with flag 0x100, the high halves.
  bool Read(rtl::ByteCursor& C) {
    Block.Crc = C.u16();
    Block.Type = C.u8();
    Block.Flags = C.u16();
    Block.HeaderSize = C.u16();
    Block.DataSize = C.u32();
    UnpackedSize = C.u32();
    HostOs = C.u8();
    Crc = C.u32();
    DosDateTime = C.u32();
    VersionNeeded = C.u8();
    Method = C.u8();
    NameSize = C.u16();
    Attributes = C.u32();
    if (Block.Flags & kRarFlagLarge) {
      HighPacked = C.u32();
      HighUnpacked = C.u32();
    }
    return C.ok();
  }
  // Offset of the name from the block's start.
  size_t NameOffset() const { return (Block.Flags & kRarFlagLarge) ? 40 : 32; }
  uint64_t PackedSize64() const { return (uint64_t(HighPacked) << 32) | Block.DataSize; }
};
