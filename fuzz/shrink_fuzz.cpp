// ZIP shrink over arbitrary bytes (byte 0 chooses the input pieces). The
// decoder must end on every input, within the tables and the output bound.
#include <cstdlib>

#include "decode/Shrink.h"
#include "fuzz/DecodeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static TShrink shrink;
  TDecodeSpanSource src(data + 1, size - 1, FuzzPiece(data[0]));
  TFuzzCapSink sink;
  const TShrinkResult r = shrink.Decode(src, sink);
  if (shrink.InputUsed() > size - 1) std::abort();
  if (r == TShrinkResult::Ok && shrink.InputUsed() != size - 1) std::abort();
  return 0;
}
