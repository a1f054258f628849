// The decoder of LHA -lh1-: LZ77 over a 4 KiB window whose literals and
// match lengths are coded with an adaptive Huffman tree, positions with a
// fixed code.
//
// Format notes (bits most significant first):
//   symbol   := a path from the root of the adaptive tree (0 first child,
//               1 second) to one of 314 leaves: 0..255 a literal, 256..313
//               a match of length symbol - 253 (3..60).
//   position := 8 bits i; its upper 6 bits come from a fixed table by i,
//               and i is extended by a further 1..6 bits (code lengths 3..8
//               by i); the low 6 bits of the extended i complete it. The
//               match starts position + 1 bytes back.
// The window starts as 4036 spaces (the write position follows them).
// After each symbol the tree is updated: its leaf and every node on the way
// to the root gain 1 in frequency, swapping with the last node of lower
// frequency to keep the node order sorted; at a root frequency of 0x8000
// all frequencies are halved and the tree rebuilt.
//
// Every bit string decodes; the decoder stops after exactly Size bytes (Ok)
// or when the packed data run out (Truncated).
#pragma once

#include <cstdint>

#include "decode/LzWindow.h"

class TLh1Decoder {
 public:
  TLh1Decoder();
  TLzResult Decode(TDecodeSource& Source, TDecodeSink& Sink, uint64_t Size);
  uint64_t Produced() const { return win_.Written(); }

  static constexpr unsigned kSymbols = 314;
  static constexpr unsigned kNodes = 2 * kSymbols - 1;  // 627
  static constexpr unsigned kRoot = kNodes - 1;
  static constexpr uint16_t kMaxFreq = 0x8000;

 private:
  void StartTree();
  void Rebuild();
  void Update(unsigned Symbol);

  uint16_t freq_[kNodes + 1];           // + the sentinel after the root
  uint16_t parent_[kNodes + kSymbols];  // nodes, then leaves by symbol
  uint16_t child_[kNodes];              // first child, or kNodes + symbol
  TLzWindow win_;
  TMsbBits in_;
};
