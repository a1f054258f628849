// The two ends every decoder in decode/ works between: a pull source of
// packed bytes and a sink of decoded bytes. Decoders do no file I/O, keep no
// CRC and fire no events; the extraction run implements both ends over the
// archive and the output file, tests and fuzz targets over memory.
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
