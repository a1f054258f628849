// A full consistency check of a database file, for tools that inspect or
// rescue one. It reads the file exactly as the component does (signatures,
// lengths, password), unprotected sections where they stand and protected
// ones from deciphered private copies, then walks the raw index
// (layout: kvx/KVXFile.h) and every value, and reports what a sound file
// would not have: entries out of bounds or out of order, duplicate keys,
// overlapping values, keys without a terminator within 256 bytes, unknown
// flag bits, and values (compressed ones expanded) that cannot be read.
// The database file is only read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kvx/KVXFile.h"

namespace kvx {

struct TCheckReport {
  int DataItems = 0;                  // data entries in the index
  int AdminItems = 0;                 // admin entries in the index
  bool Protected = false;             // the file has a password block
  bool CaseSensitive = false;         // "KVXCaseSensitive" is true
  int64_t DataLength = 0;             // D
  int64_t Unreferenced = 0;           // bytes of the data section no entry uses
  std::vector<std::string> Problems;  // empty for a sound file
};

// Throws what opening the file would throw (EKVXFileError for a bad
// signature or length, EKVXInvalidPW); everything found after that is
// reported in Problems.
TCheckReport CheckDatabase(const std::string& FileName, const TPassword& Password);

}  // namespace kvx
