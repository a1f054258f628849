// SHA-1 (FIPS 180-1): the digest of password protection.
//
// Incremental: Update any number of times, then Final once; the digest
// bytes are in the standard's order (H0 high byte first ... H4 low byte
// last). Messages up to 2^61 - 1 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kvx {

using TSha1Digest = std::array<uint8_t, 20>;

class TSha1 {
 public:
  TSha1() { Reset(); }
  void Reset();
  void Update(const void* Data, size_t Count);
  // The digest of everything given since the last Reset; the object must be
  // Reset before further use.
  TSha1Digest Final();

 private:
  void Compress(const uint8_t* Block);

  uint32_t h_[5];
  uint64_t length_;  // bytes hashed
  uint8_t buffer_[64];
  size_t used_;  // bytes waiting in buffer_
};

TSha1Digest Sha1(const void* Data, size_t Count);

}  // namespace kvx
