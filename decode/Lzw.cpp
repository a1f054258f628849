#include "decode/Lzw.h"

#include <cstring>

namespace {
constexpr uint32_t kClear = 256;
constexpr uint32_t kEnd = 257;
constexpr unsigned kStartBits = 9;
}  // namespace

TLzw::TLzw()
    : prefix_(new uint16_t[kTableSize]),
      suffix_(new uint8_t[kTableSize]),
      stack_(new uint8_t[kTableSize]) {}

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

int32_t TLzw::NextCode() {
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
  std::memset(prefix_.get(), 0, kTableSize * sizeof(uint16_t));
  for (size_t i = 0; i < kTableSize; ++i) suffix_[i] = uint8_t(i);

  if (P.BitsByte && in_.Next() != P.MaxBits) return TLzwResult::BadBitCount;
  const uint32_t limit = 1u << P.MaxBits;
  bool literal = P.FirstLiteral;  // the next code is a literal that adds nothing
  uint32_t prev = 0;              // the previous code
  uint8_t first = 0;              // the first byte of the previous string
  uint8_t* const stack = stack_.get();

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
    size_t sp = 0;
    if (code >= free_) {
      stack[sp++] = first;
      code = prev;
    }
    while (code > 255) {
      if (sp >= kTableSize)
        return out_.Flush() ? TLzwResult::StringTooLong : TLzwResult::WriteFailed;
      stack[sp++] = suffix_[code];
      code = prefix_[code];
    }
    first = uint8_t(code);
    uint8_t* dst = out_.Room(sp + 1);
    if (!dst) return TLzwResult::WriteFailed;
    *dst++ = first;
    for (size_t i = sp; i > 0; --i) *dst++ = stack[i - 1];
    out_.Commit(sp + 1);
    if (free_ < limit) {
      prefix_[free_] = uint16_t(prev);
      suffix_[free_] = first;
      ++free_;
    }
    prev = in;
  }
  if (!out_.Flush()) return TLzwResult::WriteFailed;
  return P.EndCode && !ended ? TLzwResult::Truncated : TLzwResult::Ok;
}
