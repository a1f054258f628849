// What the fuzz targets of the ARJ, LHA and ZOO decoders share: input
// taken apart into piece sizes, an output size and the stream, a sink with
// a cap, and the check that the same stream cut into other pieces decodes
// to the same bytes and result.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decode/LzWindow.h"

struct TLzFuzzSink : TDecodeSink {
  static constexpr size_t kCap = 4 << 20;
  std::vector<uint8_t> data;
  bool Write(const uint8_t* Data, size_t Size) override {
    if (Size == 0 || data.size() + Size > kCap) return false;
    data.insert(data.end(), Data, Data + Size);
    return true;
  }
};

// Input: byte 0 picks two piece sizes, byte 1 a selector for the caller,
// bytes 2-4 the output size (up to 16 MiB), the rest the packed stream.
// Decode(Source, Sink, Size, Selector) runs the decoder once; it is run
// twice with the two piece sizes, and both runs must agree.
template <class TDecode>
int LzFuzzOne(const uint8_t* data, size_t size, TDecode&& Decode) {
  if (size < 5) return 0;
  static const size_t kPieces[] = {0, 1, 2, 3, 7, 64, 1000, 32768};
  const size_t p1 = kPieces[data[0] & 7], p2 = kPieces[(data[0] >> 3) & 7];
  const uint8_t selector = data[1];
  const uint64_t out = uint64_t(data[2]) | uint64_t(data[3]) << 8 | uint64_t(data[4] & 0xFF) << 16;
  data += 5;
  size -= 5;
  TDecodeSpanSource a(data, size, p1), b(data, size, p2);
  TLzFuzzSink sa, sb;
  const TLzResult ra = Decode(a, sa, out, selector);
  const TLzResult rb = Decode(b, sb, out, selector);
  if (ra != rb || sa.data != sb.data) std::abort();
  // Output never exceeds the size asked for.
  if (sa.data.size() > out && ra != TLzResult::WriteFailed) std::abort();
  return 0;
}
