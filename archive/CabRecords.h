// Reading the cabinet records of archive/HeadersCab.h from the shared
// archive: the header with its reserve sizes and set names, the folder
// records and the file records with their names. The listing and the
// extractor use these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/HeadersCab.h"
#include "archive/SharedArchive.h"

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
