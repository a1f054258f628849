// ARC's old crunch (types 5, 6 and 7): LZW with fixed 12-bit codes and a
// hashed string table. Types 6 and 7 are followed by the run-length coding
// of decode/Rle90.h.
//
// Format notes. Codes are 12 bits, two from every three bytes: the first is
// byte 1 x 16 + the high nibble of byte 2, the second the low nibble of
// byte 2 x 256 + byte 3. A code names a slot of a 4096-slot table; each
// used slot holds a predecessor code (0xFFFF for a single byte) and a
// follower byte. The slot of a new (predecessor, follower) pair comes from
// a hash; a used slot is resolved by following its chain links to the end
// of the chain and searching on from that slot + 101 (wrapping) for a free
// one, which is linked from the chain's end. The 256 single bytes are
// entered first the same way; 3840 more strings fit.
// The first code names a slot whose follower is the first byte. Each later
// code is expanded by following predecessors (a code whose slot is not yet
// used stands for the previous string followed by its own first byte), and
// (previous code, first byte of this string) is entered while room is left.
//
// The hash. Type 7: ((predecessor + follower) x 15073) AND 0xFFF. Types 5
// and 6 were written with two different slot functions by different
// encoders: ((predecessor + follower) OR 0x800) AND 0xFFF, or the middle
// bits of that value squared; a stream decodes only with its encoder's, so
// the caller tries one and then the other against the entry's CRC.
//
// Limits: a string of more than 4095 bytes (possible only in damaged data)
// ends with StackOverflow; no slot index leaves the table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/OutBuffer.h"
#include "decode/Source.h"

enum class TCrunchHash : uint8_t {
  Plain,      // ((p + f) | 0x800) & 0xFFF (types 5, 6)
  MidSquare,  // ((((p + f) | 0x800) ^ 2) >> 6) & 0xFFF (types 5, 6)
  Multiply,   // ((p + f) * 15073) & 0xFFF (type 7)
};

enum class TCrunchResult : uint8_t {
  Ok,             // the data ended
  StackOverflow,  // a string longer than 4095 bytes
  WriteFailed,    // the sink refused a piece
};

class TCrunch {
 public:
  static constexpr size_t kSlots = 4096;
  static constexpr size_t kMaxString = 4095;
  TCrunchResult Decode(TCrunchHash Hash, TDecodeSource& Source, TDecodeSink& Sink);
  uint64_t InputUsed() const { return in_.Used(); }

 private:
  struct TSlot {
    uint16_t Pred;  // 0xFFFF: a single byte
    uint16_t Next;  // chain link, 0 = end of chain
    uint8_t Follower;
    bool Used;
  };
  void Enter(uint16_t Pred, uint8_t Follower);
  int32_t NextCode();

  TCrunchHash hash_ = TCrunchHash::Plain;
  TByteIn in_;
  TOutBuffer out_;
  bool half_ = false;  // the low nibble of the middle byte is pending
  uint8_t middle_ = 0;
  TSlot slot_[kSlots] = {};
  uint8_t stack_[kMaxString] = {};
};
