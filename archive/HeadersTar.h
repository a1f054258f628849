// TAR header block, as a plain struct over its 512 bytes. Numbers are octal
// text read with OctalToInt (every "0"-"7" counts, all else is skipped).
//
// The archive is a run of 512-byte blocks: a header block, then the entry's
// data padded to a multiple of 512. The list ends at the first header whose
// name field, without leading and trailing bytes of value 32 or less, is
// empty (an all-zero block, for one).
//   Offset  Size  Meaning
//   0       100   name, NUL-padded
//   100     8     mode
//   108     8     owner id
//   116     8     group id
//   124     12    size in bytes (base-256 when its first byte is 0x80 or
//                 above: see TarBase256)
//   136     12    modification time, seconds since 1970-01-01 UTC (also
//                 base-256 when so marked)
//   148     8     header checksum: the sum of all 512 bytes as unsigned
//                 values (older writers: signed) with this field counted
//                 as eight spaces
//   156     1     type: NUL or "0" file, "1" hard link, "2" symbolic link,
//                 "5" folder, "V" volume label; "L" / "K" a GNU long name /
//                 long link name for the next entry (the data holds it);
//                 "x" a pax header for the next entry, "g" a global one
//   157     100   link name
//   257     6     magic: "ustar" NUL (POSIX) or "ustar " (GNU, with
//                 version " " NUL)
//   263     2     version
//   265     32    owner name
//   297     32    group name
//   329     8     device major
//   337     8     device minor
//   345     155   POSIX: name prefix, joined to the name with "/"; GNU
//                 headers keep other fields here
//   500     12    padding
// The next header starts at header + 512 + size rounded up to 512.
//
// A pax header's data is a run of records "LEN KEY=VALUE\n", LEN being the
// decimal length of the whole record; the key "path" gives the next entry's
// name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

constexpr size_t kTarBlock = 512;

enum : char {
  kTarTypeFile = '0',
  kTarTypeHardLink = '1',
  kTarTypeDir = '5',
  kTarTypeVolume = 'V',
  kTarTypeGnuLongName = 'L',
  kTarTypeGnuLongLink = 'K',
  kTarTypePax = 'x',
  kTarTypePaxGlobal = 'g',
};

// A view of one header block (the caller keeps the 512 bytes).
struct TTarHeader {
  const uint8_t* Block = nullptr;  // 512 bytes

  const char* Field(size_t Offset) const { return reinterpret_cast<const char*>(Block + Offset); }
  const char* Name() const { return Field(0); }             // 100 bytes
  const char* SizeField() const { return Field(124); }      // 12 bytes
  const char* MTimeField() const { return Field(136); }     // 12 bytes
  const char* ChecksumField() const { return Field(148); }  // 8 bytes
  char Type() const { return static_cast<char>(Block[156]); }
  const char* Prefix() const { return Field(345); }  // 155 bytes
  // POSIX ustar (magic "ustar" NUL): only then does offset 345 hold a prefix.
  bool IsPosixUstar() const { return std::memcmp(Block + 257, "ustar\0", 6) == 0; }
  // A regular file or a hard link: the entries a listing shows.
  bool IsFileEntry() const {
    char t = Type();
    return t == 0 || t == kTarTypeFile || t == kTarTypeHardLink;
  }
  // The sum of the 512 bytes with the checksum field counted as spaces.
  uint32_t ActualChecksum() const {
    uint32_t sum;
    int32_t signedSum;
    Checksums(sum, signedSum);
    return sum;
  }
  // The same sum over the bytes taken as signed values, as some older
  // writers computed it (it differs only when a byte is 128 or above).
  int32_t SignedChecksum() const {
    uint32_t sum;
    int32_t signedSum;
    Checksums(sum, signedSum);
    return signedSum;
  }
  // Both sums in one pass, 8 bytes at a time: a byte taken as signed is
  // 256 less than taken as unsigned when its high bit is set, so the
  // signed sum is the unsigned one less 256 for each such byte.
  void Checksums(uint32_t& Unsigned, int32_t& Signed) const {
    constexpr uint64_t kLow = 0x00FF00FF00FF00FFull, kHigh = 0x0101010101010101ull;
    // 16-bit lanes of byte pairs (64 words: at most 64 * 510 per lane) and
    // 8-bit lanes of high bits (at most 64 per lane): neither overflows.
    uint64_t pairs = 0, highs = 0;
    for (size_t i = 0; i < kTarBlock; i += 8) {
      uint64_t w;
      std::memcpy(&w, Block + i, 8);
      pairs += (w & kLow) + ((w >> 8) & kLow);
      highs += (w >> 7) & kHigh;
    }
    // Lanes added up: the totals (at most 512 * 255 and 512) need wider
    // lanes first.
    const uint64_t quads =
        (pairs & 0x0000FFFF0000FFFFull) + ((pairs >> 16) & 0x0000FFFF0000FFFFull);
    uint32_t sum = uint32_t(quads) + uint32_t(quads >> 32);
    const uint64_t highPairs = (highs & kLow) + ((highs >> 8) & kLow);
    uint32_t high = uint32_t((highPairs * 0x0001000100010001ull) >> 48);
    // The checksum field itself (148..155) counts as blanks.
    for (size_t i = 148; i < 156; ++i) {
      sum -= Block[i];
      high -= Block[i] >> 7;
    }
    sum += 8 * 32u;
    Unsigned = sum;
    Signed = int32_t(sum) - int32_t(256 * high);
  }
};

// A numeric field in base-256, the form GNU tar writes for values its octal
// text cannot hold (sizes of 8 GiB and more, times before 1970): the first
// byte has its high bit set, and the field without that bit is a big-endian
// two's-complement number (first byte 0x80: positive, 0xFF: negative).
// False when the field is octal text. A value beyond 64 bits saturates.
inline bool TarBase256(const char* Field, size_t Width, int64_t& Value) {
  const auto* p = reinterpret_cast<const uint8_t*>(Field);
  if (Width == 0 || !(p[0] & 0x80)) return false;
  const bool negative = (p[0] & 0x40) != 0;
  uint64_t v = negative ? (~uint64_t(0) << 7) | (p[0] & 0x7Fu) : (p[0] & 0x7Fu);
  for (size_t i = 1; i < Width; ++i) {
    const int64_t top = int64_t(v) >> 55;  // what the shift would push out
    if (top != 0 && top != -1) {
      Value = negative ? INT64_MIN : INT64_MAX;
      return true;
    }
    v = (v << 8) | p[i];
  }
  Value = int64_t(v);
  return true;
}

// The text of a fixed-width field up to its first NUL.
inline std::string TarFieldText(const char* Field, size_t Width) {
  const void* z = std::memchr(Field, 0, Width);
  return std::string(Field, z ? static_cast<const char*>(z) - Field : Width);
}
