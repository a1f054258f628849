// ARJ headers, as a plain struct read from little-endian bytes. The archive
// begins with a main header of the same layout as a file header (its name is
// the archive's name, its comment the archive comment); file headers follow.
//
// Header — the id and size, then the basic header of `BasicSize` bytes.
//   Offset  Size  Meaning
//   0       2     header id 60 EA
//   2       2     basic header size (bytes from offset 4 to the end of the
//                 comment's NUL); 0 ends the archive; at most 2600
//   4       1     size of the fixed part counted from offset 4: 30 in early
//                 archivers, 34 with an extended file position, 46 in the
//                 file headers ARJ 2.50 and later write
//   5       1     version of the archiver
//   6       1     minimum version to extract
//   7       1     host operating system (0 DOS, 2 UNIX, 11 Win32, ...)
//   8       1     flags: 0x01 garbled (encrypted), 0x04 continued in the next
//                 volume, 0x08 extended file position present, 0x10 path
//                 translated
//   9       1     method: 0 stored, 1-3 compressed (1 most), 4 fastest
//   10      1     file type: 0 binary, 1 text, 2 comment header, 3 folder,
//                 4 volume label
//   11      1     reserved
//   12      4     DOS date-time; UNIX hosts: seconds since 1970-01-01 UTC
//   16      4     compressed size (of the part in this volume)
//   20      4     uncompressed size (of that part)
//   24      4     CRC-32 of the uncompressed data (of that part)
//   28      2     filespec position in the name
//   30      2     file access mode
//   32      2     host data
//   34      ...   further fixed fields up to 4 + byte 4
//   4+[4]   var.  name, NUL-terminated
//   next    var.  comment, NUL-terminated
//   4+size  4     CRC-32 of the basic header
//   next    2     size of the first extended header (0: none)
//   next    ...   the entry's compressed data (compressed size bytes)
// The name starts after the fixed part, whose size is byte 4: a rule of
// "name at offset 34" only fits the 30-byte form. The next header starts at
// 4 + basic size + 4 + 2 + compressed size from this one.
//
// Multi-volume sets: NAME.ARJ, NAME.A01 ... NAME.A99, NAME.100 ... NAME.999.
// Every volume starts with its own main header; a file with flag 0x04 goes
// on as the first file header of the next volume, whose sizes add to the
// part before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Coding.h"

class TSharedArchive;

constexpr uint16_t kArjId = 0xEA60;  // 60 EA
constexpr size_t kArjMaxBasicSize = 2600;

enum : uint8_t {
  kArjFlagGarbled = 0x01,
  kArjFlagVolume = 0x04,
  kArjFlagExtFilePos = 0x08,
};

constexpr uint8_t kArjHostUnix = 2;

enum : uint8_t {
  kArjTypeBinary = 0,
  kArjTypeText = 1,
  kArjTypeComment = 2,
  kArjTypeDir = 3,
  kArjTypeLabel = 4
};

struct TArjHeader {
  // The id, the size and the fixed fields every form has (up to offset 34).
  static constexpr size_t kSize = 34;
  uint16_t Id = 0;            // kArjId
  uint16_t BasicSize = 0;     // basic header size; 0 ends the archive
  uint8_t FixedSize = 0;      // fixed part size counted from offset 4
  uint8_t Version = 0;        // archiver version
  uint8_t VersionNeeded = 0;  // minimum version to extract
  uint8_t HostOs = 0;         // host operating system
  uint8_t Flags = 0;          // kArjFlag*
  uint8_t Method = 0;         // 0 stored .. 4 fastest
  uint8_t FileType = 0;       // kArjType*
  uint32_t DosDateTime = 0;   // modification time (Unix time from UNIX hosts)
  uint32_t PackedSize = 0;    // compressed size of this part
  uint32_t UnpackedSize = 0;  // uncompressed size of this part
  uint32_t Crc = 0;           // CRC-32 of this part
  uint16_t FileSpecPos = 0;   // filespec position in the name
  uint16_t AccessMode = 0;    // file access mode
  uint16_t HostData = 0;      // host data (DOS attributes)

  // Reads the first 34 bytes; false when the cursor runs out.
  bool Read(rtl::ByteCursor& C) {
    Id = C.u16();
    BasicSize = C.u16();
    FixedSize = C.u8();
    Version = C.u8();
    VersionNeeded = C.u8();
    HostOs = C.u8();
    Flags = C.u8();
    Method = C.u8();
    FileType = C.u8();
    C.skip(1);
    DosDateTime = C.u32();
    PackedSize = C.u32();
    UnpackedSize = C.u32();
    Crc = C.u32();
    FileSpecPos = C.u16();
    AccessMode = C.u16();
    HostData = C.u16();
    return C.ok();
  }
  // Offset of the name from the header's start.
  size_t NameOffset() const { return 4 + size_t(FixedSize); }
  // Bytes from the header's start to the end of the basic header's CRC and
  // the (empty) extended header size: where the data begins.
  size_t HeaderBytes() const { return 4 + size_t(BasicSize) + 4 + 2; }
};

// One header as read from a file: the fixed fields, name and comment (both
// cut at their NUL within the basic header), the basic header's bytes with
// the CRC-32 stored after them, and where the entry's data begin (after
// every extended header: 2-byte size, that many bytes, 4-byte CRC, until a
// size of 0).
struct TArjRead {
  TArjHeader H;
  int64_t Start = 0;           // file position of the id
  std::string Name;            // as stored
  std::string Comment;         // as stored
  std::vector<uint8_t> Basic;  // the BasicSize bytes after the size field
  uint32_t BasicCrc = 0;       // CRC-32 of Basic as stored
  int64_t DataStart = 0;       // first byte of the data

  // Where a file header's successor starts (a main header has no data: its
  // fields at 16 and 20 are no sizes, so its successor is at DataStart).
  int64_t Next() const { return DataStart + int64_t(H.PackedSize); }
};

enum class TArjReadStatus : uint8_t {
  Ok,
  End,       // basic header size 0: the end of the archive
  BadId,     // no 60 EA at Pos
  TooLarge,  // basic header size above 2600
  Short,     // the file ends inside the header
};

// Reads the header at Pos of the open shared archive into R. The CRC is
// not checked here (the caller has the CRC-32; archive/ does not).
TArjReadStatus ReadArjHeader(TSharedArchive& F, int64_t Pos, TArjRead& R);
