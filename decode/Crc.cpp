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

uint32_t Crc32Update(uint32_t Crc, const void* Data, size_t Size) {
  return SliceUpdate(Crc, Data, Size, kSlices.t);
}

uint16_t Crc16Update(uint16_t Crc, const void* Data, size_t Size) {
  return uint16_t(SliceUpdate(Crc, Data, Size, kCrc16.t));
}
