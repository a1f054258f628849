// The decoder of ARJ method 4 ("fastest"): LZ77 over a 16 KiB window with
// fixed variable-length codes instead of Huffman tables.
//
// Format notes (bits most significant first), repeated until the entry's
// size is produced:
//   length  := w 1-bits (at most 7; fewer end with a 0-bit), then w bits x:
//              L = 2^w - 1 + x
//   L = 0   -> 8 bits, a literal byte
//   L > 0   -> position: c 1-bits (at most 4; fewer end with a 0-bit),
//              w = 9 + c, then w bits x: P = 2^w - 512 + x; copy L + 2
//              bytes from P + 1 bytes back.
// Every code is valid; the decoder stops after exactly Size bytes (Ok) or
// when the packed data run out (Truncated). Output decoded before a failure
// has been handed to the sink (except after WriteFailed).
#pragma once

#include <cstdint>

#include "decode/LzWindow.h"

class TArjFastDecoder {
 public:
  TLzResult Decode(TDecodeSource& Source, TDecodeSink& Sink, uint64_t Size);
  uint64_t Produced() const { return win_.Written(); }

 private:
  TLzWindow win_;
  TMsbBits in_;
};
