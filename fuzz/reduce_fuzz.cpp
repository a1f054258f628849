// ZIP reduce over arbitrary bytes: byte 0 chooses the pieces and the factor
// (bits 3-4), bytes 1-2 the uncompressed size in 16-byte units. The decoder must stop
// at that size or at the end of the data, within its tables.
#include <cstdlib>

#include "decode/Reduce.h"
#include "fuzz/DecodeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static TReduce reduce;
  const unsigned factor = ((data[0] >> 3) & 3) + 1;
  const uint64_t want = (uint64_t(data[1]) | uint64_t(data[2]) << 8) * 16;
  TDecodeSpanSource src(data + 3, size - 3, FuzzPiece(data[0]));
  TFuzzCapSink sink;
  const TReduceResult r = reduce.Decode(factor, want, src, sink);
  if (sink.data.size() > want) std::abort();
  if (r == TReduceResult::Ok && sink.data.size() != want) std::abort();
  return 0;
}
