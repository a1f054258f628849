// The two ends every decoder in decode/ works between: a pull source of
// packed bytes and a sink of decoded bytes. Decoders do no file I/O, keep no
// CRC and fire no events; the extraction run implements both ends over the
// archive and the output file, tests and fuzz targets over memory.
//
// The shape of a decoder here (inflate, the MSZIP block reader, and every
// method decoder that joins them):
//  - One class per method family, made once per run and reused per entry:
//    tables, window and buffers are members, sized at construction (the only
//    place a decoder may throw, std::bad_alloc); a Reset()/Start() begins a
//    new entry or folder; Decode(Source, Sink, ...) runs one stream until it
//    ends, the source runs dry or the sink refuses. Sizes a format stores
//    (the uncompressed size an LZ stream stops at) are arguments.
//  - The result is a small closed enum class of its own, TFooResult: Ok, then
//    one value per way the stream can fail, named for what the format means
//    (BadBlock, BadTree, Truncated) plus WriteFailed when the sink refused.
//    Add what the caller needs to tell failures apart as an accessor (as
//    TInflate::LastBlock), and a Detail() text for diagnostics if useful.
//  - No message ids, no E_RAISE, no texts of the system's message table: the
//    extraction run maps each result enum to the system's message ids and
//    entry outcomes at its boundary, one function per enum, in
//    extract/DecodeResults.h.
//  - Depends on rtl only; no file I/O, no CRC (the run's sink keeps it), no
//    progress (the run's source sees every pull), no events. Exceptions
//    thrown by the source or the sink pass through the decoder untouched;
//    the next Reset()/Start() makes it usable again.
//  - A decoder never reads past what the source hands out and never writes
//    outside its own buffers; damaged input ends in a result, never in
//    output without bound.
#pragma once

#include <cstddef>
#include <cstdint>

// Packed bytes, pulled by the decoder whenever it has used up the previous
// piece. A source that reports progress may hand out pieces cut at its
// progress points; pieces of any size (also 1 byte) are fine.
class TDecodeSource {
 public:
  virtual ~TDecodeSource() = default;
  // Points Data at the next piece of packed bytes and returns its size.
  // 0 means the packed data are exhausted; later calls must return 0 too.
  // The bytes must stay valid until the next Pull or until the decode call
  // that pulled them returns.
  virtual size_t Pull(const uint8_t*& Data) = 0;
};

// Decoded bytes, handed over in order.
class TDecodeSink {
 public:
  virtual ~TDecodeSink() = default;
  // Takes Size bytes (Size > 0). False when they could not all be written
  // (disk full): the decoder then stops with WriteFailed.
  virtual bool Write(const uint8_t* Data, size_t Size) = 0;
};

// A source over one span of memory, handed out in pieces of at most Piece
// bytes (0: all at once). The span must outlive the source.
class TDecodeSpanSource : public TDecodeSource {
 public:
  TDecodeSpanSource(const void* Data, size_t Size, size_t Piece = 0)
      : p_(static_cast<const uint8_t*>(Data)), left_(Size), piece_(Piece) {}
  size_t Pull(const uint8_t*& Data) override;

 private:
  const uint8_t* p_;
  size_t left_;
  size_t piece_;
};
