// A database's index section walked where it stands, without building key
// lists: what a read-only session needs for a few lookups (TKVX loads its
// lists from it only when an operation needs them).
//
// The walk checks what loading the index checks (kvx/KVX.cpp, LoadIndex):
// N fits the section, every entry is whole inside it, and every entry's
// Offset + Size lies within the data section; so a file the load refuses is
// refused by the walk with the same message. It records where each entry
// stands, admin and data entries apart, in file order.
//
// Lookups give what a binary search of the loaded lists gives: loading
// keeps, of keys equal under the collation, the first in file order (a
// sound file has no such pairs), so Find answers the first entry in file
// order whose key equals the wanted one under the collation in force. Most
// keys are told apart without the collator: a key of the same bytes is
// equal, and where the collation is known to order printable ASCII text by
// its characters ignoring case (rtl::CollateFoldsAsciiCase), two printable
// ASCII keys can only be equal when they are so ignoring ASCII case. Every
// other pair goes to the database's key comparison (kvx::CompareKeys).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kvx/KVXFile.h"
#include "kvx/KeyLists.h"
#include "rtl/Streams.h"

namespace kvx {

class TIndexScan {
 public:
  // Where one entry stands in the section.
  struct TEntry {
    uint32_t At;     // the key's first byte
    uint8_t Length;  // the key's length, cut to kMaxKeyLength
    bool Printable;  // every byte of the key lies in 0x20-0x7E
  };

  // Takes Section (the index section's bytes, deciphered) and walks its
  // entries. DataLength: D. Throws EKVXIndexError "The file %s is not a
  // valid KVX file" (FileName) where loading the index would.
  TIndexScan(std::unique_ptr<TFileView> Section, int64_t DataLength, const std::string& FileName);

  // The admin (Admin) or data entries, each group in file order.
  const std::vector<TEntry>& Group(bool Admin) const { return Admin ? admin_ : data_; }
  std::string_view Key(const TEntry& E) const {
    return {reinterpret_cast<const char*>(bytes_) + E.At, E.Length};
  }
  // The entry's Offset, Size and Flags.
  TIndex Index(const TEntry& E) const;

  // The first admin (Admin) or data entry in file order whose key equals
  // Key (cut by KeyText) under the collation, case-blind unless
  // CaseSensitive; null when there is none.
  const TEntry* Find(std::string_view Key, bool Admin, bool CaseSensitive) const;

 private:
  std::unique_ptr<TFileView> section_;
  const uint8_t* bytes_;
  std::vector<TEntry> admin_, data_;
};

}  // namespace kvx
