// The resources of a Windows executable, read from its bytes without loading
// or running it: 32- and 64-bit PE images and 16-bit NE images. Detection
// reads the string table (self-extractors keep their archive offset there);
// the File Info page reads the version resource.
//
// The file is untrusted: every offset and length is checked against the
// bytes actually in the file before it is followed, every walk advances
// through the file or is bounded by a count read from it, and nothing is
// allocated beyond the file's own size.
//
// DOS header (all executables)
//   Offset Size Meaning
//   0      2    "MZ"
//   60     4    file offset of the new header (PE or NE), when there is one
//
// PE: at the new header
//   0      4    "PE" 0 0
//   4      20   file header: +2 section count (2), +16 optional header size (2)
//   24     var  optional header: +0 magic (2; 0x10B PE32, 0x20B PE32+);
//               PE32: +92 directory count (4), +96 directories;
//               PE32+: +108 directory count (4), +112 directories;
//               directory 2 is the resources: RVA (4), size (4)
//   24+opt 40*n section table: +8 virtual size (4), +12 RVA (4),
//               +16 raw size (4), +20 file offset of the raw data (4)
//   Resource tree (offsets from the tree's start, the RVA of directory 2):
//   directory  +12 named entry count (2), +14 id entry count (2), entries
//              follow at +16, 8 bytes each: +0 name (bit 31 set: offset of
//              a name = 16-bit length + UTF-16 characters; else the id),
//              +4 target (bit 31 set: offset of a subdirectory; else
//              offset of a data entry). Levels: type, name, language.
//   data entry +0 RVA of the bytes (4), +4 size (4), +8 code page (4)
//   String tables (type 6): block (id / 16) + 1 holds strings id & 15 in
//   order, each a 16-bit length and that many UTF-16 characters.
//
// NE: at the new header
//   0      2    "NE"
//   36     2    offset of the resource table from the NE header
//   Resource table: +0 alignment shift (2); then type records of 8 bytes:
//   +0 type (2; 0 ends the table; bit 15 set: a number, else the offset of
//   a name from the table start), +2 resource count (2), +4 reserved (4);
//   each followed by its resource records of 12 bytes: +0 file offset in
//   alignment units (2), +2 length in alignment units (2), +4 flags (2),
//   +6 id (2; bit 15 set: a number, else the offset of a name), +8 (4)
//   reserved. Names: a length byte and that many characters.
//   String tables: as PE, with a length byte and single-byte characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Streams.h"

// A resource type or name: a number, or a name (compared ignoring ASCII
// case, as the system compares resource names).
struct TResId {
  TResId(uint16_t AId) : Id(AId) {}
  TResId(const char* AName) : Name(AName) {}
  TResId(std::string AName) : Name(std::move(AName)) {}
  bool IsName() const { return !Name.empty(); }

  uint16_t Id = 0;
  std::string Name;
};

constexpr uint16_t kRtString = 6;
constexpr uint16_t kRtVersion = 16;

enum class TExeFormat { None, Dos, NE, PE };

class TExeResources {
 public:
  // Reads the headers of the executable File holds. Never throws for a
  // malformed file: Format() tells what was found. File must outlive this
  // object; its position is moved by every call.
  explicit TExeResources(TBufferedReader& File);

  TExeFormat Format() const { return format_; }
  // True when a resource table was found.
  bool HasResources() const { return treeFile_ >= 0; }

  // The bytes of resource Type/Name. Of several languages the neutral one
  // is taken, else US English, else the first. False when there is no such
  // resource or its bytes are not all in the file.
  bool Find(const TResId& Type, const TResId& Name, std::vector<uint8_t>& Bytes);

  // String Id of the string tables as single-byte text (UTF-16 characters
  // above 255 become "?"). False when the string's table is missing or
  // malformed; a string stored empty is found and empty.
  bool LoadString(uint16_t Id, std::string& Text);

 private:
  bool ReadPE(int64_t At);
  bool ReadNE(int64_t At);
  bool FindPE(const TResId& Type, const TResId& Name, std::vector<uint8_t>& Bytes);
  bool FindNE(const TResId& Type, const TResId& Name, std::vector<uint8_t>& Bytes);
  // PE: the entry of directory Dir (tree offset) that matches Key; for
  // Key == nullptr the preferred language. Returns its target or -1.
  int64_t PickEntry(uint32_t Dir, const TResId* Key);
  bool PENameIs(uint32_t NameOffset, const std::string& Name);
  bool NENameIs(uint16_t NameOffset, const std::string& Name);
  // File offset of an RVA that lies in a section's raw data with Size bytes
  // after it there; -1 otherwise.
  int64_t RvaToFile(uint32_t Rva, uint32_t Size) const;
  bool ReadAt(int64_t Pos, void* Buffer, size_t Count);

  struct Section {
    uint32_t rva, span, file;
  };

  TBufferedReader& file_;
  TExeFormat format_ = TExeFormat::None;
  int64_t treeFile_ = -1;    // file offset of the resource tree / NE table
  uint32_t treeRva_ = 0;     // PE: RVA of the tree
  uint32_t treeSize_ = 0;    // PE: bytes of the tree's section after its start
  unsigned alignShift_ = 0;  // NE
  std::vector<Section> sections_;
};
