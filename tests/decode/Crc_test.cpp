// CRC-32 and CRC-16/ARC: the catalogue check values, the byte tables
// against their bit-by-bit definition, and piecewise updates at every
// alignment against a bitwise reference.
#include "decode/Crc.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

uint32_t BitwiseCrc32(uint32_t crc, const uint8_t* p, size_t n) {
  while (n--) {
    crc ^= *p++;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

uint16_t BitwiseCrc16(uint16_t crc, const uint8_t* p, size_t n) {
  while (n--) {
    crc ^= *p++;
    for (int k = 0; k < 8; ++k) crc = uint16_t((crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1);
  }
  return crc;
}

TEST(Crc, CheckValues) {
  const char* s = "123456789";
  EXPECT_EQ(Crc32(s, 9), 0xCBF43926u);
  EXPECT_EQ(Crc16(s, 9), 0xBB3D);
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
  EXPECT_EQ(Crc16(nullptr, 0), 0);
  EXPECT_EQ(Crc32Update(kCrc32Init, nullptr, 0), kCrc32Init);
  // The register form: the stored CRC is the complement of the register.
  EXPECT_EQ(Crc32Final(Crc32Update(kCrc32Init, s, 9)), 0xCBF43926u);
  uint32_t r = kCrc32Init;
  uint16_t r16 = kCrc16Init;
  for (int i = 0; i < 9; ++i) {
    r = Crc32Byte(r, uint8_t(s[i]));
    r16 = Crc16Byte(r16, uint8_t(s[i]));
  }
  EXPECT_EQ(Crc32Final(r), 0xCBF43926u);
  EXPECT_EQ(r16, 0xBB3D);
}

TEST(Crc, TablesFollowTheirDefinition) {
  for (unsigned i = 0; i < 256; ++i) {
    const uint8_t b = uint8_t(i);
    ASSERT_EQ(kCrc32Table[i], BitwiseCrc32(0, &b, 1)) << i;
    ASSERT_EQ(kCrc16Table[i], BitwiseCrc16(0, &b, 1)) << i;
  }
}

TEST(Crc, PiecewiseUpdatesAtAnyAlignment) {
  std::vector<uint8_t> data(3000);
  std::mt19937 rng(7);
  for (auto& b : data) b = uint8_t(rng());
  for (size_t start = 0; start < 9; ++start) {
    // Lengths about the 64- and 16-byte steps of the folding path too.
    for (size_t len :
         {size_t(0), size_t(1), size_t(7), size_t(8), size_t(9), size_t(63), size_t(64), size_t(65),
          size_t(79), size_t(80), size_t(127), size_t(128), size_t(143), size_t(2991)}) {
      const uint8_t* p = data.data() + start;
      const uint32_t want32 = BitwiseCrc32(kCrc32Init, p, len);
      const uint16_t want16 = BitwiseCrc16(kCrc16Init, p, len);
      ASSERT_EQ(Crc32Update(kCrc32Init, p, len), want32) << start << " " << len;
      ASSERT_EQ(Crc16Update(kCrc16Init, p, len), want16) << start << " " << len;
      for (size_t cut = 0; cut <= len; cut += 1 + len / 5) {
        ASSERT_EQ(Crc32Update(Crc32Update(kCrc32Init, p, cut), p + cut, len - cut), want32);
        ASSERT_EQ(Crc16Update(Crc16Update(kCrc16Init, p, cut), p + cut, len - cut), want16);
      }
    }
  }
}

}  // namespace
