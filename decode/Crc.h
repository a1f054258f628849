// The two checksums of the archive formats.
//
// CRC-32 (ZIP, GZIP, ARJ): the reflected CRC-32 of ZIP and gzip, polynomial
// 0xEDB88320. The register starts at kCrc32Init (all ones) before an entry;
// the stored value is the complement of the final register (Crc32Final).
//
// CRC-16 (LHA, ZOO, ARC): CRC-16/ARC, reflected polynomial 0xA001. The
// register starts at kCrc16Init (0); the stored value is the register itself.
//
// The Update functions take and return the raw register, so a caller may
// feed an entry in pieces of any size:
//   uint32_t r = kCrc32Init;
//   r = Crc32Update(r, a, na); r = Crc32Update(r, b, nb);
//   ok = Crc32Final(r) == stored;
// Data may be null when Size is 0. All functions are pure and thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kCrc32Init = 0xFFFFFFFFu;
constexpr uint16_t kCrc16Init = 0;

// Byte tables: entry i is the register after feeding byte i to a zero
// register (table[(crc ^ b) & 0xFF] ^ (crc >> 8) advances by one byte).
extern const uint32_t (&kCrc32Table)[256];
extern const uint16_t (&kCrc16Table)[256];

// Advances the CRC-32 register over Size bytes.
uint32_t Crc32Update(uint32_t Crc, const void* Data, size_t Size);
inline uint32_t Crc32Final(uint32_t Crc) { return ~Crc; }
// The stored form of the CRC-32 of one whole buffer.
inline uint32_t Crc32(const void* Data, size_t Size) {
  return Crc32Final(Crc32Update(kCrc32Init, Data, Size));
}

// Advances the CRC-16 register over Size bytes.
uint16_t Crc16Update(uint16_t Crc, const void* Data, size_t Size);
inline uint16_t Crc16(const void* Data, size_t Size) { return Crc16Update(kCrc16Init, Data, Size); }

// One byte at a time, for decoders' callers that already loop per byte.
inline uint32_t Crc32Byte(uint32_t Crc, uint8_t B) {
  return kCrc32Table[(Crc ^ B) & 0xFF] ^ (Crc >> 8);
}
inline uint16_t Crc16Byte(uint16_t Crc, uint8_t B) {
  return uint16_t(kCrc16Table[(Crc ^ B) & 0xFF] ^ (Crc >> 8));
}
