#include "kvx/IndexScan.h"

#include <algorithm>
#include <cstring>

#include "rtl/Coding.h"
#include "rtl/Locale.h"

namespace kvx {
namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;

uint64_t Word(const uint8_t* P) { return rtl::GetU64(P); }

int LowestByte(uint64_t Mask) {  // REQUIRES: Mask has a high bit set
  return __builtin_ctzll(Mask) >> 3;
}

// The length of the text at P up to its NUL or up to End, and whether all
// of it is printable ASCII. Per 8 bytes: the lowest zero byte is found
// exactly, and bytes below 0x20 or above 0x7E are flagged exactly below the
// lowest flagged one, which is all that counts.
size_t TextAt(const uint8_t* P, const uint8_t* End, bool& Printable) {
  Printable = true;
  size_t n = 0;
  for (; P + n + 8 <= End; n += 8) {
    const uint64_t w = Word(P + n);
    const uint64_t zero = (w - kOnes) & ~w & kHigh;
    const uint64_t bad = (((w - 0x20 * kOnes) & ~w) | ((w + kOnes) | w)) & kHigh;
    if (zero) {
      const int z = LowestByte(zero);
      if (z > 0 && (bad & (~0ull >> (64 - 8 * z)))) Printable = false;
      return n + size_t(z);
    }
    if (bad) Printable = false;
  }
  for (; P + n < End && P[n]; ++n)
    if (P[n] < 0x20 || P[n] > 0x7E) Printable = false;
  return n;
}

// The high bit of each byte of W below 0x20 or above 0x7E (a NUL
// included), exactly for every byte: no carry crosses a byte.
uint64_t NonPrintable(uint64_t W) {
  constexpr uint64_t kLow7 = 0x7F * kOnes;
  const uint64_t low = W & kLow7;
  return (W | ~(low + 0x60 * kOnes) | (low + kOnes)) & kHigh;
}

// Whether the N bytes at P are printable ASCII and the byte at P + N is a
// NUL: whether a key at P is N bytes long and printable. Used to check the
// guess that a key is as long as the one before it, which, unlike finding
// its NUL, lets the walk go on before the key's bytes have been read.
// REQUIRES: P + N lies inside the section.
bool PrintableKeyOf(const uint8_t* P, size_t N) {
  if (P[N] != 0) return false;
  if (N < 8) {
    for (size_t i = 0; i < N; ++i)
      if (P[i] < 0x20 || P[i] > 0x7E) return false;
    return true;
  }
  uint64_t bad = NonPrintable(Word(P + N - 8));
  for (size_t i = 0; i + 8 <= N; i += 8) bad |= NonPrintable(Word(P + i));
  return bad == 0;
}

// Whether A and B (of the same length N) differ at most in the case of
// ASCII letters. Eight bytes at a time: bytes that differ in more than the
// case bit end it at once, which is how most keys of one length part.
bool SameIgnoringAsciiCase(const uint8_t* A, const uint8_t* B, size_t N) {
  size_t i = 0;
  for (; i + 8 <= N; i += 8) {
    const uint64_t x = Word(A + i) ^ Word(B + i);
    if (x == 0) continue;
    if (x & ~(0x20 * kOnes)) return false;
    break;
  }
  for (; i < N; ++i) {
    const uint8_t a = A[i], b = B[i];
    if (a == b) continue;
    if ((a ^ b) != 0x20) return false;
    const uint8_t lower = a | 0x20;
    if (lower < 'a' || lower > 'z') return false;
  }
  return true;
}

}  // namespace

TIndexScan::TIndexScan(std::unique_ptr<TFileView> Section, int64_t DataLength,
                       const std::string& FileName, const TLookupCache* Cache)
    : section_(std::move(Section)),
      bytes_(section_->Data()),
      dataLength_(DataLength),
      fileName_(FileName) {
  // The loader reads through a buffer of at most this many bytes; an entry
  // longer than it can never be read whole.
  capacity_ = std::min<int64_t>(std::max<int64_t>(section_->Size() + 1, 1024), 524288) - 1;
  if (Cache && Fits(*Cache))
    cache_ = std::make_unique<TLookupCache>(*Cache);
  else
    Walk();
}

void TIndexScan::NotValid() const { Raise<EKVXIndexError>(msgNotValidKVX, fileName_); }

void TIndexScan::Walk() {
  if (walked_) return;
  const uint8_t* p = bytes_;
  const int64_t Length = section_->Size();
  if (Length < 4) NotValid();
  const int32_t n = int32_t(rtl::GetU32(p));
  // As the load: N must fit the section and a key list (4^13 entries).
  if (n < 0 || int64_t(n) * kEntryMinSize > Length - 4 || n >= (1 << 26)) NotValid();
  data_.clear();
  admin_.clear();
  data_.reserve(size_t(n));
  admin_.reserve(size_t(n) / 2);
  int64_t at = 4, guess = -1;
  for (int32_t i = 0; i < n; ++i) {
    bool printable = true;
    int64_t length = guess;
    if (guess < 0 || at + guess + 13 > Length || !PrintableKeyOf(p + at, size_t(guess))) {
      length = int64_t(TextAt(p + at, p + Length, printable));
      guess = length;
    }
    uint32_t flags;
    if (!FieldsAt(at, length, flags)) NotValid();
    const uint8_t cut = uint8_t(length > kMaxKeyLength ? kMaxKeyLength : length);
    (flags & ifAdmin ? admin_ : data_).push_back({uint32_t(at), cut, printable});
    at += length + 13;
  }
  end_ = uint32_t(at);
  walked_ = true;
  cache_.reset();
}

bool TIndexScan::Fits(const TLookupCache& C) const {
  const int64_t length = section_->Size();
  if (length < 4 || C.Step < 1 || C.Step > 4096) return false;
  const int64_t n = int32_t(rtl::GetU32(bytes_));
  if (n < 0 || n * kEntryMinSize > length - 4 || n >= (1 << 26)) return false;
  if (C.Entries != n || int64_t(C.Admin.Count) + C.Data.Count != n) return false;
  for (const TLookupCache::TGroup* g : {&C.Admin, &C.Data}) {
    if (g->Samples.size() != (uint64_t(g->Count) + C.Step - 1) / C.Step) return false;
    if (g->Count == 0) {
      if (g->End != 0) return false;
      continue;
    }
    uint32_t before = 3;
    for (uint32_t at : g->Samples) {
      if (at <= before || int64_t(at) + kEntryMinSize > length) return false;
      before = at;
    }
    if (g->End <= before || g->End > length) return false;
  }
  // The groups stand one after the other from the section's first entry.
  const TLookupCache::TGroup &a = C.Admin, &d = C.Data;
  if (a.Count == 0 || d.Count == 0)
    return (a.Count ? a : d).Samples.empty() || (a.Count ? a : d).Samples[0] == 4;
  return (a.Samples[0] == 4 && d.Samples[0] == a.End) ||
         (d.Samples[0] == 4 && a.Samples[0] == d.End);
}

bool TIndexScan::FieldsAt(int64_t At, int64_t KeyLength, uint32_t& Flags) const {
  if (At + KeyLength + 13 > section_->Size() || KeyLength + 13 > capacity_) return false;
  const uint8_t* fields = bytes_ + At + KeyLength + 1;
  const int32_t offset = int32_t(rtl::GetU32(fields));
  const int32_t size = int32_t(rtl::GetU32(fields + 4));
  Flags = rtl::GetU32(fields + 8);
  return offset >= 0 && size >= 0 && int64_t(offset) + size <= dataLength_;
}

bool TIndexScan::EntryAt(uint32_t At, bool Admin, TEntry& E, uint32_t& Next) const {
  const int64_t length = section_->Size();
  if (At < 4 || int64_t(At) + kEntryMinSize > length) return false;
  bool printable;
  const int64_t n = int64_t(TextAt(bytes_ + At, bytes_ + length, printable));
  uint32_t flags;
  if (!FieldsAt(At, n, flags) || ((flags & ifAdmin) != 0) != Admin) return false;
  E = {At, uint8_t(n > kMaxKeyLength ? kMaxKeyLength : n), printable};
  Next = uint32_t(At + n + 13);
  return true;
}

bool TIndexScan::Trusted(const TLookupCache::TGroup& G, bool Admin, size_t J) const {
  const TLookupCache::TGroup* from = &G;
  bool fromAdmin = Admin;
  size_t block = J - 1;
  if (J == 0) {
    if (G.Samples[0] == 4) return true;
    // The other group's last block ends where this group starts.
    fromAdmin = !Admin;
    from = &cache_->Group(fromAdmin);
    block = from->Samples.size() - 1;
  }
  const uint32_t step = cache_->Step;
  const size_t count = std::min<size_t>(step, from->Count - block * step);
  uint32_t at = from->Samples[block];
  TEntry e;
  for (size_t i = 0; i < count; ++i)
    if (!EntryAt(at, fromAdmin, e, at)) return false;
  return at == G.Samples[J];
}

TIndex TIndexScan::Index(const TEntry& E) const {
  const uint8_t* fields = bytes_ + E.At;
  while (*fields) ++fields;  // past the key, which may be longer than its cut
  ++fields;
  TIndex x;
  x.Offset = int32_t(rtl::GetU32(fields));
  x.Size = int32_t(rtl::GetU32(fields + 4));
  x.Flags = rtl::GetU32(fields + 8);
  return x;
}

namespace {

// What a lookup wants: the key cut as the lists cut it, and whether keys of
// printable ASCII can be told apart from it without the collator.
struct TWant {
  std::string_view Key;
  bool Fold;
  explicit TWant(std::string_view K) : Key(KeyText(K)) {
    bool printable = true;
    for (char c : Key) printable = printable && c >= 0x20 && c <= 0x7E;
    Fold = printable && rtl::CollateFoldsAsciiCase();
  }
  TWant(std::string_view CutKey, bool F) : Key(CutKey), Fold(F) {}
};

// Whether the entry's key (Key, Printable) equals W under the collation.
bool Matches(std::string_view Key, bool Printable, const TWant& W, bool CaseSensitive) {
  const bool sameLength = Key.size() == W.Key.size();
  if (W.Fold && Printable) {
    if (!sameLength ||
        !SameIgnoringAsciiCase(reinterpret_cast<const uint8_t*>(Key.data()),
                               reinterpret_cast<const uint8_t*>(W.Key.data()), W.Key.size()))
      return false;
    if (std::memcmp(Key.data(), W.Key.data(), W.Key.size()) == 0) return true;
  } else if (sameLength && std::memcmp(Key.data(), W.Key.data(), W.Key.size()) == 0) {
    return true;
  }
  return CompareKeys(Key, W.Key, CaseSensitive) == 0;
}

}  // namespace

const TIndexScan::TEntry* TIndexScan::Find(std::string_view Key, bool Admin, bool CaseSensitive) {
  const TWant want(Key);
  if (cache_) {
    const TEntry* found;
    if (FindSampled(want.Key, want.Fold, Admin, CaseSensitive, found)) return found;
  }
  for (const TEntry& e : Group(Admin))
    if (Matches(this->Key(e), e.Printable, want, CaseSensitive)) return &e;
  return nullptr;
}

// The samples descend: the wanted key lies in the block of the last sample
// whose key sorts at or after it, if anywhere.
bool TIndexScan::FindSampled(std::string_view Want, bool Fold, bool Admin, bool CaseSensitive,
                             const TEntry*& Found) {
  const TWant want(Want, Fold);
  const TLookupCache::TGroup& g = cache_->Group(Admin);
  Found = nullptr;
  TEntry e;
  uint32_t next;
  int64_t lo = 0, hi = int64_t(g.Samples.size()) - 1, j = -1;
  while (lo <= hi) {
    const int64_t mid = (lo + hi) / 2;
    if (!Trusted(g, Admin, size_t(mid)) || !EntryAt(g.Samples[size_t(mid)], Admin, e, next))
      return false;
    const int c = CompareKeys(this->Key(e), want.Key, CaseSensitive);
    if (c == 0) {
      hit_ = e;
      Found = &hit_;
      return true;
    }
    if (c > 0) {
      j = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  if (j < 0) return true;
  const uint32_t step = cache_->Step;
  const size_t count = std::min<size_t>(step, g.Count - size_t(j) * step);
  if (!EntryAt(g.Samples[size_t(j)], Admin, e, next)) return false;
  uint32_t at = next;
  for (size_t i = 1; i < count; ++i) {
    if (!EntryAt(at, Admin, e, next)) return false;
    if (Matches(this->Key(e), e.Printable, want, CaseSensitive)) {
      hit_ = e;
      Found = &hit_;
      return true;
    }
    at = next;
  }
  // The block must end where the next one starts.
  return at == (size_t(j) + 1 < g.Samples.size() ? g.Samples[size_t(j) + 1] : g.End);
}

bool TIndexScan::Sample(bool CaseSensitive, uint32_t Step, TLookupCache& Out) {
  Walk();
  if (Step < 1) return false;
  // One run each: every admin entry before every data entry, or after.
  const bool adminFirst = admin_.empty() || data_.empty() || admin_.back().At < data_.front().At;
  if (!adminFirst && admin_.front().At < data_.back().At) return false;
  // Every pair is compared: the collator's weight table, which makes most
  // comparisons of printable ASCII keys cheap, is worth its building at once
  // rather than after the first thousands of comparisons through the
  // collator itself.
  if (admin_.size() + data_.size() > 4096) rtl::CollateHasAsciiTable();
  for (bool admin : {true, false}) {
    const std::vector<TEntry>& g = admin ? admin_ : data_;
    const bool cs = !admin && CaseSensitive;
    for (size_t i = 1; i < g.size(); ++i)
      if (CompareKeys(Key(g[i - 1]), Key(g[i]), cs) <= 0) return false;
  }
  for (bool admin : {true, false}) {
    const std::vector<TEntry>& g = admin ? admin_ : data_;
    const std::vector<TEntry>& other = admin ? data_ : admin_;
    TLookupCache::TGroup& out = Out.Group(admin);
    out.Count = uint32_t(g.size());
    out.Samples.clear();
    out.End = 0;
    if (g.empty()) continue;
    const bool first = other.empty() || g.front().At < other.front().At;
    out.End = first && !other.empty() ? other.front().At : end_;
    for (size_t i = 0; i < g.size(); i += Step) out.Samples.push_back(g[i].At);
  }
  Out.Entries = uint32_t(admin_.size() + data_.size());
  Out.Step = Step;
  return true;
}

}  // namespace kvx
