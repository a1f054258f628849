/*
 * Keeps keyed records in collation order. TKVXList is a two-level array of pointers: blocks of
 * equal length, each a ring with its own start, so an insert or delete shifts entries within one
 * block and passes a single entry across each later block. TKVXKeyList puts key and payload
 * together in an arena record and keeps the record's address in that list. While sorted_ is set, a
 * binary search finds both keys and insert positions; otherwise keys are appended as they come
 * until Reverse flips the list and marks it sorted.
 */
#include "kvx/KeyLists.h"

#include <cstring>
#include <new>

#include "kvx/RecordArena.h"
#include "rtl/Locale.h"

namespace kvx {

// Cuts S at its first NUL, then at kMaxKeyLength, so the five bytes "ab", NUL, "cd" give "ab". The
// result is a view into S: it lives no longer than S and need not end in a NUL.
std::string_view KeyText(std::string_view S) {
  const void* nul = S.empty() ? nullptr : std::memchr(S.data(), 0, S.size());
  if (nul) S = S.substr(0, size_t(static_cast<const char*>(nul) - S.data()));
  return S.substr(0, kMaxKeyLength);
}

int CompareKeys(std::string_view A, std::string_view B, bool CaseSensitive) {
  return rtl::CollateCompare(A, B, !CaseSensitive);
}

}  // namespace kvx

using namespace kvx;

namespace {

template <class T>
T* NewArray(size_t N) {
  T* p = new (std::nothrow) T[N];
  if (!p) Raise<EKVXListError>(msgNoMemoryCompress);
  return p;
}

}  // namespace

// ---------------------------------------------------------------- TKVXList

TKVXList::TKVXList() { SetCapacity(0); }

TKVXList::~TKVXList() { FreeAll(); }

void TKVXList::FreeAll() {
  for (int b = 0; b < blockCount_; ++b) delete[] blocks_[b];
  delete[] blocks_;
  delete[] starts_;
  blocks_ = nullptr;
  starts_ = nullptr;
  blockCount_ = 0;
  count_ = 0;
}

// Blocks before the last are full, so an index splits by shift and mask alone. With blocks of 4
// and 10 entries the fills are 4, 4 and 2.
int TKVXList::BlockFill(int B) const {
  return B < blockCount_ - 1 ? BlockLength() : count_ - B * BlockLength();
}

// The capacity becomes the smallest 4^k above N with k at least 1, laid out as 2^k blocks of 2^k
// slots: N = 0 gives 4, N = 4 gives 16, N = 100 gives 256. Raises when that would not hold the
// present entries.
void TKVXList::SetCapacity(int N) {
  if (N < 0) N = 0;
  if (N > kMaxCapacityRequest) Raise<EKVXListError>(msgOutOfBounds);
  int k = 1;
  while ((int64_t(1) << (2 * k)) <= N) ++k;
  int64_t capacity = int64_t(1) << (2 * k);
  if (capacity > kMaxCapacityRequest || capacity < count_) Raise<EKVXListError>(msgOutOfBounds);
  if (blocks_ && k == shift_) return;

  // Re-block every entry, in order, into blocks of the new length; the old
  // structure stays intact until everything new is allocated.
  const int blen = 1 << k;
  const int dirSlots = 1 << k;
  const int newBlocks = (count_ + blen - 1) / blen;
  void*** dir = NewArray<void**>(size_t(dirSlots));
  uint32_t* starts = new (std::nothrow) uint32_t[size_t(dirSlots)];
  int made = 0;
  bool ok = starts != nullptr;
  for (; ok && made < newBlocks; ++made) {
    dir[made] = new (std::nothrow) void*[size_t(blen)];
    ok = dir[made] != nullptr;
  }
  if (!ok) {
    // A failed block allocation has still advanced made, so the range includes its null slot,
    // which delete[] ignores.
    for (int b = 0; b < made; ++b) delete[] dir[b];
    delete[] dir;
    delete[] starts;
    Raise<EKVXListError>(msgNoMemoryCompress);
  }
  for (int i = 0; i < count_; ++i) dir[i >> k][i & (blen - 1)] = Get(i);
  for (int b = 0; b < newBlocks; ++b) starts[b] = 0;

  // FreeAll zeroes count_, so it is kept here for the new structure.
  int count = count_;
  FreeAll();
  blocks_ = dir;
  starts_ = starts;
  blockCount_ = newBlocks;
  count_ = count;
  shift_ = k;
  mask_ = uint32_t(blen - 1);
}

// Accepts I == count_ as an append. For example, with blocks of 4 and 10 entries, inserting at 5
// moves entry 7 to the front of block 2, then shifts entry 4 back by one slot and puts P in slot 1
// of block 1.
void TKVXList::Insert(int I, void* P) {
  if (I < 0 || I > count_) Raise<EKVXListError>(msgOutOfBounds);
  if (count_ == Capacity()) SetCapacity(Capacity() + 1);
  const int blen = BlockLength();
  // Every block is full or there is none yet. The added block guarantees a free slot in the last
  // one, and blockCount_ grows only after the allocation succeeded.
  if (count_ == blockCount_ * blen) {
    blocks_[blockCount_] = NewArray<void*>(size_t(blen));
    starts_[blockCount_] = 0;
    ++blockCount_;
  }
  auto slot = [&](int b, int x) -> void*& {
    return blocks_[b][(starts_[b] + uint32_t(x)) & mask_];
  };

  const int ib = I >> shift_;
  const int j = I & int(mask_);
  const int last = blockCount_ - 1;
  // Room in I's block: a full block hands its last entry on to the next
  // block, each later block rotating by one slot; f entries then remain.
  const int f = ib < last ? blen - 1 : count_ - ib * blen;
  // Runs from the last block backwards: each block must hand on its last entry before its own ring
  // start moves back over that slot.
  for (int b = last; b > ib; --b) {
    void* carried = slot(b - 1, blen - 1);
    starts_[b] = (starts_[b] - 1) & mask_;
    slot(b, 0) = carried;
  }
  // Open slot j by moving the shorter side: the entries before j down (the
  // ring start moves back), or those from j on up.
  if (j <= f - j) {
    starts_[ib] = (starts_[ib] - 1) & mask_;
    for (int x = 0; x < j; ++x) slot(ib, x) = slot(ib, x + 1);
  } else {
    for (int x = f; x > j; --x) slot(ib, x) = slot(ib, x - 1);
  }
  slot(ib, j) = P;
  ++count_;
}

// Removes the pointer only; what it points to stays the caller's. The gap is closed from the
// shorter side of the block, then each later block gives its first entry to the block before it,
// which keeps all but the last full.
void TKVXList::Delete(int I) {
  if (I < 0 || I >= count_) Raise<EKVXListError>(msgOutOfBounds);
  auto slot = [&](int b, int x) -> void*& {
    return blocks_[b][(starts_[b] + uint32_t(x)) & mask_];
  };
  const int blen = BlockLength();
  const int ib = I >> shift_;
  const int j = I & int(mask_);
  const int f = BlockFill(ib);
  if (j < f - 1 - j) {
    for (int x = j; x > 0; --x) slot(ib, x) = slot(ib, x - 1);
    starts_[ib] = (starts_[ib] + 1) & mask_;
  } else {
    for (int x = j; x < f - 1; ++x) slot(ib, x) = slot(ib, x + 1);
  }
  for (int b = ib + 1; b < blockCount_; ++b) {
    slot(b - 1, blen - 1) = slot(b, 0);
    starts_[b] = (starts_[b] + 1) & mask_;
  }
  --count_;
  // The last block has just become empty. Dropping it keeps BlockFill right; the capacity stays as
  // it is.
  if (count_ <= (blockCount_ - 1) * blen) {
    --blockCount_;
    delete[] blocks_[blockCount_];
    blocks_[blockCount_] = nullptr;
  }
}

void TKVXList::Exchange(int I, int J) {
  void* p = Get(I);
  Put(I, Get(J));
  Put(J, p);
}

void TKVXList::Clear() {
  for (int b = 0; b < blockCount_; ++b) delete[] blocks_[b];
  blockCount_ = 0;
  count_ = 0;
  SetCapacity(0);
}

// ------------------------------------------------------------- TKVXKeyList

// Record layout (PayloadBytes = P; records start at the arena's alignment):
//   [0, P)        payload (an object pointer, a TIndex)
//   P             key text length t (0..255)
//   P+1           t bytes of key text and a NUL
namespace {

struct TRecordView {
  uint8_t* base;
  size_t payload;
  size_t TextLen() const { return base[payload]; }
  const char* Text() const { return reinterpret_cast<const char*>(base + payload + 1); }
  std::string_view TextView() const { return {Text(), TextLen()}; }
  // Must equal the size passed to Alloc, since Release is given it. A payload of 8 bytes and the
  // key "abc" take 8 + 1 + 3 + 1 = 13.
  size_t Bytes() const { return RecordBytes(payload, TextLen()); }
  static size_t RecordBytes(size_t Payload, size_t TextLen) { return Payload + 1 + TextLen + 1; }
};

}  // namespace

TKVXKeyList::TKVXKeyList(size_t PayloadBytes)
    : payloadBytes_(PayloadBytes), arena_(new TRecordArena) {}

TKVXKeyList::~TKVXKeyList() {
  // Derived lists release their payloads in their own destructors.
  list_.Clear();
}

void TKVXKeyList::RaiseOutOfBounds() { Raise<EKVXListError>(msgOutOfBounds); }

std::string_view TKVXKeyList::TextAt(int I) const {
  return TRecordView{static_cast<uint8_t*>(list_.Get(I)), payloadBytes_}.TextView();
}

// Points at the start of the record itself. Inserts and deletes of other entries move only record
// addresses, so the payload stays in place.
void* TKVXKeyList::Payload(int I) const {
  CheckIndex(I);
  return list_.Get(I);
}

int TKVXKeyList::Compare(std::string_view A, std::string_view B) const {
  return CompareKeys(A, B, caseSensitive_);
}

// Needs ascending order. Index receives the match, or else the position where Key belongs: among
// "a", "c", "e", a search for "d" returns false with Index 2.
bool TKVXKeyList::FindText(std::string_view Key, int& Index) const {
  int lo = 0, hi = list_.Count() - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) >> 1;
    int c = Compare(TextAt(mid), Key);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // With hi already at mid - 1 this ends the loop and leaves the match in Index.
        lo = mid;
      }
    }
  }
  Index = lo;
  return found;
}

int TKVXKeyList::CompareAt(int I, int J) const {
  CheckIndex(I);
  CheckIndex(J);
  return Compare(TextAt(I), TextAt(J));
}

// Returns the first index whose key is not strictly greater than the one before it, so equal
// neighbours count as unordered too; -1 means strictly ascending.
int TKVXKeyList::FirstUnordered() const {
  for (int i = 1; i < list_.Count(); ++i)
    if (Compare(TextAt(i - 1), TextAt(i)) >= 0) return i;
  return -1;
}

bool TKVXKeyList::Find(std::string_view S, int& Index) const { return FindText(KeyText(S), Index); }

int TKVXKeyList::InsertKey(std::string_view S, const void* Data) {
  int index = TryInsertKey(S, Data);
  if (index < 0) Raise<EKVXListError>(msgDuplicateKey);
  return index;
}

// Returns the new index, or -1 for a duplicate, before anything is allocated. An unsorted list
// appends without looking for duplicates. A null Data leaves the payload bytes unset.
int TKVXKeyList::TryInsertKey(std::string_view S, const void* Data) {
  std::string_view text = KeyText(S);
  int index = list_.Count();
  if (sorted_ && FindText(text, index)) return -1;
  size_t bytes = TRecordView::RecordBytes(payloadBytes_, text.size());
  uint8_t* rec = static_cast<uint8_t*>(arena_->Alloc(bytes));
  if (Data) std::memcpy(rec, Data, payloadBytes_);
  rec[payloadBytes_] = uint8_t(text.size());
  char* copy = reinterpret_cast<char*>(rec + payloadBytes_ + 1);
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;
  try {
    list_.Insert(index, rec);
  } catch (...) {
    // The list did not take the record, so its space goes back to the arena.
    arena_->Release(rec, bytes);
    throw;
  }
  return index;
}

void TKVXKeyList::DeleteEntry(int I) {
  CheckIndex(I);
  TRecordView r{static_cast<uint8_t*>(list_.Get(I)), payloadBytes_};
  // The payload is released while the record is still intact, and r.Bytes() reads the key length
  // from the record before the arena takes it back.
  ReleasePayload(r.base);
  list_.Delete(I);
  arena_->Release(r.base, r.Bytes());
}

// Releases the payloads one by one, but gives the records back together through the arena's Reset,
// so it must come last.
void TKVXKeyList::ClearEntries() {
  for (int i = list_.Count() - 1; i >= 0; --i) ReleasePayload(list_.Get(i));
  list_.Clear();
  arena_->Reset();
}

// Turns a list loaded in descending order, as the index section is written, into the ascending
// order FindText needs. The order is taken on trust; FirstUnordered can test it.
void TKVXKeyList::Reverse() {
  if (sorted_) return;
  for (int i = 0, j = list_.Count() - 1; i < j; ++i, --j) list_.Exchange(i, j);
  sorted_ = true;
}

void TKVXKeyList::SetCaseSensitive(bool B) {
  const bool was = caseSensitive_;
  caseSensitive_ = B;
  // Only a change from case-sensitive to case-blind can make stored keys equal. The loop below
  // runs downwards so that a deletion does not shift entries still to be compared.
  if (list_.Count() == 0 || B == was || B) return;
  // Case-blind now: of keys equal ignoring case keep only the first.
  for (int i = list_.Count() - 1; i >= 1; --i)
    if (CompareKeys(TextAt(i - 1), TextAt(i), false) == 0) DeleteEntry(i);
}

// ---------------------------------------------------------- TKVXStringList

TKVXStringList::~TKVXStringList() { ClearEntries(); }

// The payload is the pointer itself, hence &Obj: the record holds the object's address, not a copy
// of the object.
int TKVXStringList::AddObject(std::string_view S, TObject* Obj) { return InsertKey(S, &Obj); }

TObject* TKVXStringList::Objects(int I) const {
  TObject* obj;
  std::memcpy(&obj, Payload(I), sizeof(obj));
  return obj;
}

// Overwrites the stored pointer without calling ReleasePayload for the old one.
void TKVXStringList::PutObject(int I, TObject* Obj) { std::memcpy(Payload(I), &Obj, sizeof(Obj)); }

TIndexList::~TIndexList() { ClearEntries(); }
