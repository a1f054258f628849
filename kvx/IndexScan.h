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
//
// Given a lookup cache (kvx/LookupCache.h) made for this very file, the
// scan does not walk at first: Find binary-searches the group's samples and
// looks at most one sample step of entries on from the chosen one. Every
// entry it reads is checked as the walk checks it, a sample is trusted
// only once the entries before it, from the sample before, lead exactly to
// it, and anything amiss (or a need of the whole group) walks the section
// after all, which refuses a damaged file as it always does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kvx/KVXFile.h"
#include "kvx/KeyLists.h"
#include "kvx/LookupCache.h"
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
  // entries, unless Cache (may be null) fits the section: then the walk
  // waits until something needs it. DataLength: D. Throws EKVXIndexError
  // "The file %s is not a valid KVX file" (FileName) where loading the
  // index would, from here or from whatever walks later.
  TIndexScan(std::unique_ptr<TFileView> Section, int64_t DataLength, const std::string& FileName,
             const TLookupCache* Cache = nullptr);

  // Whether the section has been walked (false while the lookups go
  // through the cache).
  bool Walked() const { return walked_; }
  void Walk();
  // The admin (Admin) or data entries, each group in file order (walks).
  const std::vector<TEntry>& Group(bool Admin) {
    Walk();
    return Admin ? admin_ : data_;
  }
  std::string_view Key(const TEntry& E) const {
    return {reinterpret_cast<const char*>(bytes_) + E.At, E.Length};
  }
  // The entry's Offset, Size and Flags.
  TIndex Index(const TEntry& E) const;

  // The first admin (Admin) or data entry in file order whose key equals
  // Key (cut by KeyText) under the collation, case-blind unless
  // CaseSensitive; null when there is none. The entry stays valid until
  // the next Find.
  const TEntry* Find(std::string_view Key, bool Admin, bool CaseSensitive);

  // A walked section's samples, for a lookup cache: false, with Out's
  // groups untouched, unless each group stands as one run of entries in
  // strictly descending key order (admin keys case-blind, data keys
  // CaseSensitive). Fills Entries, Step and the groups.
  bool Sample(bool CaseSensitive, uint32_t Step, TLookupCache& Out);

 private:
  bool Fits(const TLookupCache& Cache) const;
  // Whether the fields after a key of KeyLength bytes at At lie inside the
  // section, the entry is one the loader can read, and its Offset + Size
  // lies within D; sets Flags.
  bool FieldsAt(int64_t At, int64_t KeyLength, uint32_t& Flags) const;
  // Whether a whole entry stands at At: inside the section, Offset + Size
  // within D, of the group Admin. Sets E and Next (the next entry's start).
  bool EntryAt(uint32_t At, bool Admin, TEntry& E, uint32_t& Next) const;
  // Whether sample J of group G is an entry's start (see above).
  bool Trusted(const TLookupCache::TGroup& G, bool Admin, size_t J) const;
  // Find through the samples; false when the walk must answer instead.
  // Want: the key as cut for the lists; Fold: whether printable ASCII keys
  // are told apart from it without the collator.
  bool FindSampled(std::string_view Want, bool Fold, bool Admin, bool CaseSensitive,
                   const TEntry*& Found);
  void NotValid() const;

  std::unique_ptr<TFileView> section_;
  const uint8_t* bytes_;
  int64_t dataLength_;
  std::string fileName_;
  int64_t capacity_ = 0;  // the longest entry the loader can read, plus one
  bool walked_ = false;
  std::vector<TEntry> admin_, data_;
  uint32_t end_ = 0;  // past the last entry (walked)
  // Set while the lookups go through the cache: its samples.
  std::unique_ptr<TLookupCache> cache_;
  TEntry hit_{};
};

}  // namespace kvx
