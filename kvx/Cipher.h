// Password protection: the key and check value of a password, and the
// keystream cipher of the data and index sections.
//
// Key: SHA-1 of the password's bytes (no length prefix, no terminator).
// Check value (stored in the file's password block): SHA-1 of the 20 key
// bytes. The same operation enciphers and deciphers.
//
// Keystream: seed := the key read as five little-endian 32-bit words
// combined by exclusive or; each step state := state * 1664525 + 1013904223
// (mod 2^32). In a chunk of L bytes each of the L div 4 whole words (read
// and written little-endian) is xor-ed with the next state, then each of
// the L mod 4 remaining bytes with the low byte of the next state. The
// state restarts from the seed at every chunk.
//
// Chunks: a section (data or index) is cut into chunks of kCipherChunk bytes
// from its first byte, the last chunk holding the rest. The boundaries
// depend on the section's length only, never on the copy buffer in use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kvx/Sha1.h"

namespace kvx {

constexpr int64_t kCipherChunk = 524288;

using TCipherKey = std::array<uint8_t, 20>;

TCipherKey PasswordKey(std::string_view Password);
TSha1Digest PasswordCheckValue(std::string_view Password);
// True when Password's check value equals Stored in all 20 bytes.
bool PasswordMatches(std::string_view Password, const TSha1Digest& Stored);

// Enciphers or deciphers Buffer[0..Count) in place as ONE whole chunk
// (the keystream starts from the seed at Buffer[0]).
void CipherChunk(uint8_t* Buffer, size_t Count, const TCipherKey& Key);

// Enciphers or deciphers a whole section handed over in pieces of any
// size: construct it with the section's length, then pass every byte of
// the section once, in order, in buffers as the copy loop has them; the
// result equals CipherChunk over each kCipherChunk-byte chunk. This is how
// the database file's reader and writer must call the cipher, whatever
// size AllocCopyBuffer obtained:
//
//   TSectionCipher cipher(Key, D);
//   while (left > 0) { n = read(buf, min(left, bufSize));
//                      cipher.Process(buf, n); write(buf, n); left -= n; }
//
// Bytes passed beyond SectionLength are left unchanged.
class TSectionCipher {
 public:
  TSectionCipher(const TCipherKey& Key, int64_t SectionLength);
  void Process(uint8_t* Buffer, size_t Count);
  int64_t Position() const { return pos_; }

 private:
  uint32_t seed_;
  uint32_t state_ = 0;
  uint32_t word_ = 0;  // keystream word of the whole word in progress
  int64_t length_;
  int64_t pos_ = 0;
};

}  // namespace kvx
