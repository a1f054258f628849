/*
 * Expands a reduced stream in two stages within one loop: each byte is decoded through the
 * follower set of the byte before it, then drives a state machine that emits a literal or gathers
 * a match. All output passes through one lambda, which keeps the window, the byte count and the
 * buffered sink in step.
 */
#include "decode/Reduce.h"

#include <cstring>

namespace {

constexpr uint8_t kDle = 144;

// Bits of an index into a set of N followers.
unsigned IndexBits(unsigned N) {
  // Starts at 1, so even a one-byte set costs an index bit; N = 5 gives 3.
  unsigned b = 1;
  while ((1u << b) < N) ++b;
  return b;
}

}  // namespace

TReduceResult TReduce::Decode(unsigned Factor, uint64_t Size, TDecodeSource& Source,
                              TDecodeSink& Sink) {
  bits_.Start(Source);
  out_.Start(Sink);
  std::memset(follower_, 0, sizeof follower_);
  std::memset(window_, 0, sizeof window_);
  for (int c = 255; c >= 0; --c) {
    const int32_t n = bits_.Read(6);
    if (n < 0) return TReduceResult::Truncated;
    if (n > 32) return TReduceResult::BadFollowers;
    count_[c] = uint8_t(n);
    for (int i = 0; i < n; ++i) {
      const int32_t b = bits_.Read(8);
      if (b < 0) return TReduceResult::Truncated;
      follower_[c][i] = uint8_t(b);
    }
  }

  const unsigned mask = 0xFFu >> Factor;
  uint64_t done = 0;
  size_t pos = 0;  // running window position
  auto emit = [&](uint8_t B) {
    window_[pos] = B;
    pos = (pos + 1) & (kWindow - 1);
    ++done;
    return out_.Put(B);
  };
  uint8_t last = 0;
  int state = 0;
  unsigned v = 0, len = 0;
  while (done < Size) {
    int32_t b;
    const unsigned n = count_[last];
    if (n == 0) {
      b = bits_.Read(8);
    } else {
      b = bits_.Read(1);
      if (b == 1)
        b = bits_.Read(8);
      else if (b == 0 && (b = bits_.Read(IndexBits(n))) >= 0)
        b = follower_[last][b];
    }
    // A failed read in any branch above ends here, after the bytes already decoded are flushed.
    if (b < 0) return out_.Flush() ? TReduceResult::Truncated : TReduceResult::WriteFailed;
    // The next follower set is chosen by this coded byte, even inside a match; copied bytes do not
    // affect it.
    last = uint8_t(b);
    switch (state) {
      case 0:
        if (last == kDle)
          state = 1;
        else if (!emit(last))
          return TReduceResult::WriteFailed;
        break;
      case 1:
        if (last == 0) {
          if (!emit(kDle)) return TReduceResult::WriteFailed;
          state = 0;
        } else {
          v = last;
          len = v & mask;
          state = len == mask ? 2 : 3;
        }
        break;
      case 2:
        len += last;
        state = 3;
        break;
      default: {
        // With Factor 2, v = 0x45 and last = 0x10, the distance is 256 + 16 + 1 = 273.
        const size_t dist = ((size_t(v) >> (8 - Factor)) << 8) + last + 1;
        size_t from = (pos - dist) & (kWindow - 1);
        // Copying bytewise lets a match overlap its own output: distance 1 repeats the previous
        // byte.
        for (unsigned k = len + 3; k > 0 && done < Size; --k) {
          if (!emit(window_[from])) return TReduceResult::WriteFailed;
          from = (from + 1) & (kWindow - 1);
        }
        state = 0;
      }
    }
  }
  return out_.Flush() ? TReduceResult::Ok : TReduceResult::WriteFailed;
}
