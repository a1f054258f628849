#include "decode/Lzw.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t kClear = 256;
constexpr uint32_t kEnd = 257;
constexpr unsigned kStartBits = 9;
constexpr uint64_t kNowhere = ~uint64_t(0);  // a string not (yet) in the output
}  // namespace

TLzw::TLzw()
    : win_(new uint8_t[kWindow]),
      seen_(new uint64_t[kTableSize]),
      entry_(new uint32_t[kTableSize]),
      length_(new uint16_t[kTableSize]) {}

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

TLzwResult TLzw::Fail(TLzwResult R) { return Flush() ? R : TLzwResult::WriteFailed; }

bool TLzw::Flush() {
  if (!sink_) return false;
  if (cur_ > flushed_ && !sink_->Write(win_.get() + flushed_, cur_ - flushed_)) {
    sink_ = nullptr;
    return false;
  }
  flushed_ = cur_;
  return true;
}

bool TLzw::Shift() {
  if (!Flush()) return false;
  const size_t keep = cur_ < kHistory ? cur_ : kHistory;
  std::memmove(win_.get(), win_.get() + cur_ - keep, keep);
  base_ += cur_ - keep;
  cur_ = flushed_ = keep;
  return true;
}

TLzwResult TLzw::Decode(const TLzwParams& P, TDecodeSource& Source, TDecodeSink& Sink) {
  p_ = P;
  in_.Start(Source);
  sink_ = &Sink;
  cur_ = flushed_ = 0;
  base_ = 0;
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
    seen_[i] = kNowhere;
  }

  if (P.BitsByte && in_.Next() != P.MaxBits) return TLzwResult::BadBitCount;
  const uint32_t limit = 1u << P.MaxBits;
  bool literal = P.FirstLiteral;  // the next code is a literal that adds nothing
  uint32_t prev = 0;              // the previous code
  uint8_t first = 0;              // the first byte of the previous string
  uint64_t prevAt = kNowhere;     // where the previous string was written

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
      if (!Room(1)) return TLzwResult::WriteFailed;
      prevAt = base_ + cur_;
      win_[cur_++] = first;
      continue;
    }
    const uint32_t in = code;
    // The string's length, then its bytes: copied from where it last
    // appeared, or from its last byte back through the table.
    size_t len = length_[code];
    const bool unknown = code >= free_;
    if (unknown) {
      len = size_t(length_[prev]) + 1;
      code = prev;
    }
    if (len > kTableSize) return Fail(TLzwResult::BadString);
    if (!Room(len + 8)) return TLzwResult::WriteFailed;
    uint8_t* const dst = win_.get() + cur_;
    const uint64_t at = base_ + cur_;
    const size_t whole = unknown ? len - 1 : len;  // the bytes of code's string
    const uint64_t from = seen_[code];
    if (code < 256) {
      dst[0] = uint8_t(code);
    } else if (from >= base_ && from <= at && at - from >= whole) {
      // 8 bytes at a time where source and destination lie 8 or more apart
      // (Room keeps 8 spare bytes behind the string).
      const uint8_t* src = win_.get() + (from - base_);
      if (at - from >= 8)
        for (size_t k = 0; k < whole; k += 8) std::memcpy(dst + k, src + k, 8);
      else
        for (size_t k = 0; k < whole; ++k) dst[k] = src[k];
    } else {
      uint8_t* p = dst + whole - 1;
      // Exactly the recorded length is written; a chain that ends elsewhere
      // (damaged data) is refused.
      for (const uint32_t* e = entry_.get(); p > dst; --p) {
        if (code < 256) return Fail(TLzwResult::BadString);
        *p = uint8_t(e[code]);
        code = e[code] >> 8;
      }
      if (code > 255) return Fail(TLzwResult::BadString);
      *p = uint8_t(code);
    }
    if (unknown) {
      dst[len - 1] = first;
    } else {
      seen_[in] = at;
    }
    first = dst[0];
    cur_ += len;
    if (free_ < limit) {
      entry_[free_] = prev << 8 | first;
      length_[free_] = uint16_t(std::min<size_t>(size_t(length_[prev]) + 1, kTableSize + 1));
      seen_[free_] = prevAt;
      ++free_;
    }
    prevAt = at;
    prev = in;
  }
  if (!Flush()) return TLzwResult::WriteFailed;
  return P.EndCode && !ended ? TLzwResult::Truncated : TLzwResult::Ok;
}
