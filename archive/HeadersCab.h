// Cabinet records, as plain structs read from little-endian bytes. A cabinet
// is a header, the folder records, the file records, then the data blocks.
// Several cabinets may form a set; each names its predecessor and successor.
//
// CFHEADER — 36 bytes, then the optional parts in this order.
//   Offset  Size  Meaning
//   0       4     signature "MSCF"
//   4       4     reserved
//   8       4     size of this cabinet file
//   12      4     reserved
//   16      4     offset of the first file record
//   20      4     reserved
//   24      1     format minor version (3)
//   25      1     format major version (1)
//   26      2     number of folder records
//   28      2     number of file records in this cabinet
//   30      2     flags: bit 0 previous cabinet named, bit 1 next cabinet
//                 named, bit 2 reserve sizes present
//   32      2     set id, equal in all cabinets of one set
//   34      2     number of this cabinet in the set
//   36      2     header reserve size r              (flag bit 2)
//   38      1     per-folder reserve size            (flag bit 2)
//   39      1     per-data-block reserve size        (flag bit 2)
//   40      r     header reserve                     (flag bit 2)
//   next    var.  previous cabinet's file name, NUL-terminated, then the
//                 previous disk's name               (flag bit 0)
//   next    var.  next cabinet's file name, then the next disk's name,
//                 each NUL-terminated                (flag bit 1)
// Each name is at most 255 bytes, cut at its NUL; the next name starts right
// after that NUL. A missing disk name counts as "0". The folder records
// start right after the last name.
//
// CFFOLDER — 8 bytes, then the per-folder reserve.
//   Offset  Size  Meaning
//   0       4     file position of the folder's first data block
//   4       2     number of data blocks of the folder in this cabinet
//   6       2     compression type: low 4 bits 0 none, 1 MSZIP, 2 Quantum,
//                 3 LZX; the high byte the Quantum / LZX window
//
// CFFILE — 16 bytes, then the name, NUL-terminated (at most 255 bytes).
// File records follow one another directly.
//   Offset  Size  Meaning
//   0       4     uncompressed size of the file
//   4       4     offset of its first byte in the folder's uncompressed data
//   8       2     folder index; 0xFFFD continued from the previous cabinet,
//                 0xFFFE continued into the next, 0xFFFF both
//   10      2     DOS date  } read as one 32-bit value and turned into a
//   12      2     DOS time  } DOS date-time with SwapWords
//   14      2     DOS attributes
//
// CFDATA — one data block of a folder: 8 bytes, the per-block reserve, then
// the packed bytes. The blocks of a folder follow one another directly from
// the folder's first-block position.
//   Offset  Size  Meaning
//   0       4     csum: checksum of bytes 4..7 and the packed bytes (not the
//                 reserve); 0 means "not computed"
//   4       2     cbData: packed bytes after the reserve
//   6       2     cbUncomp: bytes they unpack to (at most 32768); 0 marks a
//                 block split at the end of a cabinet whose packed bytes go on
//                 in the first block of the next cabinet's first folder
//   8       r     per-block reserve (r from the reserve sizes)
//   8+r     n     packed bytes (n = cbData), decoded by the folder's
//                 compression type (decode/Mszip.h)
#pragma once

#include <cstddef>
#include <cstdint>

#include "rtl/Coding.h"

constexpr uint32_t kCabSig = 0x4643534D;  // "MSCF"
constexpr size_t kCabDataHeaderSize = 8;  // CFDATA's fixed bytes, before the reserve

enum : uint16_t {
  kCabFlagPrev = 0x0001,
  kCabFlagNext = 0x0002,
  kCabFlagReserve = 0x0004,
};

// Folder indexes of files that cross a cabinet boundary.
enum : uint16_t {
  kCabContinuedFromPrev = 0xFFFD,  // starts in the previous cabinet (first folder)
  kCabContinuedToNext = 0xFFFE,    // goes on in the next cabinet (last folder)
  kCabContinuedPrevNext = 0xFFFF,  // both (first folder)
};

struct TCabHeader {
  static constexpr size_t kSize = 36;
  uint32_t Signature = 0;     // kCabSig
  uint32_t CabinetSize = 0;   // size of this cabinet file
  uint32_t FilesOffset = 0;   // offset of the first file record
  uint8_t VersionMinor = 0;   // format minor version
  uint8_t VersionMajor = 0;   // format major version
  uint16_t FolderCount = 0;   // folder records
  uint16_t FileCount = 0;     // file records in this cabinet
  uint16_t Flags = 0;         // kCabFlag*
  uint16_t SetId = 0;         // equal in all cabinets of a set
  uint16_t CabinetIndex = 0;  // number of this cabinet in the set

  // Reads the fixed 36 bytes; false when the cursor runs out.
  bool Read(rtl::ByteCursor& C) {
    Signature = C.u32();
    C.skip(4);
    CabinetSize = C.u32();
    C.skip(4);
    FilesOffset = C.u32();
    C.skip(4);
    VersionMinor = C.u8();
    VersionMajor = C.u8();
    FolderCount = C.u16();
    FileCount = C.u16();
    Flags = C.u16();
    SetId = C.u16();
    CabinetIndex = C.u16();
    return C.ok();
  }
};

// The reserve sizes that follow the header when kCabFlagReserve is set.
struct TCabReserve {
  static constexpr size_t kSize = 4;
  uint16_t Header = 0;  // r: header reserve bytes skipped
  uint8_t Folder = 0;   // reserve bytes after each folder record
  uint8_t Data = 0;     // reserve bytes after each data block header

  bool Read(rtl::ByteCursor& C) {
    Header = C.u16();
    Folder = C.u8();
    Data = C.u8();
    return C.ok();
  }
};

struct TCabFolder {
  static constexpr size_t kSize = 8;
  uint32_t DataOffset = 0;   // file position of the first data block
  uint16_t BlockCount = 0;   // data blocks in this cabinet
  uint16_t Compression = 0;  // low 4 bits the method, high byte the window

  bool Read(rtl::ByteCursor& C) {
    DataOffset = C.u32();
    BlockCount = C.u16();
    Compression = C.u16();
    return C.ok();
  }
};

struct TCabFile {
  static constexpr size_t kSize = 16;
  static constexpr size_t kMaxName = 255;
  uint32_t Size = 0;          // uncompressed size of the file
  uint32_t FolderOffset = 0;  // first byte in the folder's uncompressed data
  uint16_t FolderIndex = 0;   // folder, or kCabContinued*
  uint32_t DateTime = 0;      // date word then time word: SwapWords gives DOS
  uint16_t Attributes = 0;    // DOS attributes

  bool Read(rtl::ByteCursor& C) {
    Size = C.u32();
    FolderOffset = C.u32();
    FolderIndex = C.u16();
    DateTime = C.u32();
    Attributes = C.u16();
    return C.ok();
  }
};
