// ZIP reduce (methods 2 to 5, compression factors 1 to 4): follower sets
// and a run-length/LZ77 expansion over a 4 KiB window.
//
// Format notes. The stream starts with follower sets for the bytes 255 down
// to 0: a 6-bit count N (at most 32), then N 8-bit bytes. Each byte is then
// coded after the previous one (0 at the start): when that one's set is
// empty, as 8 bits; otherwise a 1 bit and 8 bits, or a 0 bit and the index
// into the set in B(N) bits (1 for N up to 2, 2 up to 4, 3 up to 8, 4 up to
// 16, 5 up to 32). The bytes so found are expanded: 144 (DLE) introduces a
// match unless followed by 0 (which stands for one 144); otherwise the byte V
// after it holds the length (V AND mask, one more byte added when that is
// the mask) and the high distance bits (V SHR (8 - factor)); the next byte is
// the low distance byte; Len + 3 bytes are copied from distance + 1 back.
// The window starts zero-filled. The stream ends at the uncompressed size
// (the packed data may hold padding bits after it).
//
// Limits: a follower count above 32 ends the entry with BadFollowers; an
// index beyond a set's bytes takes 0 (the set's unused places).
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/OutBuffer.h"
#include "decode/Source.h"

enum class TReduceResult : uint8_t {
  Ok,            // the uncompressed size was produced
  BadFollowers,  // a follower count above 32
  Truncated,     // the packed data ended first
  WriteFailed,   // the sink refused a piece
};

class TReduce {
 public:
  static constexpr size_t kWindow = 4096;
  // Factor 1..4 (the ZIP method less 1).
  TReduceResult Decode(unsigned Factor, uint64_t Size, TDecodeSource& Source, TDecodeSink& Sink);
  uint64_t InputUsed() const { return bits_.Used(); }

 private:
  TLsbBits bits_;
  TOutBuffer out_;
  uint8_t count_[256] = {};
  uint8_t follower_[256][32] = {};
  uint8_t window_[kWindow] = {};
};
