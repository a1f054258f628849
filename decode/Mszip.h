// Cabinet data blocks: their layout, their checksum, and the decoding of one
// folder's blocks (stored or MSZIP) into a sink.
//
// CFDATA — one data block of a folder: 8 bytes, the per-block reserve, then
// the packed bytes. The blocks of a folder follow one another directly from
// the folder's first-block position.
//
//   Offset  Size  Field
//   0       4     csum: checksum of bytes 4..7 and the packed bytes (not the
//                 reserve); 0 means "not computed"
//   4       2     cbData: packed bytes after the reserve
//   6       2     cbUncomp: bytes they unpack to (at most 32768); 0 marks a
//                 block split at the end of a cabinet whose packed bytes go on
//                 in the first block of the next cabinet's first folder
//   8       r     per-block reserve (r from the cabinet header)
//   8+r     n     packed bytes (n = cbData)
//
// Compression type 0 (none): the packed bytes are the data. Type 1 (MSZIP):
// the packed bytes are "CK" and one deflate stream ending in a final block;
// the 32 KiB history carries over from block to block within a folder, so a
// block's back-references reach into the previous blocks. Type 3 (LZX, the
// window size in bits 8..12 of the type word): each block is one frame of a
// stream that runs through the folder (decode/Lzx.h).
//
// This module does no file I/O of its own: blocks are read through a reader the
// caller positions, and decoded bytes go to the caller's sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <memory>

#include "decode/Inflate.h"
#include "decode/Lzx.h"
#include "rtl/Streams.h"

// Compression types (low 4 bits of the folder record's type word).
enum : uint16_t { kCabCompNone = 0, kCabCompMszip = 1, kCabCompQuantum = 2, kCabCompLzx = 3 };
constexpr uint16_t kCabCompMask = 0x000F;
constexpr size_t kCabDataHeaderSize = 8;

// The checksum of the format over Size bytes: the XOR of the data taken as
// little-endian 32-bit words, then of the 1 to 3 bytes left over taken as one
// number with the first of them most significant.
uint32_t CabChecksum(const void* Data, size_t Size, uint32_t Seed);

// One data block as read from a cabinet (or two pieces of a split block,
// joined). Data holds the packed bytes only.
struct TCabBlock {
  uint32_t StoredSum = 0;     // csum of the first piece
  uint16_t Uncompressed = 0;  // cbUncomp of the last piece read
  bool SumFailed = false;     // a piece whose non-zero csum does not match
  std::vector<uint8_t> Data;
};

// Reads the next block at the reader's position: the header, skipping
// Reserve bytes, then cbData packed bytes, appended to Block.Data (so the
// continuation of a split block is joined by calling it again on the same
// Block). Verifies the piece's checksum into Block.SumFailed. False when the
// block cannot be read whole (the file ends), or when the joined data would
// exceed kMaxJoined bytes.
constexpr size_t kCabMaxJoined = 2 * 65535;
bool ReadCabBlock(TBufferedReader& Source, uint8_t Reserve, TCabBlock& Block);

// Decodes the blocks of one folder, in order.
//
// Contract: Start() before a folder's first block; then per block Decode()
// (stored, MSZIP) or, when IsLzx(), DecodeLzx().
// Decoded bytes are handed to Sink in order, in pieces of at most 32768
// bytes; all output of a block has reached the sink when Decode returns.
class TCabFolderDecoder {
 public:
  TCabFolderDecoder();

  // Begins a folder of compression type Type (the whole type word). Returns
  // false for a type this decoder does not unpack (Quantum, an LZX window
  // outside 15..21, others).
  bool Start(uint16_t Type);
  bool IsLzx() const { return type_ == kCabCompLzx; }
  // Decodes one LZX block's packed bytes into its Uncompressed bytes.
  TLzxResult DecodeLzx(const uint8_t* Data, size_t Size, size_t Uncompressed, TDecodeSink& Sink);
  // Decodes one block's packed bytes. Ok, or how the block failed: for
  // MSZIP, inflate's result (LastBlock() tells the deflate block it stopped
  // in); for stored data, WriteFailed when the sink refused bytes.
  TInflateResult Decode(const uint8_t* Data, size_t Size, TDecodeSink& Sink);
  TInflateBlock LastBlock() const;
  // A short English reason for the last MSZIP or LZX failure ("" when none).
  const char* Detail() const;

 private:
  uint16_t type_ = kCabCompNone;
  TInflate inflate_;
  std::unique_ptr<TLzxDecoder> lzx_;  // made for the first LZX folder (a 2 MiB window)
};
