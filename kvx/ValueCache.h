// The value cache of the database: TCacheList with its TCache entries and
// the TAgeList of its keys. Keys are cut as the key lists cut them
// (kvx::KeyText, kvx/KeyLists.h).
//
// Ownership: TCacheList owns its TCache objects. Nothing here is
// thread-safe; the database runs on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "kvx/KeyLists.h"
#include "rtl/Classes.h"
#include "rtl/Streams.h"

namespace kvx {

// A key the cache knows (defined with the cache in KeyLists.cpp).
struct TCacheKey;

// One use of a cache key: a node of the age list's FIFO and of its key's own
// FIFO, which holds the key's age entries in the same order.
struct TAgeEntry {
  TAgeEntry* Prev = nullptr;       // the next older entry; nullptr at the head
  TAgeEntry* Next = nullptr;       // the next newer entry; nullptr at the tail
  TAgeEntry* NextOfKey = nullptr;  // the key's next newer entry
  TCacheKey* Key = nullptr;
};

}  // namespace kvx

// Cache keys in the order they were stored or last fetched, oldest first,
// repeats and stale entries (keys removed from the cache since) included.
// A FIFO of TAgeEntry nodes from a private pool: appending, unlinking any
// entry and taking the oldest cost O(1). Only TCacheList makes and links
// entries; it keeps each key's own FIFO of them.
class TAgeList : public TObject {
 public:
  TAgeList() = default;
  ~TAgeList() override;
  TAgeList(const TAgeList&) = delete;
  TAgeList& operator=(const TAgeList&) = delete;
  const char* ClassName() const override { return "TAgeList"; }

  int Count() const { return count_; }
  // The entries' key texts, oldest first; O(Count()), for inspection. The
  // views stay valid until the cache next changes.
  std::vector<std::string_view> Keys() const;
  // Forgets every entry and frees the pool.
  void EmptyAndClear();

 private:
  friend class TCacheList;
  // A detached entry from the pool; exhausted memory raises EKVXListError
  // "Insufficient memory to compress or expand" or std::bad_alloc.
  kvx::TAgeEntry* NewEntry();
  void Append(kvx::TAgeEntry* E);
  void Unlink(kvx::TAgeEntry* E);
  // Back to the pool. REQUIRES: E is not linked.
  void Free(kvx::TAgeEntry* E);
  kvx::TAgeEntry* First() const { return head_; }

  kvx::TAgeEntry* head_ = nullptr;
  kvx::TAgeEntry* tail_ = nullptr;
  kvx::TAgeEntry* free_ = nullptr;  // pooled entries, chained through Next
  std::vector<std::unique_ptr<kvx::TAgeEntry[]>> chunks_;
  int count_ = 0;
};

// One cached value: a private copy of the value's bytes.
class TCache : public TObject {
 public:
  // Copies all of Source from its start; Source and the copy end at 0.
  explicit TCache(TStream& Source) { Load(Source); }
  const char* ClassName() const override { return "TCache"; }
  // Replaces the copy by all of Source from its start, reusing the copy's
  // memory where it is large enough; Source and the copy end at 0.
  void Load(TStream& Source);
  TMemoryStream& Stream() { return stream_; }
  int64_t Length() { return stream_.Size(); }

 private:
  friend class TCacheList;
  TMemoryStream stream_;
  kvx::TCacheKey* key_ = nullptr;  // its key while it is in a TCacheList
};

// The value cache: keys as spelled in the data key list, compared exactly
// (case-sensitively), each with a TCache copy of its value; at most Limit()
// bytes of values in all, the least recently stored or fetched evicted first.
//
// Every key the cache knows, cached or named only by age entries, has one
// record (kvx::TCacheKey): its text, its TCache while cached, its position
// and its own FIFO of age entries. An open-addressing hash table finds the
// records; the cached ones stand in an array in no particular order, a
// record's position being its index there (removal moves the last one into
// the hole). So Store, IndexOf, CachedLength and Remove make one hash lookup,
// Fetch and eviction none, and none moves other entries: the cost per call
// does not grow with the number of values cached (Store's evictions aside).
// A position from IndexOf is valid until the next Store, Remove, EvictOldest
// or Clear. A few TCache objects of evicted or removed values are kept, with
// their memory, for the next stores; Clear frees them.
//
// Invariants:
//  1. Bytes() is the total length of the cached values and never exceeds
//     Limit() after Store.
//  2. Every cached key has at least one age-list entry; an age entry may be
//     stale (its key removed since) and is skipped when it comes up for
//     eviction. Hence eviction always finds a cached key.
//  3. A key's own FIFO holds exactly the age entries of its text, in age-list
//     order, so its first is the first age entry with that text.
//  4. The table holds exactly the keys that are cached or have an age entry;
//     a key is cached when it has a TCache, which points back to it.
// Index arguments outside 0..Count()-1 raise EKVXListError "The list index is
// out of bounds".
class TCacheList : public TObject {
 public:
  TCacheList();
  ~TCacheList() override;
  TCacheList(const TCacheList&) = delete;
  TCacheList& operator=(const TCacheList&) = delete;
  const char* ClassName() const override { return "TCacheList"; }

  // Caches a copy of Stream (a TMemoryStream in the component) under Key,
  // evicting the oldest values until it fits. A value longer than Limit() is
  // not cached; a key already cached is left as it is. Stream ends at 0.
  // Exhausted memory ends the store with the cache as it was.
  void Store(TStream& Stream, std::string_view Key);
  // Position of Key in the cache, or -1.
  int IndexOf(std::string_view Key) const;
  // Copies the value of entry I into Stream at Stream's position and makes
  // the key the most recent. Counts a hit.
  void Fetch(TStream& Stream, int I);
  // The cached value's length for Key, or -1 when Key is not cached.
  int64_t CachedLength(std::string_view Key) const;
  // Drops Key's value when it is cached; its age entry stays (stale).
  void Remove(std::string_view Key);
  void EvictOldest();
  // Empties cache and age list; statistics back to 0.
  void Clear();

  // Number of cached values.
  int Count() const { return int(cached_.size()); }
  // The key of entry I, valid as a position from IndexOf.
  std::string_view Strings(int I) const;
  // Hit rate in percent, rounded to nearest (halves to even); 0 with no
  // lookups. Lookups count stores and hits.
  int HitRate() const;
  void ResetStatistics() { hits_ = lookups_ = evictions_ = 0; }
  int Limit() const { return limit_; }
  // Clear, then Limit := N.
  void SetLimit(int N);

  int64_t Bytes() const { return bytes_; }
  int Lookups() const { return lookups_; }
  int Hits() const { return hits_; }
  int Evictions() const { return evictions_; }
  const TAgeList& Ages() const { return ages_; }

 private:
  kvx::TCacheKey* At(int I) const;  // checks I
  // Keys are short texts of one database, most sharing long prefixes.
  static uint64_t HashKey(std::string_view S);
  // The slot holding Text's record (Text cut by kvx::KeyText already), or
  // else the free slot where the probe ended; REQUIRES: a table.
  size_t Probe(std::string_view Text, uint64_t Hash) const;
  kvx::TCacheKey* FindKey(std::string_view Key) const;
  // Room in the table for one more key; true when the slots moved. May raise
  // std::bad_alloc.
  bool ReserveKey();
  // A new record in free slot Slot, not cached, without age entries. May
  // raise EKVXListError.
  kvx::TCacheKey* AddKey(size_t Slot, std::string_view Text, uint64_t Hash);
  // Forgets K and frees its record. REQUIRES: K not cached.
  void DropKey(kvx::TCacheKey* K);
  // Uncaches K's value (kept as a spare or freed); Bytes() shrinks. K's age
  // entries stay. REQUIRES: K cached.
  void DropValue(kvx::TCacheKey* K);
  // Appends E to the age list as K's newest entry / unlinks K's oldest.
  void PushAge(kvx::TCacheKey* K, kvx::TAgeEntry* E);
  kvx::TAgeEntry* PopAge(kvx::TCacheKey* K);
  // A TCache holding a copy of Source: a kept one when there is one.
  TCache* NewCache(TStream& Source);
  // Keeps C for a later NewCache, or frees it.
  void Recycle(TCache* C);

  // A key's hash beside its record, so a probe reads no record but the match.
  struct TSlot {
    uint64_t Hash = 0;
    kvx::TCacheKey* Key = nullptr;  // nullptr: free
  };
  std::vector<TSlot> slots_;  // empty or a power of two
  int keyCount_ = 0;
  std::vector<kvx::TCacheKey*> cached_;  // by position
  std::unique_ptr<kvx::TRecordArena> keyArena_;
  std::vector<TCache*> spares_;  // capacity reserved at creation, never grown
  TAgeList ages_;
  int lookups_ = 0;
  int64_t bytes_ = 0;
  int evictions_ = 0;
  int limit_ = 65536;
  int hits_ = 0;
};
