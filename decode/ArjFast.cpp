#include "decode/ArjFast.h"

namespace {

constexpr size_t kHist = 16384;  // P + 1 <= 2^13 - 512 + 8191 + 1

// Counts leading 1-bits, at most Max; the 0-bit that ends a shorter run is
// consumed with them. REQUIRES: at least Max bits in the reader.
inline unsigned Ones(TMsbBits& In, unsigned Max) {
  const uint32_t top = In.Peek(Max);
  unsigned n = 0;
  while (n < Max && (top & (1u << (Max - 1 - n)))) ++n;
  In.Skip(n < Max ? n + 1 : n);
  return n;
}

}  // namespace

TLzResult TArjFastDecoder::Decode(TDecodeSource& Source, TDecodeSink& Sink, uint64_t Size) {
  in_.Reset(Source);
  win_.Reset(Sink, kHist);
  uint8_t* const base = win_.Base();
  size_t at = win_.pos_;
  uint64_t left = Size;
  while (left != 0) {
    // A symbol takes at most 7 + 7 + 4 + 13 bits.
    if (in_.Count() < 32) in_.Fill();
    const unsigned w = Ones(in_, 7);
    const uint32_t l = (1u << w) - 1 + in_.Take(w);
    if (l == 0) {
      const uint8_t byte = uint8_t(in_.Take(8));
      // A symbol made of padding bits means the packed data were cut.
      if (in_.Overrun()) break;
      base[at++] = byte;
      --left;
    } else {
      const unsigned pw = 9 + Ones(in_, 4);
      const size_t dist = (size_t(1) << pw) - 512 + in_.Take(pw) + 1;
      if (in_.Overrun()) break;
      size_t n = l + 2;
      if (n > left) n = size_t(left);
      TLzWindow::Copy(base + at, dist, n);
      at += n;
      left -= n;
    }
    if (at >= win_.limit_) {
      win_.pos_ = at;
      if (!win_.Slide()) break;
      at = win_.pos_;
    }
  }
  win_.pos_ = at;
  win_.Flush();
  if (win_.Failed()) return TLzResult::WriteFailed;
  return in_.Overrun() ? TLzResult::Truncated : TLzResult::Ok;
}
