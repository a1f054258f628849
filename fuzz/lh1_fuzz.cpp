// The -lh1- decoder on arbitrary streams: the adaptive tree stays within
// its arrays through updates and rebuilds, no output past the size asked
// for, and the same result whatever the pieces the input comes in.
#include "decode/Lh1.h"
#include "fuzz/LzFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TLh1Decoder decoder;
  return LzFuzzOne(data, size, [](TDecodeSource& S, TDecodeSink& K, uint64_t Out, uint8_t) {
    return decoder.Decode(S, K, Out);
  });
}
