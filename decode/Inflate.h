// Inflate: the decoder of deflate streams (RFC 1951), as found in ZIP
// entries (method 8), GZIP members and the CFDATA blocks of MSZIP cabinets.
//
// The decoder is a class over a pull source of packed bytes and an output
// destination; it does no file I/O, computes no CRC and fires no events. The
// extraction run feeds it, counts bytes, checks the CRC and reports.
//
// Two ways to take the output:
//  - Decode(Source, Sink): the decoder owns the sliding window (32 KiB of
//    history plus room for new output) and hands decoded bytes to the sink
//    in pieces of exactly PieceSize bytes (the last piece of a stream may be
//    shorter). History survives the call: a later Decode continues the same
//    window until Reset(). This is the MSZIP case: each CFDATA block is a
//    separate deflate stream starting at a byte boundary of fresh input,
//    whose back-references reach into the previous blocks' 32 KiB.
//  - DecodeInto(Source, Out, Capacity, Produced): one stream straight into
//    the caller's contiguous buffer, which is also the window (no history
//    before Out[0]). Fastest when the whole output fits in memory.
//
// Limits and failures (each a TInflateResult; LastBlock() tells the kind of
// block the stream stopped in):
//  - block type 3, or a stored block whose NLEN is not the complement of
//    LEN: BadBlock;
//  - in a block with fixed codes, a code that does not decode (literal/
//    length codes 286 and 287, distance codes 30 and 31, a distance reaching
//    before the first byte of history): BadBlock;
//  - in a block with dynamic codes: more than 288 literal/length or more
//    than 32 distance codes: BadLengths; a code-length repeat running past
//    HLIT + HDIST lengths, a code set that is over-subscribed or does not
//    fill its code space (an incomplete set is
//    accepted only when its longest code is 1 bit long, i.e. a single
//    1-bit code, or when it has no codes at all), an invalid code while
//    decoding (as for fixed blocks, or a distance in a block that defines
//    no distance codes): IncompleteCodeSet;
//  - the packed data end while the stream still needs bits: Truncated.
//    The decoder never invents input, so a damaged stream cannot produce
//    output without bound;
//  - the sink refuses a piece: WriteFailed;
//  - DecodeInto only: the stream has more output than Capacity: NoSpace
//    (Out then holds the first Capacity bytes).
//
// Invariants:
//  1. Back-references never read outside the bytes produced since Reset()
//     (Decode) or since Out[0] (DecodeInto), at most 32768 bytes back.
//  2. Nothing is written outside the window buffer or Out[0..Capacity).
//  3. Input is consumed only as far as the stream needs, rounded up to a
//     byte at the end of the final block (InputUsed); the decoder may have
//     pulled further pieces from the source than it used.
//
// Not thread-safe; one object decodes one stream at a time. Objects are
// large (the window and tables, about 340 KiB): make one per run, not per
// entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "decode/Source.h"

enum class TInflateResult : uint8_t {
  Ok,                 // the block with the last-block flag was decoded
  BadBlock,           // block type 3, a bad stored length, a bad fixed code
  IncompleteCodeSet,  // a dynamic code set that does not fit, a bad code in it
  BadLengths,         // more literal/length or distance codes than exist
  Truncated,          // packed data exhausted while more bits were needed
  WriteFailed,        // the sink refused a piece
  NoSpace,            // DecodeInto: output larger than the capacity
};

// The kind of block a stream stopped in: None before the first block header
// (and after the final block), else the block type of its header.
enum class TInflateBlock : uint8_t { None, Stored, Fixed, Dynamic };

class TInflate {
 public:
  // The window hands output to sinks in pieces of PieceSize bytes;
  // REQUIRES: 1 <= PieceSize <= kMaxPiece.
  explicit TInflate(size_t PieceSize = 32768);
  ~TInflate();
  TInflate(const TInflate&) = delete;
  TInflate& operator=(const TInflate&) = delete;

  static constexpr size_t kWindowSize = 32768;  // deflate's history
  static constexpr size_t kMaxPiece = 131072;

  // Forgets the history of the window: the next Decode starts a new
  // sequence of streams (a ZIP entry, a GZIP member, a cabinet folder).
  void Reset();

  // Decodes one deflate stream from Source through the window into Sink,
  // continuing the history of earlier Decode calls since Reset(). All
  // output decoded before a failure is handed to Sink as well (except after
  // WriteFailed), so a caller sees as much of a damaged entry as decoded.
  TInflateResult Decode(TDecodeSource& Source, TDecodeSink& Sink);

  // Decodes one deflate stream from Source into Out[0..Capacity); Produced
  // receives the number of bytes written, also on failure. Does not use or
  // change the window of Decode.
  TInflateResult DecodeInto(TDecodeSource& Source, uint8_t* Out, size_t Capacity, size_t& Produced);

  // Packed bytes the last call consumed (Ok: up to the end of the stream,
  // rounded up to a whole byte).
  uint64_t InputUsed() const;

  // The result of the last call, and the block it stopped in: a refused
  // piece during a fixed or dynamic block says Fixed or Dynamic; one during
  // a stored block says Stored; one of the output left after the final
  // block, None. Always None after Ok.
  TInflateResult LastResult() const { return result_; }
  TInflateBlock LastBlock() const { return kind_; }
  // A short English reason for the last failure, for diagnostics and tests
  // ("distance too far back", ...); "" after Ok.
  const char* Detail() const { return detail_; }

 private:
  struct TTables;

  TInflateResult Run(TDecodeSource& Source);
  TInflateResult DecodeStored();
  TInflateResult DecodeDynamicHeader();
  TInflateResult DecodeCodes(const uint32_t* Lit, const uint32_t* Dist);
  TInflateResult Fail(TInflateResult R, const char* Why);

  // Input: the current piece [in_, inEnd_) and the bit buffer.
  bool PullMore();
  bool Stitch();              // see Inflate.cpp
  bool Need(unsigned N);      // at least N (<= 57) bits in bitBuf_, or false
  uint32_t Bits(unsigned N);  // REQUIRES: Need(N)
  bool DecodeSlow(const uint32_t* Table, unsigned TableBits, uint32_t& Entry, uint32_t& Value);

  // Output: [histStart_, pos_) is history, pos_ < end_.
  bool MakeRoom();  // false: no room (NoSpace or WriteFailed recorded)
  bool FlushPieces(bool All);

  size_t piece_;
  std::unique_ptr<uint8_t[]> window_;
  std::unique_ptr<TTables> tables_;

  // Per call.
  TDecodeSource* source_ = nullptr;
  TDecodeSink* sink_ = nullptr;  // null: DecodeInto
  const uint8_t* in_ = nullptr;
  const uint8_t* inEnd_ = nullptr;
  bool sourceDone_ = false;
  uint64_t pulled_ = 0;
  uint64_t bitBuf_ = 0;  // bits not yet consumed, least significant first
  unsigned bitCount_ = 0;
  uint64_t used_ = 0;
  // Across a piece boundary: the current piece may be stitch_, holding
  // stitchTail_ bytes of the previous piece and then the first bytes of
  // the next one, whose bytes after those are [rest_, restEnd_).
  static constexpr size_t kStitchSize = 96;
  uint8_t stitch_[kStitchSize];
  size_t stitchTail_ = 0;
  const uint8_t* rest_ = nullptr;
  const uint8_t* restEnd_ = nullptr;

  // Output positions (into window_ or the caller's buffer).
  uint8_t* base_ = nullptr;       // start of the buffer
  uint8_t* histStart_ = nullptr;  // oldest byte a distance may reach
  uint8_t* pos_ = nullptr;        // next byte to write
  uint8_t* end_ = nullptr;        // end of the buffer's usable area
  uint8_t* flushed_ = nullptr;    // bytes before this went to the sink
  // Window state kept between Decode calls.
  size_t winPos_ = 0;
  size_t winHist_ = 0;

  TInflateBlock kind_ = TInflateBlock::None;
  TInflateResult result_ = TInflateResult::Ok;
  const char* detail_ = "";
};
