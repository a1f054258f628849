// ZIP implode (method 6): LZ77 over a 4 KiB or 8 KiB window with two or
// three Shannon-Fano trees.
//
// Format notes. General purpose flag bit 1 selects the 8 KiB window (7 low
// distance bits, else 6); bit 2 says a literal tree is present (and makes the
// minimum match 3, else 2). The trees follow in the order literal (256
// values), length (64), distance (64). A tree description is one byte
// (following bytes - 1), then bytes each giving (high nibble + 1) values of
// code length (low nibble + 1), for the values from 0 up. Codes are assigned
// as in the PKWARE application note: the (length, value) pairs sorted
// ascending, walked from the last, a 16-bit accumulator stepping by
// 1 SHL (16 - length); a code is the accumulator's top `length` bits, and is
// read most significant bit first. Then, until the uncompressed size: a 1
// bit and a literal (its tree, or 8 bits), or a 0 bit, the low distance
// bits, the distance tree (high bits), the length tree (63 adds 8 more
// bits), plus the minimum; the match copies from distance + 1 back. The
// window starts zero-filled.
//
// Limits: a description with more values than its tree has, codes that
// collide or need more inner nodes than the tree holds, and a bit path
// that leads nowhere end the entry with BadTree. Nothing is written
// outside the node arrays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/OutBuffer.h"
#include "decode/Source.h"

enum class TImplodeResult : uint8_t {
  Ok,           // the uncompressed size was produced
  BadTree,      // "Ambiguous Shannon-Fano decode tree encountered"
  Truncated,    // the packed data ended first
  WriteFailed,  // the sink refused a piece
};

class TImplode {
 public:
  static constexpr size_t kMaxWindow = 8192;
  // Flags: the entry's general purpose bit flags (bits 1 and 2 matter).
  TImplodeResult Decode(uint16_t Flags, uint64_t Size, TDecodeSource& Source, TDecodeSink& Sink);
  uint64_t InputUsed() const { return bits_.Used(); }

 private:
  // A tree of Values leaves: nodes 0..Values-1 are the leaves, inner nodes
  // are numbered down from 2 * Values - 2 (the root).
  // The first kLookBits bits of a code, as they come, looked up at once:
  // a leaf reached within them, the inner node reached after all of them,
  // or a path that leads nowhere.
  static constexpr unsigned kLookBits = 8;
  enum TLookKind : uint8_t { kLeaf, kInner, kNowhere };
  struct TLook {
    int16_t Node;
    uint8_t Bits;  // bits to take (kLeaf), else kLookBits
    TLookKind Kind;
  };
  struct TTree {
    int16_t Child[511][2];
    int Values = 0;
    int Root = 0;
    TLook Look[1u << kLookBits];
  };
  TImplodeResult ReadTree(TTree& T, int Values);
  static void BuildLookup(TTree& T);
  int32_t DecodeValue(const TTree& T);  // -1 truncated, -2 no such path

  TLsbBits bits_;
  TOutBuffer out_;
  TTree lit_{}, len_{}, dist_{};
  uint8_t window_[kMaxWindow] = {};
};
