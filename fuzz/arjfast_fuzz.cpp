// The ARJ method-4 decoder on arbitrary streams: no read or write outside
// its window, no output past the size asked for, and the same result
// whatever the pieces the input comes in.
#include "decode/ArjFast.h"
#include "fuzz/LzFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TArjFastDecoder decoder;
  return LzFuzzOne(data, size, [](TDecodeSource& S, TDecodeSink& K, uint64_t Out, uint8_t) {
    return decoder.Decode(S, K, Out);
  });
}
