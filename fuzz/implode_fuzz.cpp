// ZIP implode over arbitrary bytes: byte 0 chooses the pieces and the flags
// (bits 3-4 as general purpose bits 1-2: window and literal tree), bytes 1-2
// the uncompressed size in 16-byte units. Trees that collide or overflow their nodes
// must be refused; output stops at the size.
#include <cstdlib>

#include "decode/Implode.h"
#include "fuzz/DecodeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static TImplode implode;
  const uint16_t flags = uint16_t((data[0] >> 2) & 6);
  const uint64_t want = (uint64_t(data[1]) | uint64_t(data[2]) << 8) * 16;
  TDecodeSpanSource src(data + 3, size - 3, FuzzPiece(data[0]));
  TFuzzCapSink sink;
  const TImplodeResult r = implode.Decode(flags, want, src, sink);
  if (sink.data.size() > want) std::abort();
  if (r == TImplodeResult::Ok && sink.data.size() != want) std::abort();
  return 0;
}
