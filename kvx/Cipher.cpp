#include "kvx/Cipher.h"

#include <algorithm>

#include "rtl/Coding.h"

namespace kvx {
namespace {

// Numerical Recipes' quick generator (ranqd1), mod 2^32.
inline uint32_t NextState(uint32_t s) { return s * 1664525u + 1013904223u; }

uint32_t SeedOf(const TCipherKey& Key) {
  uint32_t s = 0;
  for (int i = 0; i < 5; ++i) s ^= rtl::GetU32(Key.data() + 4 * i);
  return s;
}

}  // namespace

TCipherKey PasswordKey(std::string_view Password) { return Sha1(Password.data(), Password.size()); }

TSha1Digest PasswordCheckValue(std::string_view Password) {
  TCipherKey key = PasswordKey(Password);
  return Sha1(key.data(), key.size());
}

bool PasswordMatches(std::string_view Password, const TSha1Digest& Stored) {
  return PasswordCheckValue(Password) == Stored;
}

void CipherChunk(uint8_t* Buffer, size_t Count, const TCipherKey& Key) {
  uint32_t state = SeedOf(Key);
  size_t words = Count / 4;
  for (size_t w = 0; w < words; ++w, Buffer += 4) {
    state = NextState(state);
    rtl::PutU32(Buffer, rtl::GetU32(Buffer) ^ state);
  }
  for (size_t i = 0; i < Count % 4; ++i) {
    state = NextState(state);
    Buffer[i] ^= uint8_t(state & 255);
  }
}

TSectionCipher::TSectionCipher(const TCipherKey& Key, int64_t SectionLength)
    : seed_(SeedOf(Key)), length_(SectionLength) {}

// The keystream of a byte depends on its place in its chunk: bytes of the
// chunk's whole words share one state per word; the chunk's last L mod 4
// bytes take one state each. Only the chunk's length, from the section's
// length, decides which is which.
void TSectionCipher::Process(uint8_t* Buffer, size_t Count) {
  while (Count > 0 && pos_ < length_) {
    int64_t inChunk = pos_ % kCipherChunk;
    int64_t chunkLen = std::min(kCipherChunk, length_ - (pos_ - inChunk));
    int64_t wordBytes = chunkLen & ~int64_t(3);
    if (inChunk == 0) state_ = seed_;
    if (inChunk < wordBytes) {
      if (inChunk % 4 == 0 && Count >= 4) {
        // Whole words up to the buffer's or the chunk's word area's end.
        size_t words = std::min<int64_t>(Count / 4, (wordBytes - inChunk) / 4);
        for (size_t w = 0; w < words; ++w, Buffer += 4) {
          state_ = NextState(state_);
          rtl::PutU32(Buffer, rtl::GetU32(Buffer) ^ state_);
        }
        word_ = state_;
        Count -= words * 4;
        pos_ += int64_t(words) * 4;
        continue;
      }
      if (inChunk % 4 == 0) {
        state_ = NextState(state_);
        word_ = state_;
      }
      *Buffer++ ^= uint8_t(word_ >> (8 * (inChunk % 4)));
    } else {
      state_ = NextState(state_);
      *Buffer++ ^= uint8_t(state_ & 255);
    }
    --Count;
    ++pos_;
  }
}

}  // namespace kvx
