// ARC squeeze followed by the run-length expansion, over arbitrary bytes
// (byte 0 chooses the pieces). Trees whose children point anywhere must be
// refused without a read outside the nodes.
#include <cstdlib>

#include "decode/Rle90.h"
#include "decode/Squeeze.h"
#include "fuzz/DecodeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static TSqueeze squeeze;
  static TRle90Sink rle;
  TDecodeSpanSource src(data + 1, size - 1, FuzzPiece(data[0]));
  TFuzzCapSink sink;
  rle.Start(sink);
  squeeze.Decode(src, rle);
  rle.Finish();
  if (squeeze.InputUsed() > size - 1) std::abort();
  return 0;
}
