// ARC's old crunch with each slot function (bits 3-4 of byte 0; bits 0-2
// choose the pieces), followed by the run-length expansion. Hashed chains
// and predecessor chains must stay inside the 4096 slots and the stack.
#include <cstdlib>

#include "decode/Crunch.h"
#include "decode/Rle90.h"
#include "fuzz/DecodeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static TCrunch crunch;
  static TRle90Sink rle;
  static const TCrunchHash kHash[] = {TCrunchHash::Plain, TCrunchHash::MidSquare,
                                      TCrunchHash::Multiply, TCrunchHash::Multiply};
  TDecodeSpanSource src(data + 1, size - 1, FuzzPiece(data[0]));
  TFuzzCapSink sink;
  rle.Start(sink);
  crunch.Decode(kHash[(data[0] >> 3) & 3], src, rle);
  rle.Finish();
  if (crunch.InputUsed() > size - 1) std::abort();
  return 0;
}
