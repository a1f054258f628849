// ZOO archive header and directory entries, as plain structs read from
// little-endian bytes. The directory entries form a chain through their
// "next" field, which starts at the archive header's first-entry position.
//
// Archive header — at the start of the file (a listing reads 58 bytes).
//   Offset  Size  Meaning
//   0       20    text, starting "ZO"
//   20      4     tag DC A7 C4 FD
//   24      4     position of the first directory entry
//   28      4     the same position negated: position + this must be 0
//   32      1     major version
//   33      1     minor version
//   34      1     header type
//   35      4     position of the archive comment
//   39      2     length of the archive comment
//   41      1     version data
//
// Directory entry — 56 fixed bytes and a variable part (58 bytes read).
//   Offset  Size  Meaning
//   0       4     tag DC A7 C4 FD
//   4       1     entry type
//   5       1     method: 0 stored, 1 LZW, 2 LZH
//   6       4     position of the next directory entry; 0 or less ends the
//                 chain (that last entry carries no file)
//   10      4     position of the entry's data
//   14      2     DOS date  } read as one 32-bit value and turned into a
//   16      2     DOS time  } DOS date-time with SwapWords
//   18      2     CRC-16 of the uncompressed data
//   20      4     uncompressed size
//   24      4     compressed size
//   28      1     major version
//   29      1     minor version
//   30      1     deleted flag (deleted entries stay in the chain)
//   31      1     structure
//   32      4     position of the file comment
//   36      2     length of the file comment
//   38      13    short (8.3) name, NUL-terminated within the 13 bytes
//   51      2     length of the variable part
//   53      1     time zone
//   54      2     directory CRC
//   56      1     long name length
//   57      1     directory name length
// Only the 8.3 short name is used; long and folder names in the variable
// part are not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "archive/SharedArchive.h"
#include "rtl/Coding.h"

constexpr uint32_t kZooTag = 0xFDC4A7DC;  // DC A7 C4 FD

struct TZooHeader {
  static constexpr size_t kSize = 42;
  uint32_t Tag = 0;            // kZooTag
  int32_t FirstEntry = 0;      // position of the first directory entry
  int32_t FirstEntryNeg = 0;   // -FirstEntry
  uint8_t MajorVersion = 0;    // major version
  uint8_t MinorVersion = 0;    // minor version
  uint8_t HeaderType = 0;      // header type
  uint32_t CommentPos = 0;     // archive comment position
  uint16_t CommentLength = 0;  // archive comment length

  bool Read(rtl::ByteCursor& C) {
    C.skip(20);
    Tag = C.u32();
    FirstEntry = static_cast<int32_t>(C.u32());
    FirstEntryNeg = static_cast<int32_t>(C.u32());
    MajorVersion = C.u8();
    MinorVersion = C.u8();
    HeaderType = C.u8();
    CommentPos = C.u32();
    CommentLength = C.u16();
    C.skip(1);
    return C.ok();
  }
  // The position check of the format (computed without overflow).
  bool Consistent() const { return int64_t(FirstEntry) + int64_t(FirstEntryNeg) == 0; }
};

struct TZooDirEntry {
  static constexpr size_t kSize = 58;
  uint32_t Tag = 0;            // kZooTag
  uint8_t Type = 0;            // entry type
  uint8_t Method = 0;          // 0 stored, 1 LZW, 2 LZH
  int32_t Next = 0;            // next entry; 0 or less ends the chain
  uint32_t DataPos = 0;        // position of the data
  uint32_t DateTime = 0;       // date word then time word (SwapWords)
  uint16_t Crc = 0;            // CRC-16
  uint32_t UnpackedSize = 0;   // uncompressed size
  uint32_t PackedSize = 0;     // compressed size
  uint8_t MajorVersion = 0;    // major version
  uint8_t MinorVersion = 0;    // minor version
  uint8_t Deleted = 0;         // deleted flag
  uint8_t Structure = 0;       // structure
  uint32_t CommentPos = 0;     // file comment position
  uint16_t CommentLength = 0;  // file comment length
  char ShortName[13] = {};     // 8.3 name, NUL-terminated within 13 bytes

  bool Read(rtl::ByteCursor& C) {
    Tag = C.u32();
    Type = C.u8();
    Method = C.u8();
    Next = static_cast<int32_t>(C.u32());
    DataPos = C.u32();
    DateTime = C.u32();
    Crc = C.u16();
    UnpackedSize = C.u32();
    PackedSize = C.u32();
    MajorVersion = C.u8();
    MinorVersion = C.u8();
    Deleted = C.u8();
    Structure = C.u8();
    CommentPos = C.u32();
    CommentLength = C.u16();
    C.bytes(ShortName, sizeof ShortName);
    return C.ok();
  }
};

// The short name's text.
inline std::string ZooShortName(const TZooDirEntry& D) {
  return std::string(D.ShortName, strnlen(D.ShortName, sizeof D.ShortName));
}

// The archive header at Pos, and a directory entry at Pos (bytes past the
// file's end read as 0); each returns how many of its bytes the file held.
// The header is good when Consistent(); an entry whose Next is 0 or less
// ends the chain and names no file.
inline size_t ReadZooHeader(TSharedArchive& Ar, int64_t Pos, TZooHeader& H) {
  return ReadFixedRecord(Ar, Pos, H);
}
inline size_t ReadZooEntry(TSharedArchive& Ar, int64_t Pos, TZooDirEntry& D) {
  return ReadFixedRecord(Ar, Pos, D);
}
