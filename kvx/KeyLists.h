// Key lists of the database: the block-structured pointer list TKVXList and
// the sorted key lists built on it (TKVXStringList, TIndexList). The value
// cache is kvx/ValueCache.h.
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
// TKVXStringList does not own the objects it points to. Nothing here is
// thread-safe; the database runs on one thread.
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
