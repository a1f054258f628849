#include "kvx/KeyLists.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "rtl/Locale.h"

namespace kvx {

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

int TKVXList::BlockFill(int B) const {
  return B < blockCount_ - 1 ? BlockLength() : count_ - B * BlockLength();
}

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
    for (int b = 0; b < made; ++b) delete[] dir[b];
    delete[] dir;
    delete[] starts;
    Raise<EKVXListError>(msgNoMemoryCompress);
  }
  for (int i = 0; i < count_; ++i) dir[i >> k][i & (blen - 1)] = Get(i);
  for (int b = 0; b < newBlocks; ++b) starts[b] = 0;

  int count = count_;
  FreeAll();
  blocks_ = dir;
  starts_ = starts;
  blockCount_ = newBlocks;
  count_ = count;
  shift_ = k;
  mask_ = uint32_t(blen - 1);
}

void TKVXList::Insert(int I, void* P) {
  if (I < 0 || I > count_) Raise<EKVXListError>(msgOutOfBounds);
  if (count_ == Capacity()) SetCapacity(Capacity() + 1);
  const int blen = BlockLength();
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

// Records of one list: bump allocation from chunks, with freed records kept
// on free lists by size (records of one size recur: keys are short).
struct kvx::TRecordArena {
  static constexpr size_t kAlign = alignof(void*) < 8 ? 8 : alignof(void*);
  static constexpr size_t kMinChunk = 4096;
  static constexpr size_t kMaxChunk = 65536;

  std::vector<std::unique_ptr<uint8_t[]>> chunks;
  std::vector<void*> free;  // by size / kAlign: head of an intrusive list
  uint8_t* cur = nullptr;
  size_t left = 0;
  size_t reserved = 0;

  static size_t Round(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

  void* Alloc(size_t n) {
    n = Round(n);
    size_t unit = n / kAlign;
    if (unit < free.size() && free[unit]) {
      void* p = free[unit];
      free[unit] = *static_cast<void**>(p);
      return p;
    }
    if (left < n) {
      if (left >= kAlign) Release(cur, left);
      size_t size = std::max(n, std::clamp(reserved, kMinChunk, kMaxChunk));
      uint8_t* chunk = new (std::nothrow) uint8_t[size];
      if (!chunk) Raise<EKVXListError>(msgNoMemoryCompress);
      chunks.emplace_back(chunk);
      cur = chunk;
      left = size;
      reserved += size;
    }
    void* p = cur;
    cur += n;
    left -= n;
    return p;
  }
  void Release(void* p, size_t n) {
    size_t unit = Round(n) / kAlign;
    if (unit >= free.size()) free.resize(unit + 1, nullptr);
    *static_cast<void**>(p) = free[unit];
    free[unit] = p;
  }
  void Reset() {
    chunks.clear();
    free.clear();
    cur = nullptr;
    left = reserved = 0;
  }
};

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

void* TKVXKeyList::Payload(int I) const {
  CheckIndex(I);
  return list_.Get(I);
}

int TKVXKeyList::Compare(std::string_view A, std::string_view B) const {
  return CompareKeys(A, B, caseSensitive_);
}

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
    arena_->Release(rec, bytes);
    throw;
  }
  return index;
}

void TKVXKeyList::DeleteEntry(int I) {
  CheckIndex(I);
  TRecordView r{static_cast<uint8_t*>(list_.Get(I)), payloadBytes_};
  ReleasePayload(r.base);
  list_.Delete(I);
  arena_->Release(r.base, r.Bytes());
}

void TKVXKeyList::ClearEntries() {
  for (int i = list_.Count() - 1; i >= 0; --i) ReleasePayload(list_.Get(i));
  list_.Clear();
  arena_->Reset();
}

void TKVXKeyList::Reverse() {
  if (sorted_) return;
  for (int i = 0, j = list_.Count() - 1; i < j; ++i, --j) list_.Exchange(i, j);
  sorted_ = true;
}

void TKVXKeyList::SetCaseSensitive(bool B) {
  const bool was = caseSensitive_;
  caseSensitive_ = B;
  if (list_.Count() == 0 || B == was || B) return;
  // Case-blind now: of keys equal ignoring case keep only the first.
  for (int i = list_.Count() - 1; i >= 1; --i)
    if (CompareKeys(TextAt(i - 1), TextAt(i), false) == 0) DeleteEntry(i);
}

// ---------------------------------------------------------- TKVXStringList

TKVXStringList::~TKVXStringList() { ClearEntries(); }

int TKVXStringList::AddObject(std::string_view S, TObject* Obj) { return InsertKey(S, &Obj); }

TObject* TKVXStringList::Objects(int I) const {
  TObject* obj;
  std::memcpy(&obj, Payload(I), sizeof(obj));
  return obj;
}

void TKVXStringList::PutObject(int I, TObject* Obj) { std::memcpy(Payload(I), &Obj, sizeof(Obj)); }

TIndexList::~TIndexList() { ClearEntries(); }

// ---------------------------------------------------------------- TAgeList

namespace kvx {

// A key the cache knows: cached, or named only by (stale) age entries. The
// record, from the cache's key arena, is followed by the Length bytes of the
// key's text.
struct TCacheKey {
  uint64_t Hash;
  TCache* Cache;        // its value while cached, else nullptr
  TAgeEntry* FirstAge;  // its oldest age entry, nullptr when it has none
  TAgeEntry* LastAge;   // its newest age entry
  int Position;         // its list entry while cached
  uint8_t Length;

  const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
  char* Text() { return reinterpret_cast<char*>(this + 1); }
  std::string_view View() const { return {Text(), Length}; }
  static size_t RecordBytes(size_t TextLength) { return sizeof(TCacheKey) + TextLength; }
};

}  // namespace kvx

TAgeList::~TAgeList() = default;

std::vector<std::string_view> TAgeList::Keys() const {
  std::vector<std::string_view> keys;
  keys.reserve(size_t(count_));
  for (const TAgeEntry* e = head_; e; e = e->Next) keys.push_back(e->Key->View());
  return keys;
}

void TAgeList::EmptyAndClear() {
  head_ = tail_ = free_ = nullptr;
  chunks_.clear();
  count_ = 0;
}

TAgeEntry* TAgeList::NewEntry() {
  if (!free_) {
    constexpr size_t kChunk = 128;
    std::unique_ptr<TAgeEntry[]> chunk(new (std::nothrow) TAgeEntry[kChunk]);
    if (!chunk) Raise<EKVXListError>(msgNoMemoryCompress);
    for (size_t i = 0; i < kChunk; ++i) chunk[i].Next = i + 1 < kChunk ? &chunk[i + 1] : nullptr;
    TAgeEntry* first = chunk.get();
    chunks_.push_back(std::move(chunk));
    free_ = first;
  }
  TAgeEntry* e = free_;
  free_ = e->Next;
  *e = TAgeEntry{};
  return e;
}

void TAgeList::Append(TAgeEntry* E) {
  E->Prev = tail_;
  E->Next = nullptr;
  if (tail_)
    tail_->Next = E;
  else
    head_ = E;
  tail_ = E;
  ++count_;
}

void TAgeList::Unlink(TAgeEntry* E) {
  if (E->Prev)
    E->Prev->Next = E->Next;
  else
    head_ = E->Next;
  if (E->Next)
    E->Next->Prev = E->Prev;
  else
    tail_ = E->Prev;
  --count_;
}

void TAgeList::Free(TAgeEntry* E) {
  E->Next = free_;
  free_ = E;
}

// ------------------------------------------------------------------ TCache

void TCache::Load(TStream& Source) {
  const int64_t n = Source.Size();
  Source.SetPosition(0);
  stream_.SetSize(n);
  stream_.SetPosition(0);
  if (n > 0) Source.ReadBuffer(stream_.Memory(), n);
  Source.SetPosition(0);
}

// -------------------------------------------------------------- TCacheList

namespace {

// Kept TCache objects: the store after an eviction reuses the evicted one.
constexpr size_t kSpares = 2;
// A kept object holds at most this much memory that Bytes() does not count.
constexpr size_t kSpareBytes = 8192;
// The table holds at most half as many keys as slots.
constexpr size_t kMinSlots = 64;

}  // namespace

TCacheList::TCacheList() : keyArena_(new TRecordArena) { spares_.reserve(kSpares); }

TCacheList::~TCacheList() { Clear(); }

TCacheKey* TCacheList::At(int I) const {
  if (unsigned(I) >= unsigned(cached_.size())) Raise<EKVXListError>(msgOutOfBounds);
  return cached_[size_t(I)];
}

std::string_view TCacheList::Strings(int I) const { return At(I)->View(); }

TCache* TCacheList::NewCache(TStream& Source) {
  if (spares_.empty()) return new TCache(Source);
  TCache* cache = spares_.back();
  spares_.pop_back();
  try {
    cache->Load(Source);
  } catch (...) {
    Recycle(cache);
    throw;
  }
  return cache;
}

void TCacheList::Recycle(TCache* C) {
  C->key_ = nullptr;
  if (spares_.size() < spares_.capacity() && C->stream_.Bytes().capacity() <= kSpareBytes)
    spares_.push_back(C);  // within the reserved capacity: cannot fail
  else
    delete C;
}

// 8 bytes at a time, each mixed in by a multiply; the length seeds it. The
// last word is the key's last 8 bytes (overlapping the one before), and the
// closing avalanche spreads keys that differ only there (paths under one
// folder) over the low bits, which pick the slot.
uint64_t TCacheList::HashKey(std::string_view S) {
  const auto* p = reinterpret_cast<const uint8_t*>(S.data());
  const size_t n = S.size();
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  auto mix = [&h](uint64_t w) {
    h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
  };
  auto word = [](const uint8_t* q) {
    uint64_t w;
    std::memcpy(&w, q, 8);
    return w;
  };
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8) mix(word(p + i));
    mix(word(p + n - 8));
  } else {
    uint64_t tail = 0;
    for (size_t i = 0; i < n; ++i) tail |= uint64_t(p[i]) << (8 * i);
    mix(tail);
  }
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 32);
}

size_t TCacheList::Probe(std::string_view Text, uint64_t Hash) const {
  const size_t mask = slots_.size() - 1;
  size_t i = Hash & mask;
  for (; slots_[i].Key; i = (i + 1) & mask)
    if (slots_[i].Hash == Hash && slots_[i].Key->View() == Text) break;
  return i;
}

TCacheKey* TCacheList::FindKey(std::string_view Key) const {
  if (slots_.empty()) return nullptr;
  const std::string_view text = KeyText(Key);
  return slots_[Probe(text, HashKey(text))].Key;
}

bool TCacheList::ReserveKey() {
  if (2 * (size_t(keyCount_) + 1) <= slots_.size()) return false;
  std::vector<TSlot> slots(std::max(kMinSlots, 2 * slots_.size()));
  const size_t mask = slots.size() - 1;
  for (const TSlot& s : slots_) {
    if (!s.Key) continue;
    size_t i = s.Hash & mask;
    while (slots[i].Key) i = (i + 1) & mask;
    slots[i] = s;
  }
  slots_.swap(slots);
  return true;
}

TCacheKey* TCacheList::AddKey(size_t Slot, std::string_view Text, uint64_t Hash) {
  auto* k = static_cast<TCacheKey*>(keyArena_->Alloc(TCacheKey::RecordBytes(Text.size())));
  *k = TCacheKey{Hash, nullptr, nullptr, nullptr, -1, uint8_t(Text.size())};
  if (!Text.empty()) std::memcpy(k->Text(), Text.data(), Text.size());
  slots_[Slot] = {Hash, k};
  ++keyCount_;
  return k;
}

void TCacheList::DropKey(TCacheKey* K) {
  const size_t mask = slots_.size() - 1;
  size_t hole = K->Hash & mask;
  while (slots_[hole].Key != K) hole = (hole + 1) & mask;
  // Close the hole by shifting back each later key of the run that may not
  // stand before it (its home slot lies cyclically in (hole, j]).
  for (size_t j = (hole + 1) & mask; slots_[j].Key; j = (j + 1) & mask) {
    const size_t home = slots_[j].Hash & mask;
    if (((j - home) & mask) >= ((j - hole) & mask)) {
      slots_[hole] = slots_[j];
      hole = j;
    }
  }
  slots_[hole] = TSlot{};
  --keyCount_;
  keyArena_->Release(K, TCacheKey::RecordBytes(K->Length));
}

void TCacheList::DropValue(TCacheKey* K) {
  bytes_ -= K->Cache->Length();
  Recycle(K->Cache);
  K->Cache = nullptr;
  TCacheKey* last = cached_.back();
  cached_[size_t(K->Position)] = last;
  last->Position = K->Position;
  cached_.pop_back();
  K->Position = -1;
}

void TCacheList::PushAge(TCacheKey* K, TAgeEntry* E) {
  E->Key = K;
  E->NextOfKey = nullptr;
  if (K->LastAge)
    K->LastAge->NextOfKey = E;
  else
    K->FirstAge = E;
  K->LastAge = E;
  ages_.Append(E);
}

TAgeEntry* TCacheList::PopAge(TCacheKey* K) {
  TAgeEntry* e = K->FirstAge;
  K->FirstAge = e->NextOfKey;
  if (!K->FirstAge) K->LastAge = nullptr;
  ages_.Unlink(e);
  return e;
}

int TCacheList::IndexOf(std::string_view Key) const {
  const TCacheKey* k = FindKey(Key);
  return k && k->Cache ? k->Position : -1;
}

int64_t TCacheList::CachedLength(std::string_view Key) const {
  const TCacheKey* k = FindKey(Key);
  return k && k->Cache ? k->Cache->Length() : -1;
}

void TCacheList::Store(TStream& Stream, std::string_view Key) {
  const int64_t length = Stream.Size();
  Stream.SetPosition(0);
  if (length > limit_) return;
  while (int64_t(limit_) < length + bytes_) {
    const int before = Count();
    EvictOldest();
    if (Count() == before) return;  // nothing left to evict
  }
  const std::string_view text = KeyText(Key);
  const uint64_t hash = HashKey(text);
  size_t slot = slots_.empty() ? 0 : Probe(text, hash);
  TCacheKey* k = slots_.empty() ? nullptr : slots_[slot].Key;
  if (k && k->Cache) return;  // already cached: the store ends

  // Everything that can fail comes before the first change; exhausted memory
  // ends the store with the cache as it was.
  const bool known = k != nullptr;
  TAgeEntry* age = nullptr;
  TCache* cache = nullptr;
  auto undo = [&] {
    if (cache) Recycle(cache);
    if (age) ages_.Free(age);
  };
  try {
    if (!known && ReserveKey()) slot = Probe(text, hash);
    if (cached_.size() == cached_.capacity())
      cached_.reserve(std::max<size_t>(16, 2 * cached_.size()));
    age = ages_.NewEntry();
    cache = NewCache(Stream);
    if (!known) k = AddKey(slot, text, hash);
  } catch (const std::bad_alloc&) {
    undo();
    return;
  } catch (const EKVXListError&) {
    undo();
    return;
  } catch (...) {
    undo();  // the stream could not be read
    throw;
  }
  k->Cache = cache;
  k->Position = Count();
  cached_.push_back(k);  // reserved above: cannot fail
  cache->key_ = k;
  PushAge(k, age);
  bytes_ += length;
  ++lookups_;
}

void TCacheList::Fetch(TStream& Stream, int I) {
  TCacheKey* k = At(I);
  TMemoryStream& value = k->Cache->Stream();
  if (value.Size() > 0) Stream.WriteBuffer(value.Memory(), value.Size());
  value.SetPosition(0);
  // The key's first age entry moves to the end; a cached key always has one.
  PushAge(k, k->FirstAge ? PopAge(k) : ages_.NewEntry());
  ++hits_;
  ++lookups_;
}

void TCacheList::EvictOldest() {
  if (Count() == 0) return;
  while (TAgeEntry* e = ages_.First()) {
    TCacheKey* k = e->Key;  // e is also the first of k's own entries
    ages_.Free(PopAge(k));
    const bool cached = k->Cache != nullptr;
    if (cached) {
      DropValue(k);
      ++evictions_;
    }
    if (!k->FirstAge) DropKey(k);
    if (cached) return;
  }
}

void TCacheList::Remove(std::string_view Key) {
  TCacheKey* k = FindKey(Key);
  if (!k || !k->Cache) return;
  DropValue(k);
  if (!k->FirstAge) DropKey(k);
}

void TCacheList::Clear() {
  for (TCacheKey* k : cached_) delete k->Cache;
  std::vector<TCacheKey*>().swap(cached_);
  for (TCache* c : spares_) delete c;
  spares_.clear();
  ages_.EmptyAndClear();
  std::vector<TSlot>().swap(slots_);
  keyCount_ = 0;
  keyArena_->Reset();
  bytes_ = 0;
  lookups_ = hits_ = evictions_ = 0;
}

int TCacheList::HitRate() const {
  if (lookups_ == 0) return 0;
  int64_t num = int64_t(hits_) * 100;
  int64_t q = num / lookups_, r = num % lookups_;
  if (2 * r > lookups_ || (2 * r == lookups_ && (q & 1))) ++q;
  return int(q);
}

void TCacheList::SetLimit(int N) {
  Clear();
  limit_ = N;
}
