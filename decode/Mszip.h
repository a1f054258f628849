// The decoding of one cabinet folder's data blocks (stored, MSZIP or LZX)
// into a sink, block by block, from the packed bytes of each.
//
// Compression type 0 (none): the packed bytes are the data. Type 1 (MSZIP):
// the packed bytes are "CK" and one deflate stream ending in a final block;
// the 32 KiB history carries over from block to block within a folder, so a
// block's back-references reach into the previous blocks. Type 3 (LZX, the
// window size in bits 8..12 of the type word): each block is one frame of a
// stream that runs through the folder (decode/Lzx.h).
//
// This module knows nothing of how the blocks are stored: the caller reads
// them (archive/CabRecords.h) and hands over their packed bytes, and decoded
// bytes go to the caller's sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decode/Inflate.h"
#include "decode/Lzx.h"

// Compression types (low 4 bits of the folder record's type word).
enum : uint16_t { kCabCompNone = 0, kCabCompMszip = 1, kCabCompQuantum = 2, kCabCompLzx = 3 };
constexpr uint16_t kCabCompMask = 0x000F;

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
