// The LZW decoder over arbitrary bytes, with each parameter block (ARC
// crunch, ARC squash, ZOO) chosen by bits 3-4 of byte 0 (bits 0-2: the
// pieces). It must end on every input, within its tables and stack.
#include <cstdlib>

#include "decode/Lzw.h"
#include "fuzz/DecodeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static TLzw lzw;
  static const TLzwParams* const kParams[] = {&kLzwArcCrunch, &kLzwArcSquash, &kLzwZoo, &kLzwZoo};
  const TLzwParams& p = *kParams[(data[0] >> 3) & 3];
  TDecodeSpanSource src(data + 1, size - 1, FuzzPiece(data[0]));
  TFuzzCapSink sink;
  lzw.Decode(p, src, sink);
  if (lzw.InputUsed() > size - 1) std::abort();
  return 0;
}
