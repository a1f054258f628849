/*
 * Each recovered byte stirs the keys that mask the next, so an entry's bytes must pass through one
 * object once, in order, after the password.
 */
#include "extract/ZipCrypto.h"

#include "decode/Crc.h"

void TZipCrypto::UpdateKeys(uint8_t Plain) {
  key0_ = Crc32Byte(key0_, Plain);
  key1_ = (key1_ + (key0_ & 0xFF)) * 134775813u + 1;
  key2_ = Crc32Byte(key2_, uint8_t(key1_ >> 24));
}

void TZipCrypto::Init(const std::string& Password) {
  key0_ = 0x12345678u;
  key1_ = 0x23456789u;
  key2_ = 0x34567890u;
  for (char c : Password) UpdateKeys(uint8_t(c));
}

uint8_t TZipCrypto::DecryptByte(uint8_t C) {
  uint8_t p = uint8_t(C ^ StreamByte());
  // Fed the plain byte, not C; the mask above had to come from the keys before this step.
  UpdateKeys(p);
  return p;
}

void TZipCrypto::Decrypt(uint8_t* Data, size_t N) {
  for (size_t i = 0; i < N; ++i) Data[i] = DecryptByte(Data[i]);
}

bool TZipCrypto::Start(const std::string& Password, const uint8_t (&Header)[kHeaderSize],
                       uint8_t CheckByte) {
  if (Password.empty()) return false;
  Init(Password);
  uint8_t last = 0;
  // Only the twelfth byte is compared, but all twelve must advance the keys.
  for (uint8_t b : Header) last = DecryptByte(b);
  return last == CheckByte;
}
