// The decoder of ZOO method 1: LZW with codes of 9 to 13 bits, taken least
// significant bit first.
//
// Format notes:
//   Codes 0..255 are bytes; 256 clears the table (back to 9 bits, next
//   free code 258) and is followed by a byte code that starts the new
//   segment; 257 ends the data. Each further code adds the entry {previous
//   code, first byte of this code's string}; when the next free code
//   reaches 2^width the width grows by one bit, up to 13. A code at or above
//   the next free code stands for the previous string followed by its own
//   first byte.
//
// Limits the format leaves open: the table holds 8192 entries (codes added
// beyond it are dropped) and a string is at most 8192 bytes; a chain that
// does not end within that (only a damaged stream makes one) is BadData.
// The decoder stops at the end code (Ok), when the packed data run out
// before it (Truncated), or after MaxOut bytes (Ok: the caller's CRC judges).
#pragma once

#include <cstdint>
#include <memory>

#include "decode/LzWindow.h"

class TZooLzwDecoder {
 public:
  TZooLzwDecoder();
  ~TZooLzwDecoder();
  TLzResult Decode(TDecodeSource& Source, TDecodeSink& Sink, uint64_t MaxOut);
  uint64_t Produced() const { return produced_; }

  static constexpr unsigned kTableSize = 8192;

 private:
  struct TTables;
  std::unique_ptr<TTables> t_;
  uint64_t produced_ = 0;
};
