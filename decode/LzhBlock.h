// The static-Huffman block decoder of ARJ methods 1-3, LHA -lh4- and -lh5-
// and ZOO method 2: LZ77 over a sliding window, coded in blocks that each
// carry their own canonical Huffman codes. One decoder, told apart only by
// the parameter rows below.
//
// Format notes (bits most significant first):
//   block    := size(16) codelen-code literal-code position-code symbol*size
//               A size of 0 ends the stream.
//   small code (codelen-code: count width 5, special index 3; position code:
//               count width = PosCountBits, no special index):
//            n(w): n = 0 -> v(w), a single symbol v coded in 0 bits.
//            Otherwise n lengths: 3 bits c; c = 7 continues with one more for
//            each following 1-bit (the ending 0-bit is consumed too). After
//            the length at index special-1, 2 bits z add z zero lengths.
//   literal code: n(9): n = 0 -> v(9) as above. Otherwise lengths through
//            the codelen-code: 0 a zero; 1 then 4 bits: 3+x zeros; 2 then
//            9 bits: 20+x zeros; c >= 3 a length c-2.
//   symbol   := literal c < 256, or match c >= 256 of length c-253 (3..256)
//               followed by a position symbol j: distance 1 for j = 0, else
//               2^(j-1) + (j-1 extra bits) + 1.
// Every code set must fill its code space exactly (lengths of at most 16
// bits); the single-symbol form is the only other one accepted.
//
// Limits the format leaves open, all rejected with BadData: counts above the
// number of symbols of a table (19, PosCodes, 510), a single symbol outside
// its table, zero runs past 510 lengths, lengths above 16, sets that do not
// fill the code space.
//
// Invariants: no table or window is read or written outside its bounds;
// the decoder stops after exactly Size bytes (Ok), or earlier with the
// first failure; output decoded before a failure has been handed to the
// sink (except after WriteFailed).
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/LzWindow.h"

struct TLzhBlockParams {
  uint8_t DictBits;      // window size 2^DictBits; PosCodes = DictBits + 1
  uint8_t PosCountBits;  // width of the position-code count
};

constexpr TLzhBlockParams kArjBlockParams = {16, 5};  // ARJ methods 1-3
constexpr TLzhBlockParams kLh4BlockParams = {12, 4};  // LHA -lh4-
constexpr TLzhBlockParams kLh5BlockParams = {13, 4};  // LHA -lh5-
constexpr TLzhBlockParams kZooBlockParams = {13, 4};  // ZOO method 2

class TLzhBlockDecoder {
 public:
  TLzhBlockDecoder();
  ~TLzhBlockDecoder();
  TLzhBlockDecoder(const TLzhBlockDecoder&) = delete;
  TLzhBlockDecoder& operator=(const TLzhBlockDecoder&) = delete;

  // Decodes Size bytes of one entry from Source into Sink.
  // REQUIRES: 12 <= P.DictBits <= 16, 4 <= P.PosCountBits <= 5.
  TLzResult Decode(const TLzhBlockParams& P, TDecodeSource& Source, TDecodeSink& Sink,
                   uint64_t Size);
  // Bytes handed to the sink by the last Decode.
  uint64_t Produced() const { return produced_; }

 private:
  struct TTables;
  bool ReadBlockCodes(const TLzhBlockParams& P);
  bool ReadSmallCode(unsigned CountBits, unsigned Symbols, int Special, uint32_t* Table);
  bool ReadLiteralCode();

  TLzWindow win_;
  TMsbBits in_;
  TTables* t_;
  uint64_t produced_ = 0;
};
