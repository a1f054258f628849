// The lookup cache: a small file, kept apart from the database in the
// user's cache folder, that lets a read-only session find a key without
// walking the whole index section. It is disposable: any file that is
// missing, damaged, stale or made under another collation is ignored, and
// the session walks the section as it always could.
//
// It holds no key text and no value, only numbers: the identity of the
// database file it was made from (TFileIdentity, taken through the handle
// the sections were read from), where the index section stands (offset, I,
// D, N), the collation identity (rtl::CollationIdentity) and the file's
// case mode, and for each group (admin, data) its entry count, the section
// offset just past its last entry, and the section offset of every Step-th
// entry (the samples). A cache is made only for a file whose groups each
// stand as one run of entries in strictly descending key order (admin keys
// case-blind, data keys in the file's case mode), so binary searching the
// samples and walking at most Step entries from the chosen one finds what
// the full walk finds. A file whose groups are not so gets a cache with
// Step 0 and no samples: its opens walk, without checking its order again.
//
// Layout (all integers little-endian):
//   "KXC" NUL, version (u32), the identity (Volume, Index, Size u64;
//   Written, Changed i64), IndexOffset, IndexLength, DataLength (u64),
//   Entries (u32), CaseSensitive (u32, 0 or 1), Step (u32), the collation
//   identity's length (u32) and bytes, then for the admin group and the data
//   group: Count, End, the number of samples (u32 each) and the samples
//   (u32 each); last a 64-bit checksum of every byte before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/Streams.h"

namespace kvx {

// Every kLookupSampleStep-th entry of a group is sampled.
constexpr uint32_t kLookupSampleStep = 32;
// Index sections shorter than this are walked at every open; a cache would
// save less than it costs.
constexpr int64_t kLookupCacheMinIndex = 256 * 1024;

struct TLookupCache {
  TFileIdentity Identity;
  int64_t IndexOffset = 0, IndexLength = 0, DataLength = 0;
  uint32_t Entries = 0;  // N
  bool CaseSensitive = false;
  uint32_t Step = kLookupSampleStep;
  std::string Collation;
  struct TGroup {
    uint32_t Count = 0;
    uint32_t End = 0;               // the section offset past the last entry
    std::vector<uint32_t> Samples;  // offsets of entries 0, Step, 2 * Step, ...
  };
  TGroup Admin, Data;
  const TGroup& Group(bool IsAdmin) const { return IsAdmin ? Admin : Data; }
  TGroup& Group(bool IsAdmin) { return IsAdmin ? Admin : Data; }
};

std::string EncodeLookupCache(const TLookupCache& Cache);
// False unless Bytes are a whole cache of this version whose checksum holds
// (the numbers are checked against the section by kvx::TIndexScan).
bool DecodeLookupCache(const uint8_t* Bytes, size_t Size, TLookupCache& Out);

// The cache file of the database FileName (a full path) in Folder (with or
// without its trailing delimiter): a 64-bit hash of the path in hexadecimal
// and ".kxc".
std::string LookupCacheFile(const std::string& Folder, const std::string& FileName);
// False when the file is missing, unreadable or not a sound cache.
bool ReadLookupCache(const std::string& Path, TLookupCache& Out);
// Writes the cache file Path as a new private file renamed into place (of
// two writers the last rename wins), making its folder when missing. The
// temporary file is made first, so that no work goes into a cache that
// cannot be written. Nothing is flushed to the device: a cache lost or torn
// by a crash fails its checksum or its identity and is ignored. A failure
// is silent (Commit tells it): the cache only ever saves time.
class TLookupCacheWriter {
 public:
  explicit TLookupCacheWriter(const std::string& Path);
  ~TLookupCacheWriter();  // removes the temporary file unless committed
  TLookupCacheWriter(const TLookupCacheWriter&) = delete;
  TLookupCacheWriter& operator=(const TLookupCacheWriter&) = delete;
  // Whether the temporary file could be made.
  bool Ready() const { return !temp_.empty(); }
  // Whether the cache now stands at Path.
  bool Commit(const TLookupCache& Cache);

 private:
  std::string path_, temp_;
};

}  // namespace kvx
