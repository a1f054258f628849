// ARC's squeezed data (type 4): a Huffman tree stored in front of the codes.
// The run-length coding that follows it is decode/Rle90.h's.
//
// Format notes. A signed 16-bit node count (0-256), then that many nodes,
// each two signed 16-bit children: for the bit 0 and the bit 1. A child of
// 0 or more is the index of another node; a negative child v ends the walk:
// -257 marks the end of the data, any other is the byte -(v + 1). Decoding
// starts at node 0 for each byte and takes the bits least significant first
// from successive packed bytes. With a count of 0, node 0 is a pair of end
// markers. The end of the packed data also ends decoding.
//
// Limits: a child that names a node beyond those stored ends the entry
// with BadTree (the tree has no meaning there).
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/OutBuffer.h"
#include "decode/Source.h"

enum class TSqueezeResult : uint8_t {
  Ok,           // the end marker or the end of the data ended the stream
  BadTree,      // node count outside 0-256, or a child beyond the nodes
  Truncated,    // the data ended inside the tree
  WriteFailed,  // the sink refused a piece
};

class TSqueeze {
 public:
  static constexpr int kMaxNodes = 256;
  TSqueezeResult Decode(TDecodeSource& Source, TDecodeSink& Sink);
  uint64_t InputUsed() const { return in_.Used(); }

 private:
  TByteIn in_;
  TOutBuffer out_;
  int16_t child_[kMaxNodes][2] = {};
};
