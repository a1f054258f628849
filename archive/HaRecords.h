// Reading HA entries (archive/HeadersHa.h) from the shared archive: the
// fixed fields, the path and name, and where the data and the next entry
// start. The listing uses it; an extractor reads the same entries with it.
#pragma once

#include <cstdint>
#include <string>

#include "archive/HeadersHa.h"
#include "archive/SharedArchive.h"

struct THaRecord {
  THaEntry H;             // the fixed fields
  int64_t Start = 0;      // file position of the entry
  std::string Path;       // folder path; 0xFF and "/" turned into "\"
  std::string Name;       // file name; "/" turned into "\"
  int InfoLength = 0;     // machine-information length L
  int64_t DataStart = 0;  // after the machine information
  int64_t Next() const { return DataStart + int64_t(H.PackedSize); }
  // Path and name as one stored name.
  std::string FullName() const;
};

// Reads the entry at Pos. Path and name are read as up to 256 bytes each,
// cut at their NUL (the next one starts after that NUL). False when the
// file ends before the machine-information length.
bool ReadHaEntry(TSharedArchive& Ar, int64_t Pos, THaRecord& R);
