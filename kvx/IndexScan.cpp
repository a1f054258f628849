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
                       const std::string& FileName)
    : section_(std::move(Section)), bytes_(section_->Data()) {
  auto notValid = [&]() { Raise<EKVXIndexError>(msgNotValidKVX, FileName); };
  const uint8_t* p = bytes_;
  const int64_t Length = section_->Size();
  if (Length < 4) notValid();
  const int32_t n = int32_t(rtl::GetU32(p));
  // As the load: N must fit the section and a key list (4^13 entries).
  if (n < 0 || int64_t(n) * kEntryMinSize > Length - 4 || n >= (1 << 26)) notValid();
  // The loader reads through a buffer of at most this many bytes; an entry
  // longer than it can never be read whole.
  const int64_t capacity = std::min<int64_t>(std::max<int64_t>(Length + 1, 1024), 524288) - 1;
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
    if (at + length + 13 > Length || length + 13 > capacity) notValid();
    const uint8_t* fields = p + at + length + 1;
    const int32_t offset = int32_t(rtl::GetU32(fields));
    const int32_t size = int32_t(rtl::GetU32(fields + 4));
    const uint32_t flags = rtl::GetU32(fields + 8);
    if (offset < 0 || size < 0 || int64_t(offset) + size > DataLength) notValid();
    const uint8_t cut = uint8_t(length > kMaxKeyLength ? kMaxKeyLength : length);
    (flags & ifAdmin ? admin_ : data_).push_back({uint32_t(at), cut, printable});
    at += length + 13;
  }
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

const TIndexScan::TEntry* TIndexScan::Find(std::string_view Key, bool Admin,
                                           bool CaseSensitive) const {
  const std::string_view want = KeyText(Key);
  bool wantPrintable = true;
  for (char c : want) wantPrintable = wantPrintable && c >= 0x20 && c <= 0x7E;
  const bool fold = wantPrintable && rtl::CollateFoldsAsciiCase();
  const char* base = reinterpret_cast<const char*>(bytes_);
  const auto* w = reinterpret_cast<const uint8_t*>(want.data());
  for (const TEntry& e : Group(Admin)) {
    const std::string_view key(base + e.At, e.Length);
    const bool sameLength = e.Length == want.size();
    if (fold && e.Printable) {
      if (!sameLength || !SameIgnoringAsciiCase(bytes_ + e.At, w, want.size())) continue;
      if (std::memcmp(key.data(), want.data(), want.size()) == 0) return &e;
    } else if (sameLength && std::memcmp(key.data(), want.data(), want.size()) == 0) {
      return &e;
    }
    if (CompareKeys(key, want, CaseSensitive) == 0) return &e;
  }
  return nullptr;
}

}  // namespace kvx
