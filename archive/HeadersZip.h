// ZIP archive records, as plain structs read from little-endian bytes.
// Integers are unsigned little-endian; a DOS date-time has the time in its
// low 16 bits and the date in its high 16 bits.
//
// Local file header — 30 bytes, then the name, the extra field and the data.
//   Offset  Size  Meaning
//   0       4     signature 50 4B 03 04 (extractors also accept 00 00 00 50)
//   4       2     version needed to extract
//   6       2     flags: bit 0 encrypted, bit 3 sizes follow the data
//   8       2     compression method
//   10      4     DOS date-time
//   14      4     CRC-32
//   18      4     compressed size
//   22      4     uncompressed size
//   26      2     name length n
//   28      2     extra field length m
//   30      n+m   name, extra field; the data starts at 30 + n + m
// Method, date, CRC and sizes are taken from the central header, never from
// the local header or from a data descriptor after the data.
//
// Central directory header — 46 bytes, then name, extra field, comment.
//   Offset  Size  Meaning
//   0       4     signature 50 4B 01 02
//   4       2     version made by
//   6       2     version needed to extract
//   8       2     flags: bit 0 encrypted; method 8: bits 1-2 the deflate
//                 option (0 normal, 2 maximum, 4 fast, 6 super fast)
//   10      2     method (0 stored, 1 shrunk, 2-5 reduced 1-4, 6 imploded,
//                 7 tokenized, 8 deflated)
//   12      4     DOS date-time
//   16      4     CRC-32 of the uncompressed data
//   20      4     compressed size
//   24      4     uncompressed size
//   28      2     name length n
//   30      2     extra field length m
//   32      2     file comment length k
//   34      2     disk number start
//   36      2     internal attributes
//   38      4     external attributes (low byte DOS: 0x10 folder, 0x08 label)
//   42      4     offset of the local header from the archive start
//   46      n     name; then m bytes extra field, then k bytes comment
// The next central header follows at 46 + n + m + k; the first record that
// does not start with 50 4B 01 02 ends the directory.
//
// End of central directory record — 22 bytes, then the archive comment.
//   Offset  Size  Meaning
//   0       4     signature 50 4B 05 06
//   4       2     number of this disk
//   6       2     disk where the central directory starts
//   8       2     central headers on this disk
//   10      2     central headers in total
//   12      4     size of the central directory
//   16      4     offset of the central directory from the archive start
//   20      2     archive comment length c
//   22      c     archive comment
// The end record is found by scanning the file's tail backwards for its
// signature. For an archive found through an executable's string resources
// the offsets at central 42 and end 16 count from SfxZipOffset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rtl/Coding.h"

constexpr uint32_t kZipLocalSig = 0x04034B50;     // "PK" 03 04
constexpr uint32_t kZipLocalSig250 = 0x50000000;  // 00 00 00 50
constexpr uint32_t kZipCentralSig = 0x02014B50;   // "PK" 01 02
constexpr uint32_t kZipEndSig = 0x06054B50;       // "PK" 05 06

struct TZipLocalHeader {
  static constexpr size_t kSize = 30;
  uint32_t Signature = 0;      // kZipLocalSig (or kZipLocalSig250)
  uint16_t VersionNeeded = 0;  // version needed to extract
  uint16_t Flags = 0;          // bit 0 encrypted, bit 3 data descriptor
  uint16_t Method = 0;         // compression method
  uint32_t DosDateTime = 0;    // modification time
  uint32_t Crc = 0;            // CRC-32 (0 with bit 3)
  uint32_t PackedSize = 0;     // compressed size (0 with bit 3)
  uint32_t UnpackedSize = 0;   // uncompressed size (0 with bit 3)
  uint16_t NameLength = 0;     // n
  uint16_t ExtraLength = 0;    // m

  // Reads the fixed 30 bytes; false when the cursor runs out.
  bool Read(rtl::ByteCursor& C) {
    Signature = C.u32();
    VersionNeeded = C.u16();
    Flags = C.u16();
    Method = C.u16();
    DosDateTime = C.u32();
    Crc = C.u32();
    PackedSize = C.u32();
    UnpackedSize = C.u32();
    NameLength = C.u16();
    ExtraLength = C.u16();
    return C.ok();
  }
};

struct TZipCentralHeader {
  static constexpr size_t kSize = 46;
  uint32_t Signature = 0;      // kZipCentralSig
  uint16_t VersionMadeBy = 0;  // version made by
  uint16_t VersionNeeded = 0;  // version needed to extract
  uint16_t Flags = 0;          // bit 0 encrypted, bits 1-2 deflate option
  uint16_t Method = 0;         // compression method
  uint32_t DosDateTime = 0;    // modification time
  uint32_t Crc = 0;            // CRC-32 of the uncompressed data
  uint32_t PackedSize = 0;     // compressed size
  uint32_t UnpackedSize = 0;   // uncompressed size
  uint16_t NameLength = 0;     // n
  uint16_t ExtraLength = 0;    // m
  uint16_t CommentLength = 0;  // k
  uint16_t DiskStart = 0;      // disk number start
  uint16_t InternalAttr = 0;   // internal attributes
  uint32_t ExternalAttr = 0;   // external attributes
  uint32_t LocalOffset = 0;    // local header offset, from the archive start

  // Reads the fixed 46 bytes; false when the cursor runs out.
  bool Read(rtl::ByteCursor& C) {
    Signature = C.u32();
    VersionMadeBy = C.u16();
    VersionNeeded = C.u16();
    Flags = C.u16();
    Method = C.u16();
    DosDateTime = C.u32();
    Crc = C.u32();
    PackedSize = C.u32();
    UnpackedSize = C.u32();
    NameLength = C.u16();
    ExtraLength = C.u16();
    CommentLength = C.u16();
    DiskStart = C.u16();
    InternalAttr = C.u16();
    ExternalAttr = C.u32();
    LocalOffset = C.u32();
    return C.ok();
  }
  // Bytes from this header's start to the next one.
  size_t RecordSize() const { return kSize + NameLength + ExtraLength + CommentLength; }
};

struct TZipEndRecord {
  static constexpr size_t kSize = 22;
  uint32_t Signature = 0;      // kZipEndSig
  uint16_t ThisDisk = 0;       // number of this disk
  uint16_t CentralDisk = 0;    // disk where the central directory starts
  uint16_t EntriesOnDisk = 0;  // central headers on this disk
  uint16_t EntriesTotal = 0;   // central headers in total
  uint32_t CentralSize = 0;    // size of the central directory
  uint32_t CentralOffset = 0;  // offset of the central directory
  uint16_t CommentLength = 0;  // c

  // Reads the fixed 22 bytes; false when the cursor runs out.
  bool Read(rtl::ByteCursor& C) {
    Signature = C.u32();
    ThisDisk = C.u16();
    CentralDisk = C.u16();
    EntriesOnDisk = C.u16();
    EntriesTotal = C.u16();
    CentralSize = C.u32();
    CentralOffset = C.u32();
    CommentLength = C.u16();
    return C.ok();
  }
};
