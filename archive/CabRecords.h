// Reading the cabinet records of archive/HeadersCab.h from the shared
// archive: the header with its reserve sizes and set names, the folder
// records, the file records with their names and the data blocks. The
// listing and the extractor use these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/HeadersCab.h"
#include "archive/SharedArchive.h"
#include "rtl/Streams.h"

// What a cabinet's header tells.
struct TCabInfo {
  TCabHeader H;
  TCabReserve Reserve;  // zero without kCabFlagReserve
  std::string PrevCabinet, PrevDisk = "0";
  std::string NextCabinet, NextDisk = "0";  // a missing disk name is "0"
  int64_t FoldersPos = 0;                   // file position of the first folder record
};

// A name of at most 255 bytes at Pos, cut at its NUL. Pos moves past the
// NUL, or 256 bytes on when the 255 bytes hold none.
std::string ReadCabName(TSharedArchive& Ar, int64_t& Pos);

// Reads the cabinet header at Pos with its reserve sizes and set names;
// fields the file ends before read as 0. False when nothing was read or the
// signature is not "MSCF".
bool ReadCabHeader(TSharedArchive& Ar, int64_t Pos, TCabInfo& Info);

// The folder records of a header read by ReadCabHeader (each followed by
// the per-folder reserve), as far as the file holds them whole.
std::vector<TCabFolder> ReadCabFolders(TSharedArchive& Ar, const TCabInfo& Info);

// Reads the file record at Pos and the name after it; Pos moves past the
// name. False when the 16 fixed bytes are not all there.
bool ReadCabFile(TSharedArchive& Ar, int64_t& Pos, TCabFile& File, std::string& Name);

// The checksum of the format over Size bytes: the XOR of the data taken as
// little-endian 32-bit words, then of the 1 to 3 bytes left over taken as one
// number with the first of them most significant.
uint32_t CabChecksum(const void* Data, size_t Size, uint32_t Seed);

// One data block as read from a cabinet (or two pieces of a split block,
// joined). Data holds the packed bytes only.
struct TCabBlock {
  uint32_t StoredSum = 0;     // csum of the first piece
  uint16_t Uncompressed = 0;  // cbUncomp of the last piece read
  bool SumFailed = false;     // a piece whose non-zero csum does not match
  std::vector<uint8_t> Data;
};

// Reads the next block at the reader's position: the header, skipping
// Reserve bytes, then cbData packed bytes, appended to Block.Data (so the
// continuation of a split block is joined by calling it again on the same
// Block). Verifies the piece's checksum into Block.SumFailed. False when the
// block cannot be read whole (the file ends), or when the joined data would
// exceed kCabMaxJoined bytes.
constexpr size_t kCabMaxJoined = 2 * 65535;
bool ReadCabBlock(TBufferedReader& Source, uint8_t Reserve, TCabBlock& Block);
