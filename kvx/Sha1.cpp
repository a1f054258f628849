/*
 * Computes a SHA-1 digest incrementally. Update feeds whole 64-byte blocks to Compress, straight
 * from the caller's memory where it can, and keeps the remainder in buffer_ for the next call.
 * Final sends its padding through Update as well, so the last block takes the same path, then
 * writes out h_.
 */
#include "kvx/Sha1.h"

#include <algorithm>
#include <cstring>

#include "rtl/Coding.h"

namespace kvx {
namespace {

// n must be 1 to 31: at 0 the right shift would be by 32, which is undefined for a 32-bit value.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void TSha1::Reset() {
  h_[0] = 0x67452301u;
  h_[1] = 0xEFCDAB89u;
  h_[2] = 0x98BADCFEu;
  h_[3] = 0x10325476u;
  h_[4] = 0xC3D2E1F0u;
  length_ = 0;
  used_ = 0;
}

// One 512-bit block: the 80-word schedule and the four rounds of 20 steps.
void TSha1::Compress(const uint8_t* Block) {
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) w[t] = rtl::GetU32BE(Block + 4 * t);
  for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f, k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    uint32_t temp = Rotl(a, 5) + f + e + w[t] + k;
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = temp;
  }
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
}

void TSha1::Update(const void* Data, size_t Count) {
  const uint8_t* p = static_cast<const uint8_t*>(Data);
  length_ += Count;
  if (used_ > 0) {
    size_t take = std::min(Count, sizeof(buffer_) - used_);
    std::memcpy(buffer_ + used_, p, take);
    used_ += take;
    p += take;
    Count -= take;
    if (used_ < sizeof(buffer_)) return;
    Compress(buffer_);
    used_ = 0;
  }
  for (; Count >= 64; p += 64, Count -= 64) Compress(p);
  // No bytes are waiting at this point, so the tail of under 64 bytes goes to the start of
  // buffer_.
  if (Count > 0) std::memcpy(buffer_, p, Count);
  used_ = Count;
}

TSha1Digest TSha1::Final() {
  // Padding: one 1 bit, zeros up to 56 bytes mod 64, the length in bits
  // as a big-endian 64-bit number.
  uint64_t bits = length_ * 8;
  uint8_t pad[72] = {0x80};
  // used_ + padLen + 8 is a multiple of 64: 55 gives padLen 1 and one block, 56 gives 64 and two
  // blocks, filling all 72 bytes of pad. The bit count is taken beforehand because Update advances
  // length_.
  size_t padLen = (used_ < 56) ? 56 - used_ : 120 - used_;
  for (int i = 0; i < 8; ++i) pad[padLen + i] = uint8_t(bits >> (56 - 8 * i));
  Update(pad, padLen + 8);
  TSha1Digest digest;
  for (int i = 0; i < 5; ++i) {
    digest[4 * i] = uint8_t(h_[i] >> 24);
    digest[4 * i + 1] = uint8_t(h_[i] >> 16);
    digest[4 * i + 2] = uint8_t(h_[i] >> 8);
    digest[4 * i + 3] = uint8_t(h_[i]);
  }
  return digest;
}

TSha1Digest Sha1(const void* Data, size_t Count) {
  TSha1 h;
  h.Update(Data, Count);
  return h.Final();
}

}  // namespace kvx
