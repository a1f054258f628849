#include "decode/Lzw.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t kClear = 256;
constexpr uint32_t kEnd = 257;
constexpr unsigned kStartBits = 9;
}  // namespace

TLzw::TLzw() : entry_(new uint32_t[kTableSize]), length_(new uint16_t[kTableSize]) {}

bool TLzw::NextGroup() {
  unsigned n = 0;
  for (; n < bits_; ++n) {
    int b = in_.Next();
    if (b < 0) break;
    group_[n] = uint8_t(b);
  }
  // A last group too short for one whole code ends the data.
  if (n * 8 < bits_) return false;
  std::memset(group_ + n, 0, sizeof group_ - n);
  // A code starts only where all its bits lie inside the group.
  groupBits_ = n * 8 - (bits_ - 1);
  offset_ = 0;
  return true;
}

int32_t TLzw::NextCodeSlow() {
  // The width grows once the next free code no longer fits it.
  if (bits_ < p_.MaxBits && free_ >= (1u << bits_)) {
    ++bits_;
    newGroup_ = true;
  }
  const uint32_t mask = (1u << bits_) - 1;
  if (p_.Grouped) {
    if (newGroup_ || offset_ >= groupBits_) {
      newGroup_ = false;
      if (!NextGroup()) return -1;
    }
    const unsigned at = offset_ >> 3;
    const uint32_t w =
        uint32_t(group_[at]) | uint32_t(group_[at + 1]) << 8 | uint32_t(group_[at + 2]) << 16;
    const uint32_t code = (w >> (offset_ & 7)) & mask;
    offset_ += bits_;
    return int32_t(code);
  }
  newGroup_ = false;
  while (bitCount_ < bits_) {
    int b = in_.Next();
    if (b < 0) return -1;
    bitBuf_ |= uint64_t(b) << bitCount_;
    bitCount_ += 8;
  }
  const uint32_t code = uint32_t(bitBuf_) & mask;
  bitBuf_ >>= bits_;
  bitCount_ -= bits_;
  return int32_t(code);
}

TLzwResult TLzw::Fail(TLzwResult R) { return out_.Flush() ? R : TLzwResult::WriteFailed; }

TLzwResult TLzw::Decode(const TLzwParams& P, TDecodeSource& Source, TDecodeSink& Sink) {
  p_ = P;
  in_.Start(Source);
  out_.Start(Sink);
  bits_ = kStartBits;
  free_ = P.FirstFree;
  newGroup_ = true;
  groupBits_ = offset_ = 0;
  bitBuf_ = 0;
  bitCount_ = 0;
  // Codes not yet added stand for their low byte after byte 0: two bytes.
  for (uint32_t i = 0; i < kTableSize; ++i) {
    entry_[i] = i & 0xFF;
    length_[i] = i < 256 ? 1 : 2;
  }

  if (P.BitsByte && in_.Next() != P.MaxBits) return TLzwResult::BadBitCount;
  const uint32_t limit = 1u << P.MaxBits;
  bool literal = P.FirstLiteral;  // the next code is a literal that adds nothing
  uint32_t prev = 0;              // the previous code
  uint8_t first = 0;              // the first byte of the previous string

  bool ended = false;  // the end code came
  for (;;) {
    const int32_t c = NextCode();
    if (c < 0) break;
    uint32_t code = uint32_t(c);
    if (P.EndCode && code == kEnd) {
      ended = true;
      break;
    }
    if (code == kClear) {
      bits_ = kStartBits;
      free_ = P.FirstFree;
      newGroup_ = true;
      literal = true;
      continue;
    }
    if (literal) {
      literal = false;
      prev = code;
      first = uint8_t(code);
      if (!out_.Put(first)) return TLzwResult::WriteFailed;
      continue;
    }
    const uint32_t in = code;
    // The string's length, then its bytes from the last one back.
    size_t len = length_[code];
    const bool unknown = code >= free_;
    if (unknown) {
      len = size_t(length_[prev]) + 1;
      code = prev;
    }
    if (len > kTableSize) return Fail(TLzwResult::BadString);
    uint8_t* const dst = out_.Room(len);
    if (!dst) return TLzwResult::WriteFailed;
    uint8_t* p = dst + len - 1;
    if (unknown) *p-- = first;
    // Exactly the recorded length is written; a chain that ends elsewhere
    // (damaged data) is refused.
    for (const uint32_t* e = entry_.get(); p > dst; --p) {
      if (code < 256) return Fail(TLzwResult::BadString);
      *p = uint8_t(e[code]);
      code = e[code] >> 8;
    }
    if (code > 255) return Fail(TLzwResult::BadString);
    first = uint8_t(code);
    *p = first;
    out_.Commit(len);
    if (free_ < limit) {
      entry_[free_] = prev << 8 | first;
      length_[free_] = uint16_t(std::min<size_t>(size_t(length_[prev]) + 1, kTableSize + 1));
      ++free_;
    }
    prev = in;
  }
  if (!out_.Flush()) return TLzwResult::WriteFailed;
  return P.EndCode && !ended ? TLzwResult::Truncated : TLzwResult::Ok;
}
