// LZH (LHA) headers of levels 0, 1 and 2, as plain structs read from
// little-endian bytes. The archive is a run of headers, each followed by its
// data; a header size of 0 (a lone 0 byte) ends it.
//
// Levels 0 and 1 — the first 22 bytes, then the name and the rest.
//   Offset  Size  Meaning
//   0       1     header size s (bytes from offset 2 to the header's end)
//   1       1     header checksum
//   2       5     method id, e.g. "-lh5-": bytes 2-3 "-l", byte 5 the digit
//                 ("0" stored, "d" a folder entry)
//   7       4     compressed size (level 1: including the extended headers)
//   11      4     uncompressed size
//   15      4     DOS date-time
//   19      1     DOS attribute
//   20      1     header level (0 or 1)
//   21      1     name length n
//   22      n     name (level 0 may hold a folder path, "\" separated)
//   22+n    2     CRC-16 of the uncompressed data
//   24+n    1     operating system id                  (level 1)
//   25+n    2     size of the first extended header    (level 1)
// A level-0 header may carry further host data up to s + 2; it is not an
// extended header. The next header starts at header + s + 2 + compressed
// size.
//
// Level 2 — 26 fixed bytes, then the extended headers.
//   Offset  Size  Meaning
//   0       2     total header size (fixed part and all extended headers)
//   2       5     method id
//   7       4     compressed size (the data only)
//   11      4     uncompressed size
//   15      4     modification time, seconds since 1970-01-01 UTC
//   19      1     reserved (0x20)
//   20      1     header level (2)
//   21      2     CRC-16 of the uncompressed data
//   23      1     operating system id
//   24      2     size of the first extended header
// The next header starts at header + total header size + compressed size.
//
// Extended header (levels 1 and 2) — `size` bytes in all:
//   0       1     type: 0 header CRC, 1 file name, 2 folder name, others
//   1       size-3 data; type 2: folder names separated (and often ended)
//                 by byte 0xFF
//   size-2  2     size of the next extended header (0: the last)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "rtl/Coding.h"

class TSharedArchive;

enum : uint8_t { kLzhExtCrc = 0, kLzhExtName = 1, kLzhExtDir = 2 };
constexpr uint8_t kLzhDirSeparator = 0xFF;

struct TLzhHeader {
  static constexpr size_t kSize = 22;  // the block every level starts with
  uint8_t HeaderSize = 0;              // s (levels 0, 1); low byte of the total (2)
  uint8_t Checksum = 0;                // header checksum (levels 0, 1)
  char MethodId[5] = {};               // "-lh5-"
  uint32_t PackedSize = 0;             // compressed size
  uint32_t UnpackedSize = 0;           // uncompressed size
  uint32_t Time = 0;                   // DOS date-time (0, 1) or Unix time (2)
  uint8_t Attribute = 0;               // DOS attribute (0, 1)
  uint8_t Level = 0;                   // header level
  uint8_t NameLength = 0;              // n (levels 0, 1)

  // Reads the first 22 bytes; false when the cursor runs out.
  bool Read(rtl::ByteCursor& C) {
    HeaderSize = C.u8();
    Checksum = C.u8();
    C.bytes(MethodId, 5);
    PackedSize = C.u32();
    UnpackedSize = C.u32();
    Time = C.u32();
    Attribute = C.u8();
    Level = C.u8();
    NameLength = C.u8();
    return C.ok();
  }
  // Level 2: the 16-bit total header size at offset 0.
  static uint16_t Level2Size(const uint8_t* Block) { return rtl::GetU16(Block); }
};

// Level 2's fixed part after the first 21 bytes.
struct TLzhLevel2Tail {
  static constexpr size_t kOffset = 21;
  static constexpr size_t kSize = 26;  // whole fixed part
  uint16_t Crc = 0;                    // CRC-16 of the data
  uint8_t Os = 0;                      // operating system id
  uint16_t FirstExtSize = 0;           // size of the first extended header

  bool Read(rtl::ByteCursor& C) {
    Crc = C.u16();
    Os = C.u8();
    FirstExtSize = C.u16();
    return C.ok();
  }
};

// One entry's header of any level as read from a file, with the name and
// folder its extended headers give and where its data lie. The level is
// byte 20 (a level-0 header may carry host data that would make its size
// look like level 1's). Level 1: the first extended header's size is the
// last field of the base header, and the chain (counted in the stored
// compressed size) is walked by its sizes, so the data start after all of
// it whatever the order of its headers.
struct TLzhRead {
  TLzhHeader H;
  int64_t Start = 0;      // file position of the header
  std::string Name;       // the stored name (level 2: extended header 1)
  std::string Dir;        // extended header 2, "\"-separated and ended; "" if none
  uint16_t Crc = 0;       // CRC-16 of the data
  int64_t DataStart = 0;  // first packed byte
  uint32_t DataSize = 0;  // packed bytes (level 1: without the extended headers)
  int64_t Next = 0;       // the next header
  bool UnixTime() const { return H.Level == 2; }
};

enum class TLzhReadStatus : uint8_t {
  Ok,
  End,       // a header size of 0 (level 2: a total below 26), or fewer than 22 bytes
  TooSmall,  // a level-0/1 header size below 22
  BadLevel,  // a level this reader does not know
};

TLzhReadStatus ReadLzhHeader(TSharedArchive& F, int64_t Pos, TLzhRead& R);
