// LZW with a clear code, as used by ARC (new crunch, types 8 and 9) and
// ZOO (method 1): one decoder, configured by a parameter block.
//
// Format notes. Codes 0-255 are literal bytes, 256 clears the string table,
// new strings are numbered from FirstFree up. Codes are read least
// significant bit first, 9 bits wide at the start and after a clear; the
// width grows by one bit once the next free code needs it, up to MaxBits.
// Each code after the first of a stream (or of a clear) adds the string
// "previous string + first byte of this one"; a code equal to (or, in damaged
// data, above) the next free code stands for the previous string followed by
// its own first byte. While the table is full (2^MaxBits strings) no string
// is added.
//
// Two ways of packing the codes:
//  - Grouped (ARC): the codes come in groups of as many bytes as the
//    current width (8 codes; the last group of the data may be shorter).
//    A clear code and a width change both discard the rest of the group: the
//    next code starts a fresh group at the new width.
//  - continuous (ZOO): the codes follow one another without padding, and
//    code 257 ends the stream.
//
// Speed: the output is kept in a window of kWindow bytes whose last
// kHistory bytes survive each hand-over to the sink; every code remembers
// where its string last appeared in the output, and a string still inside
// the window is copied from there. Others are expanded through the table.
//
// Limits: a string is at most as long as the table (2^MaxBits bytes); it
// is expanded straight into the output from its last byte back, at the
// length recorded when it was added. Damaged data whose strings chain
// deeper, or otherwise than that length says, end with BadString. Nothing
// is read or written outside the tables and the window, whatever the codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decode/OutBuffer.h"  // TByteIn
#include "decode/Source.h"

struct TLzwParams {
  uint8_t MaxBits;     // 12 or 13
  bool Grouped;        // codes in groups of width bytes (ARC)
  bool BitsByte;       // the stream starts with a byte that must equal MaxBits
  bool EndCode;        // code 257 ends the stream (ZOO); otherwise the data do
  bool FirstLiteral;   // the stream's first code is a literal that adds nothing
  uint16_t FirstFree;  // the first string code: 257, or 258 with an end code
};

// ARC type 8: a leading byte 12, then 9- to 12-bit codes.
constexpr TLzwParams kLzwArcCrunch = {12, true, true, false, true, 257};
// ARC type 9 (squashed): 9- to 13-bit codes.
constexpr TLzwParams kLzwArcSquash = {13, true, false, false, true, 257};
// ZOO method 1: 9- to 13-bit codes without padding, 257 ends the stream.
// A stream that does not begin with a clear code starts with a string
// table whose previous code is 0.
constexpr TLzwParams kLzwZoo = {13, false, false, true, false, 258};

enum class TLzwResult : uint8_t {
  Ok,           // the data (or, with an end code, the end code) ended the stream
  BadBitCount,  // BitsByte: the first byte is not MaxBits (or is missing)
  BadString,    // a string chains deeper than the table, or not as recorded
  Truncated,    // EndCode: the packed data ended before the end code
  WriteFailed,  // the sink refused a piece
};

class TLzw {
 public:
  static constexpr unsigned kMaxBits = 13;
  static constexpr size_t kTableSize = size_t(1) << kMaxBits;
  static constexpr size_t kWindow = size_t(1) << 19;
  static constexpr size_t kHistory = size_t(1) << 18;

  TLzw();
  // Decodes one stream of Source into Sink. REQUIRES: 9 <= P.MaxBits <= 13.
  TLzwResult Decode(const TLzwParams& P, TDecodeSource& Source, TDecodeSink& Sink);
  // Packed bytes the last Decode took from its source.
  uint64_t InputUsed() const { return in_.Used(); }

 private:
  // The next code, -1 when the data end.
  int32_t NextCode() {
    if (p_.Grouped && !newGroup_ && offset_ < groupBits_ &&
        (bits_ >= p_.MaxBits || free_ < (1u << bits_))) {
      const unsigned at = offset_ >> 3;
      const uint32_t w =
          uint32_t(group_[at]) | uint32_t(group_[at + 1]) << 8 | uint32_t(group_[at + 2]) << 16;
      const uint32_t code = (w >> (offset_ & 7)) & ((1u << bits_) - 1);
      offset_ += bits_;
      return int32_t(code);
    }
    return NextCodeSlow();
  }
  int32_t NextCodeSlow();
  TLzwResult Fail(TLzwResult R);  // R after what was decoded went out
  bool NextGroup();

  // Room for N (<= kTableSize + 8) more bytes at win_ + cur_, handing the
  // window's new bytes to the sink first when needed; false when it refused.
  bool Room(size_t N) { return cur_ + N <= kWindow || Shift(); }
  bool Shift();
  bool Flush();

  TLzwParams p_{};
  TByteIn in_;
  TDecodeSink* sink_ = nullptr;
  std::unique_ptr<uint8_t[]> win_;
  size_t cur_ = 0;      // next byte of the window to write
  size_t flushed_ = 0;  // bytes before this went to the sink
  uint64_t base_ = 0;   // output offset of win_[0]
  // Per code: the output offset where its string last appeared.
  std::unique_ptr<uint64_t[]> seen_;
  // Per code: its previous code SHL 8 OR its last byte.
  std::unique_ptr<uint32_t[]> entry_;
  std::unique_ptr<uint16_t[]> length_;  // bytes of each code's string

  unsigned bits_ = 9;
  uint32_t free_ = 257;
  bool newGroup_ = false;  // a clear or a width change discards the group
  // Grouped: the current group, zero-padded, and the bit position in it.
  uint8_t group_[kMaxBits + 4] = {};
  unsigned groupBits_ = 0;  // codes start below this bit position
  unsigned offset_ = 0;
  // Continuous: bits not yet used, least significant first.
  uint64_t bitBuf_ = 0;
  unsigned bitCount_ = 0;
};
