#include "kvx/ValueCache.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "kvx/RecordArena.h"

using namespace kvx;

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
