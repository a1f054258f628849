#include "decode/ArjFast.h"

#include <bit>

namespace {

constexpr size_t kHist = 16384;  // P + 1 <= 2^13 - 512 + 8191 + 1

// Counts leading 1-bits, at most Max; the 0-bit that ends a shorter run is
// consumed with them. REQUIRES: at least Max bits in the reader.
inline unsigned Ones(TMsbBits& In, unsigned Max) {
  // The Max bits at the top of a word: the zeros below them end the count.
  const unsigned n = unsigned(std::countl_one(In.Peek(Max) << (32 - Max)));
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
  // The reader in a local, so that its state can live in registers.
  TMsbBits in = in_;
  while (left != 0) {
    // A symbol takes at most 7 + 7 + 4 + 13 bits.
    if (in.Count() < 32) in.Fill();
    const unsigned w = Ones(in, 7);
    const uint32_t l = (1u << w) - 1 + in.Take(w);
    if (l == 0) {
      const uint8_t byte = uint8_t(in.Take(8));
      // A symbol made of padding bits means the packed data were cut.
      if (in.Overrun()) break;
      base[at++] = byte;
      --left;
    } else {
      const unsigned pw = 9 + Ones(in, 4);
      const size_t dist = (size_t(1) << pw) - 512 + in.Take(pw) + 1;
      if (in.Overrun()) break;
      win_.Match(at, dist, l + 2, left);
    }
    if (!win_.Room(at)) break;
  }
  in_ = in;
  return win_.Finish(at, in);
}
