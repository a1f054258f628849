// ZIP shrink (method 1): LZW with 9- to 13-bit codes and partial clearing.
//
// Format notes. Codes are read least significant bit first, 9 bits wide at
// the start. Codes 0-255 are bytes; 256 is a control code followed by one
// more code: 1 widens the codes by one bit, 2 clears partially (every code
// without children is freed; freed codes are handed out again from the
// lowest). New strings (previous string + first byte of the current one)
// take free codes from 257 up to 8191. A code not yet defined stands for the
// previous string followed by its own first byte. The data end with the
// packed bytes.
//
// Limits: the strings are expanded on an 8192-byte stack; a longer chain
// (damaged data) ends with StackOverflow after the output decoded so far
// went to the sink. A width above 13 bits is refused (BadControl): no valid
// code needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decode/OutBuffer.h"
#include "decode/Source.h"

enum class TShrinkResult : uint8_t {
  Ok,             // the packed data ended
  NoFirstCode,    // not even one code in the data
  BadControl,     // 256 followed by neither 1 nor 2, or a width above 13
  BadCode,        // a code above 8191, or a string through an undefined code
  StackOverflow,  // a string longer than 8192 bytes
  WriteFailed,    // the sink refused a piece
};

class TShrink {
 public:
  static constexpr unsigned kMaxBits = 13;
  static constexpr size_t kCodes = size_t(1) << kMaxBits;

  TShrink();
  TShrinkResult Decode(TDecodeSource& Source, TDecodeSink& Sink);
  uint64_t InputUsed() const { return bits_.Used(); }

 private:
  void PartialClear();

  TLsbBits bits_;
  TOutBuffer out_;
  std::unique_ptr<int16_t[]> parent_;     // -1: none (undefined, or a byte)
  std::unique_ptr<uint8_t[]> char_;       // the last byte of the code's string
  std::unique_ptr<uint16_t[]> children_;  // strings that extend this one
  std::unique_ptr<uint16_t[]> free_;      // free codes, handed out from freeAt_
  std::unique_ptr<uint8_t[]> stack_;
  size_t freeAt_ = 0;  // index into free_ (0 stands for code slot 257)
};
