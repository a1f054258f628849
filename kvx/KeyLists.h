// Key lists of the database: the block-structured pointer list TKVXList, the
// sorted key lists built on it (TKVXStringList, TIndexList) and the value
// cache (TCacheList with its TCache entries and the TAgeList of its keys).
//
// Keys (TKey) are single-byte text of at most 255 characters with no NUL;
// every list stores KeyText(S) of what it is given, so a longer key is cut
// to its first 255 characters and a key with a NUL ends at the NUL. Finding
// a key cuts it the same way, so a 300-character key finds its stored form.
//
// Key order: the user locale's collation (rtl::CollateCompare), ignoring
// letter case unless the list is CaseSensitive. The lists keep only each
// key's text and compare texts as they go: a binary search makes about
// log2(Count()) comparisons, and loading a database turns no key into
// anything (rtl::CollateCompare decides plain ASCII text from a weight table
// on POSIX). Case differences rank below every other difference, so a list
// sorted ignoring case is also sorted with case and keys equal ignoring case
// stand next to each other.
//
// Ownership: a key list owns its entries' records (text, payload);
// TKVXStringList does not own the objects it points to, TCacheList owns its
// TCache objects. Nothing here is thread-safe; the database runs on one
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kvx/KVXErrors.h"
#include "rtl/Classes.h"
#include "rtl/Streams.h"

// A key as the database stores it: at most kMaxKeyLength characters, no NUL.
using TKey = std::string;

namespace kvx {

constexpr int kMaxKeyLength = 255;

// Records of variable size for one owner: bump allocation from chunks, freed
// records kept for reuse by size (KeyLists.cpp).
struct TRecordArena;

// S cut at its first NUL and to kMaxKeyLength characters.
std::string_view KeyText(std::string_view S);
inline TKey MakeKey(std::string_view S) { return TKey(KeyText(S)); }

// The database's key comparison: <0, 0, >0 as A sorts before, equal to or
// after B, by the user's collation, case-blind unless CaseSensitive.
int CompareKeys(std::string_view A, std::string_view B, bool CaseSensitive);

}  // namespace kvx

// An ordered list of untyped pointers kept in equal blocks so that no single
// allocation is large and inserting or deleting anywhere moves few entries.
//
// Invariants (k = Shift(), k >= 1):
//  1. Capacity() == 4^k, BlockLength() == 2^k; the directory has 2^k slots.
//  2. Entry i lives in block i >> k at slot i & (2^k - 1); every allocated
//     block before the last is full, the last holds the rest, and a block
//     exists only while it holds an entry.
//  3. Each block is a ring (its first entry may stand at any slot), so an
//     insertion or deletion shifts the entries of its own block and then
//     moves one entry per later block: about 2 * sqrt(Capacity()) moves.
//  4. Capacity grows 4 -> 16 -> 64 -> ... when an insertion finds the list
//     full; the largest capacity is 4^13 = 67108864 (blocks of 8192).
// Failures raise EKVXListError: "The list index is out of bounds" for a
// capacity below Count() or above kMaxCapacityRequest, "Insufficient memory
// to compress or expand" for exhausted memory (the list is then unchanged).
class TKVXList : public TObject {
 public:
  static constexpr int kMaxCapacityRequest = 268402689;  // 16383 squared

  TKVXList();
  ~TKVXList() override;
  TKVXList(const TKVXList&) = delete;
  TKVXList& operator=(const TKVXList&) = delete;
  const char* ClassName() const override { return "TKVXList"; }

  int Count() const { return count_; }
  int Capacity() const { return 1 << (2 * shift_); }
  int Shift() const { return shift_; }
  int BlockLength() const { return 1 << shift_; }
  int BlockCount() const { return blockCount_; }

  // Capacity := the smallest 4^k (k >= 1) above N; entries keep their order.
  void SetCapacity(int N);
  // REQUIRES: 0 <= I <= Count().
  void Insert(int I, void* P);
  void Add(void* P) { Insert(count_, P); }
  // REQUIRES: 0 <= I < Count().
  void Delete(int I);
  // Direct slot access. REQUIRES: 0 <= I, J < Count().
  void* Get(int I) const { return blocks_[I >> shift_][(starts_[I >> shift_] + I) & mask_]; }
  void Put(int I, void* P) { blocks_[I >> shift_][(starts_[I >> shift_] + I) & mask_] = P; }
  void Exchange(int I, int J);
  // Frees all blocks; Count() 0, Capacity() 4.
  void Clear();

 private:
  int BlockFill(int B) const;  // entries held by block B
  void FreeAll();

  void*** blocks_ = nullptr;    // directory: 2^k block pointers
  uint32_t* starts_ = nullptr;  // per block: slot of its first entry
  int count_ = 0;
  int blockCount_ = 0;
  int shift_ = 1;
  uint32_t mask_ = 1;
};

// The common part of every key list: keys and a fixed payload per entry,
// kept in a TKVXList of records from a private arena.
//
// Find is a binary search that stops at the first equal key it meets; it is
// only meaningful on a sorted list. Strings(I) views the stored key text; the
// view, like the payload pointer, stays valid until that entry is deleted or
// the list is cleared.
// Index arguments outside 0..Count()-1 raise EKVXListError "The list index is
// out of bounds".
class TKVXKeyList : public TPersistent {
 public:
  ~TKVXKeyList() override;
  TKVXKeyList(const TKVXKeyList&) = delete;
  TKVXKeyList& operator=(const TKVXKeyList&) = delete;
  const char* ClassName() const override { return "TKVXKeyList"; }

  int Count() const { return list_.Count(); }
  int Capacity() const { return list_.Capacity(); }
  const TKVXList& List() const { return list_; }
  // Inline: the loader and every walk call it once or twice per entry. A
  // record holds the key's length byte at PayloadBytes, then its text.
  std::string_view Strings(int I) const {
    CheckIndex(I);
    const auto* rec = static_cast<const char*>(list_.Get(I)) + payloadBytes_;
    return {rec + 1, size_t(uint8_t(rec[0]))};
  }

  // True when S (cut by kvx::KeyText) is in the list; Index := its position,
  // else the position where it belongs.
  bool Find(std::string_view S, int& Index) const;
  // The list's order of entries I and J (<0, 0, >0): what CompareKeys gives
  // for their texts.
  int CompareAt(int I, int J) const;
  // The first position I >= 1 whose key does not sort strictly after the
  // key at I - 1 in the list's order, or -1 when the whole list is strictly
  // ascending (a list of 0 or 1 entries is). One comparison per entry, no
  // index checks: the cheap test of a freshly loaded list.
  int FirstUnordered() const;
  // Makes room for N entries (Capacity() becomes the smallest 4^k above N).
  void SetCapacity(int N) { list_.SetCapacity(N); }
  // Not Sorted: reverses the entries' order, then Sorted := true. Sorted:
  // nothing.
  void Reverse();

  bool Sorted() const { return sorted_; }
  // Stores the flag; never re-sorts.
  void SetSorted(bool B) { sorted_ = B; }
  bool CaseSensitive() const { return caseSensitive_; }
  // Stores B. On a non-empty list that changes to case-blind, of keys equal
  // ignoring case only the first (lowest position) stays; the removed
  // entries' payloads are released as by Delete. Never re-sorts; the other
  // entries keep their records.
  void SetCaseSensitive(bool B);

 protected:
  // Each entry's record holds its text and PayloadBytes bytes of payload.
  explicit TKVXKeyList(size_t PayloadBytes);

  // Inserts S with a copy of PayloadBytes bytes from Payload: at the position
  // Find gives when Sorted (an equal key raises EKVXListError "Duplicate keys
  // are not allowed"), else at the end. Returns the position.
  int InsertKey(std::string_view S, const void* Payload);
  // As InsertKey, but a sorted list that holds an equal key is left as it
  // is and -1 returned.
  int TryInsertKey(std::string_view S, const void* Payload);
  void* Payload(int I) const;
  // Removes entry I (after ReleasePayload) / every entry.
  void DeleteEntry(int I);
  void ClearEntries();
  // Called before an entry's record is freed; owners of objects free them.
  virtual void ReleasePayload(void* Payload) {}

 private:
  void CheckIndex(int I) const {
    if (unsigned(I) >= unsigned(list_.Count())) RaiseOutOfBounds();
  }
  [[noreturn]] static void RaiseOutOfBounds();
  std::string_view TextAt(int I) const;  // REQUIRES: 0 <= I < Count()
  int Compare(std::string_view A, std::string_view B) const;
  bool FindText(std::string_view Key, int& Index) const;

  size_t payloadBytes_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  TKVXList list_;
  std::unique_ptr<kvx::TRecordArena> arena_;
};

// A key list whose entries point to objects it does not own.
class TKVXStringList : public TKVXKeyList {
 public:
  TKVXStringList() : TKVXKeyList(sizeof(TObject*)) {}
  ~TKVXStringList() override;
  const char* ClassName() const override { return "TKVXStringList"; }

  int Add(std::string_view S) { return AddObject(S, nullptr); }
  // See InsertKey: sorted insert (duplicate: EKVXListError) or append.
  int AddObject(std::string_view S, TObject* Obj);
  TObject* Objects(int I) const;
  void PutObject(int I, TObject* Obj);
  // Removes entry I; the object is not freed.
  void Delete(int I) { DeleteEntry(I); }
  void Clear() { ClearEntries(); }
};

// Where a value lives in the data working file, and what kind it is.
enum : uint32_t {
  ifAdmin = 1u << 0,       // an admin item, invisible to navigation
  ifCompressed = 1u << 1,  // stored in the block form of kvx/Lzrw1kh.h
};

// A new TIndex is all zero.
struct TIndex {
  int32_t Offset = 0;  // first byte of the value in the data section
  int32_t Size = 0;    // bytes the value occupies there (stored form)
  uint32_t Flags = 0;  // ifAdmin, ifCompressed
};

// The data and admin key lists: each key with its TIndex, held inside the
// entry's record (no allocation per TIndex). Created sorted and case-blind.
class TIndexList : public TKVXKeyList {
 public:
  TIndexList() : TKVXKeyList(sizeof(TIndex)) { SetSorted(true); }
  ~TIndexList() override;
  const char* ClassName() const override { return "TIndexList"; }

  // Sorted: inserts at its place (an equal key raises EKVXListError
  // "Duplicate keys are not allowed"); not Sorted: appends. Returns the
  // position.
  int AddIndex(std::string_view Key, const TIndex& Index) { return InsertKey(Key, &Index); }
  // As AddIndex, but an equal key already in a sorted list is no error: the
  // list stays as it is and the result is -1 (one search instead of two).
  int AddIndexIfNew(std::string_view Key, const TIndex& Index) { return TryInsertKey(Key, &Index); }
  // The entry's TIndex, to read or update in place; valid as Strings(I).
  TIndex& Index(int I) const { return *static_cast<TIndex*>(Payload(I)); }
  void Delete(int I) { DeleteEntry(I); }
  // Frees every entry, from the last to the first.
  void EmptyAndClear() { ClearEntries(); }
};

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
