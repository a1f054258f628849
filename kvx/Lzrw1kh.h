// Item compression: the LZRW1/KH codec of stored database values.
//
// Stored form of a compressed value (it occupies the entry's Size bytes in
// the data section): the value cut into chunks of 32768 bytes, the last one
// holding the rest (an empty value has no chunks), each chunk one record:
//
// | Offset | Size | Meaning                                               |
// |--------|------|-------------------------------------------------------|
// | 0      | 2    | B: block length, little-endian (1..32769)             |
// | 2      | B    | block                                                 |
//
// Block:
//
// | Offset | Size  | Meaning                                              |
// |--------|-------|------------------------------------------------------|
// | 0      | 1     | kind: 0x80 stored; anything else (0x40 written)       |
// |        |       | compressed                                           |
// | 1      | B - 1 | stored: the chunk's bytes. Compressed: groups        |
//
// A group is a 16-bit control word, high byte first, then up to 16 items;
// bit 15 describes the first item: 0 a literal, 1 a copy or a run. The low
// bits of the last group's control word that describe no item are 0.
//
// | Item    | Bytes          | Meaning                                      |
// |---------|----------------|----------------------------------------------|
// | literal | b0             | the byte b0                                  |
// | copy    | b0 b1          | d = b0*16 + (b1>>4) in 1..4095, n = (b1&15)+3 |
// |         |                | : the n bytes starting d back in the output,  |
// |         |                | one at a time (may overlap what it produces)  |
// | run     | b0 b1 b2 b3    | b0 = 0, b1>>4 = 0 (distance field 0): byte b3 |
// |         |                | repeated (b1*256 + b2) + 16 times             |
//
// A block expands to at most 32768 bytes. This codec is part of the file
// format: CompressBlock's output is fixed byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rtl/Streams.h"

namespace kvx {

constexpr int kLzChunk = 32768;            // bytes of value per block
constexpr int kLzMaxBlock = kLzChunk + 1;  // largest block (stored form)
constexpr int kLzBlockSlack = 6;           // a compressed attempt's overrun
constexpr int kLzHashSlots = 4096;

// Compresses Source[0..Count) into Block and returns the block's length:
// the compressed form when it is no longer than Count, else the stored form
// (0x80 and the Count bytes, Count + 1 in all).
// REQUIRES: 0 <= Count <= kLzChunk; Block holds Count + kLzBlockSlack bytes;
// Hash holds kLzHashSlots slots (any contents: it is reset here).
// Reads nothing outside Source[0..Count).
int CompressBlock(const uint8_t* Source, int Count, uint8_t* Block, int16_t* Hash);

// Expands Block[0..B) into Out (kLzChunk bytes) and returns the number of
// bytes produced, or -1 when the block is damaged: an item cut off by the
// block's end, a copy reaching before the start of the output, or output
// beyond kLzChunk bytes. Never reads or writes outside the two buffers.
// A block of 0 or 1 bytes produces nothing.
int ExpandBlock(const uint8_t* Block, int B, uint8_t* Out);

// Writes the stored form of all of Source (from position 0) to Dest at its
// position and returns the number of bytes written (the value's Size).
// Raises EKVXNoCompress "Insufficient memory to compress or expand" when the
// work areas cannot be had; stream errors propagate.
int64_t CompressStream(TMemoryStream& Source, TStream& Dest);

// Reads a stored form of Size bytes from Source's position and writes the
// expanded value to Dest from position 0 (Dest is not emptied first: bytes
// beyond the value stay); Dest ends at position 0. Raises EKVXNoCompress
// when memory is short, EKVXIndexError "The compressed value is damaged"
// for a block that runs past Size, a block longer than kLzMaxBlock, or a
// damaged block (ExpandBlock); EReadError when Source ends early.
void ExpandStream(TStream& Source, TMemoryStream& Dest, int64_t Size);

}  // namespace kvx
