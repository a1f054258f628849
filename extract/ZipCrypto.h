// Traditional PKWARE decryption of ZIP entries (the "ZipCrypto" of the
// PKWARE application note, section "Traditional PKWARE Decryption").
//
// Three 32-bit keys start at fixed values and are stirred by every byte of
// the password, then by every plain byte as it is recovered. An encrypted
// entry's packed data begin with a 12-byte encryption header; its last
// byte, once decrypted, equals a check byte the archive also stores in
// clear (the high byte of the entry's CRC-32, or of its DOS time when
// general-purpose flag bit 3 is set), which is how a candidate password is
// tested before any data are decoded. A wrong password passes this test
// with a chance of 1 in 256; the entry's CRC check then catches it.
//
// Not thread-safe; one object per entry being decrypted. Pure computation:
// no I/O, no events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TZipCrypto {
 public:
  static constexpr size_t kHeaderSize = 12;

  // Sets the keys from Password (its bytes as stored, no code-page change).
  void Init(const std::string& Password);

  // Decrypts N bytes in place, advancing the keys.
  void Decrypt(uint8_t* Data, size_t N);
  uint8_t DecryptByte(uint8_t C);

  // Initialises from Password and decrypts a copy of the 12-byte Header.
  // True when the last decrypted byte equals CheckByte; the keys then stand
  // after the header, ready for the entry's first data byte. An empty
  // password never passes (it is not even tried).
  bool Start(const std::string& Password, const uint8_t (&Header)[kHeaderSize], uint8_t CheckByte);

 private:
  void UpdateKeys(uint8_t Plain);
  uint8_t StreamByte() const {
    uint32_t t = (key2_ | 2) & 0xFFFF;
    return uint8_t((t * (t ^ 1)) >> 8);
  }

  uint32_t key0_ = 0, key1_ = 0, key2_ = 0;
};
