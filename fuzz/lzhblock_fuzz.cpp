// The static-Huffman block decoder with each parameter row (ARJ 1-3, LHA
// -lh4-, -lh5-, ZOO 2) on arbitrary streams: no read or write outside its
// tables and window, no output past the size asked for, and the same
// result whatever the pieces the input comes in.
#include "decode/LzhBlock.h"
#include "fuzz/LzFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TLzhBlockDecoder decoder;
  static const TLzhBlockParams kRows[] = {kArjBlockParams, kLh4BlockParams, kLh5BlockParams,
                                          kZooBlockParams};
  return LzFuzzOne(data, size,
                   [](TDecodeSource& S, TDecodeSink& K, uint64_t Out, uint8_t Selector) {
                     return decoder.Decode(kRows[Selector & 3], S, K, Out);
                   });
}
