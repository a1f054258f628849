// Both CRCs by slicing: T[k][i] is the register after byte i followed by k
// zero bytes, so 8 input bytes advance the register with 8 independent
// lookups. Both are reflected, so the 16-bit register folds into the first
// two of the 8 bytes just as the 32-bit one folds into the first four.
#include "decode/Crc.h"

#include <cstring>

namespace {

struct TSlices {
  uint32_t t[8][256];
};
struct TCrc16Table {
  uint16_t t[8][256];
};

constexpr TSlices MakeCrc32Slices() {
  TSlices t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t.t[0][i] = c;
  }
  for (int k = 1; k < 8; ++k)
    for (uint32_t i = 0; i < 256; ++i)
      t.t[k][i] = t.t[0][t.t[k - 1][i] & 0xFF] ^ (t.t[k - 1][i] >> 8);
  return t;
}

constexpr TSlices kSlices = MakeCrc32Slices();

// Table entry i is the CRC of the single byte i from a zero register,
// computed bit by bit: when the low bits of register and data differ, the
// polynomial is folded in.
constexpr TCrc16Table MakeCrc16Table() {
  TCrc16Table t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = 0, data = i;
    for (int k = 0; k < 8; ++k) {
      crc = ((crc ^ data) & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
      data >>= 1;
    }
    t.t[0][i] = uint16_t(crc);
  }
  for (int k = 1; k < 8; ++k)
    for (unsigned i = 0; i < 256; ++i)
      t.t[k][i] = uint16_t(t.t[0][t.t[k - 1][i] & 0xFF] ^ (t.t[k - 1][i] >> 8));
  return t;
}

constexpr TCrc16Table kCrc16 = MakeCrc16Table();

inline uint32_t Load32LE(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

const uint32_t (&kCrc32Table)[256] = kSlices.t[0];
const uint16_t (&kCrc16Table)[256] = kCrc16.t[0];

namespace {

// Advances a reflected register of up to 32 bits with its slice tables.
template <class T>
uint32_t SliceUpdate(uint32_t Crc, const void* Data, size_t Size, const T (&t)[8][256]) {
  const uint8_t* p = static_cast<const uint8_t*>(Data);
  // Byte steps up to a 4-byte boundary keep the word loads aligned on
  // targets where that matters.
  while (Size && (reinterpret_cast<uintptr_t>(p) & 3)) {
    Crc = t[0][(Crc ^ *p++) & 0xFF] ^ (Crc >> 8);
    --Size;
  }
  while (Size >= 8) {
    uint32_t a = Load32LE(p) ^ Crc;
    uint32_t b = Load32LE(p + 4);
    Crc = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^
          t[3][b & 0xFF] ^ t[2][(b >> 8) & 0xFF] ^ t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
    p += 8;
    Size -= 8;
  }
  while (Size--) Crc = t[0][(Crc ^ *p++) & 0xFF] ^ (Crc >> 8);
  return Crc;
}

}  // namespace

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(VOR_CRC_GENERIC)
#include <immintrin.h>

#include "decode/CpuFeatures.h"

namespace {

// Folds 64 bytes at a time with carry-less multiplies (four 128-bit lanes),
// then the lanes into one, 16 bytes at a time, and reduces the last 128
// bits to the 32-bit register (Barrett). The constants are powers of x
// modulo the reflected polynomial: x^(4*128+32), x^(4*128-32) for the
// 64-byte fold, x^(128+32), x^(128-32) for the 16-byte fold, x^64, and the
// polynomial with its Barrett quotient. REQUIRES: Size >= 64, a multiple
// of 16.
#define VOR_CLMUL __attribute__((target("pclmul,sse4.1")))

VOR_CLMUL inline __m128i Load128(const uint8_t* q) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// X (the high and low 64 bits times their constants in K) added to Next.
VOR_CLMUL inline __m128i Fold128(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), next),
                       _mm_clmulepi64_si128(x, k, 0x00));
}

VOR_CLMUL uint32_t ClmulUpdate(uint32_t Crc, const uint8_t* p, size_t Size) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5k0 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  __m128i x1 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(int(Crc)));
  __m128i x2 = Load128(p + 16), x3 = Load128(p + 32), x4 = Load128(p + 48);
  p += 64;
  Size -= 64;
  for (; Size >= 64; p += 64, Size -= 64) {
    x1 = Fold128(x1, k1k2, Load128(p));
    x2 = Fold128(x2, k1k2, Load128(p + 16));
    x3 = Fold128(x3, k1k2, Load128(p + 32));
    x4 = Fold128(x4, k1k2, Load128(p + 48));
  }
  x1 = Fold128(x1, k3k4, x2);
  x1 = Fold128(x1, k3k4, x3);
  x1 = Fold128(x1, k3k4, x4);
  for (; Size >= 16; p += 16, Size -= 16) x1 = Fold128(x1, k3k4, Load128(p));
  // 128 bits to 64, then 64 to 32 by Barrett reduction.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4),
                     _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5k0, 0x00));
  __m128i x2b = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
  x2b = _mm_clmulepi64_si128(_mm_and_si128(x2b, low32), poly, 0x00);
  return uint32_t(_mm_extract_epi32(_mm_xor_si128(x1, x2b), 1));
}

bool HasClmul() { return cpu::HasClmulSse41(); }

}  // namespace

uint32_t Crc32Update(uint32_t Crc, const void* Data, size_t Size) {
  static const bool clmul = HasClmul();
  if (clmul && Size >= 64) {
    const uint8_t* p = static_cast<const uint8_t*>(Data);
    const size_t bulk = Size & ~size_t(15);
    Crc = ClmulUpdate(Crc, p, bulk);
    return SliceUpdate(Crc, p + bulk, Size - bulk, kSlices.t);
  }
  return SliceUpdate(Crc, Data, Size, kSlices.t);
}
#else
uint32_t Crc32Update(uint32_t Crc, const void* Data, size_t Size) {
  return SliceUpdate(Crc, Data, Size, kSlices.t);
}
#endif

uint16_t Crc16Update(uint16_t Crc, const void* Data, size_t Size) {
  return uint16_t(SliceUpdate(Crc, Data, Size, kCrc16.t));
}
