// The ZOO LZW decoder on arbitrary streams: string chains stay within the
// table and stack (a damaged chain ends in BadData), output stops at the
// size asked for, and the result does not depend on the input's pieces.
#include "decode/ZooLzw.h"
#include "fuzz/LzFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TZooLzwDecoder decoder;
  return LzFuzzOne(data, size, [](TDecodeSource& S, TDecodeSink& K, uint64_t Out, uint8_t) {
    return decoder.Decode(S, K, Out);
  });
}
