/*
 * Checks SHA-1, the password key derived from it, and the XOR cipher keyed by that, against fixed
 * digests and against one another. Known digests come first because the later tests build their
 * keys with PasswordKey. CipherChunk is pinned to literal bytes on short input, then serves
 * through Reference as the yardstick for TSectionCipher, which must give the same bytes however
 * its input is cut up.
 */
#include "kvx/Cipher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kvx/Sha1.h"

namespace {

using namespace kvx;
using Bytes = std::vector<uint8_t>;

std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  // Two hex digits and the terminating NUL.
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}
std::string Hex(const TSha1Digest& d) { return Hex(d.data(), d.size()); }

TEST(Sha1, Fips180Vectors) {
  const std::string million(1000000, 'a');
  const std::pair<std::string, const char*> cases[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
  };
  for (const auto& [msg, want] : cases) {
    EXPECT_EQ(Hex(Sha1(msg.data(), msg.size())), want) << msg.size() << " bytes";
    // The same digest fed in uneven pieces (across block boundaries).
    TSha1 h;
    // The loop advances by the piece just hashed before the step changes, so pieces of 1, 4, 13,
    // 40, 20, 61 and 83 bytes follow one another without gaps. An empty message gets no Update at
    // all.
    for (size_t at = 0, step = 1; at < msg.size(); at += step, step = step * 3 % 101 + 1)
      h.Update(msg.data() + at, std::min(step, msg.size() - at));
    EXPECT_EQ(Hex(h.Final()), want) << "pieces of " << msg.size();
  }
  // Padding boundaries: 55, 56 and 64 bytes.
  EXPECT_EQ(Hex(Sha1(std::string(55, 'a').data(), 55)), "c1c8bbdc22796e28c0e15163d20899b65621d65a");
  // Padding takes at least nine bytes, a marker and an eight-byte length: 55 + 9 fills one 64-byte
  // block, while 56 spills into a second.
  EXPECT_EQ(Hex(Sha1(std::string(56, 'a').data(), 56)), "c2db330f6083854c99d4b5bfb6e8f29f201be699");
  EXPECT_EQ(Hex(Sha1(std::string(64, 'a').data(), 64)), "0098ba824b5c16427bd7a1122a5a442a25ec644d");
}

TEST(Cipher, PasswordKeyAndCheckValue) {
  EXPECT_EQ(Hex(PasswordKey("secret")), "e53e230f35ee1f058832fec639bce320e95a6ebf");
  TSha1Digest check = PasswordCheckValue("secret");
  // The check value is the SHA-1 of the key's 20 raw bytes, not of its hex text.
  EXPECT_EQ(Hex(check), "14e65567abdb5135d0cfd9a70b3032c179a49ee7");
  EXPECT_TRUE(PasswordMatches("secret", check));
  EXPECT_FALSE(PasswordMatches("Secret", check));
  EXPECT_FALSE(PasswordMatches("", check));
  EXPECT_EQ(Hex(PasswordCheckValue("")), "be26b32dc4e410622161a5a118564ed7abf4bdac");
}

TEST(Cipher, SixByteChunk) {
  // Zero key: seed 0, states 3C6EF35F, 47502932, D1CCF6E9 (ranqd1).
  TCipherKey zero{};
  Bytes buf(6, 0);
  CipherChunk(buf.data(), buf.size(), zero);
  // Zero input shows the bare keystream: 3C6EF35F is stored low byte first as 5f f3 6e 3c, then
  // the two tail bytes take the low bytes of the next two states, 32 and e9.
  EXPECT_EQ(Hex(buf.data(), 6), "5ff36e3c32e9");
  // A real key: a word xor-ed little-endian, then two bytes.
  Bytes text = {'A', 'B', 'C', 'D', 'E', 'F'};
  CipherChunk(text.data(), text.size(), PasswordKey("secret"));
  EXPECT_EQ(Hex(text.data(), 6), "18865a80a1b5");
  CipherChunk(text.data(), text.size(), PasswordKey("secret"));  // twice: back
  EXPECT_EQ(text, (Bytes{'A', 'B', 'C', 'D', 'E', 'F'}));
}

// Whole-chunk reference: CipherChunk on each 524288-byte piece.
Bytes Reference(Bytes data, const TCipherKey& key) {
  for (size_t at = 0; at < data.size(); at += size_t(kCipherChunk))
    CipherChunk(data.data() + at, std::min<size_t>(size_t(kCipherChunk), data.size() - at), key);
  return data;
}

TEST(Cipher, SectionChunksIgnoreTheCopyBuffer) {
  const TCipherKey key = PasswordKey("pw");
  std::mt19937 rng(11);
  for (size_t length : {size_t(0), size_t(7), size_t(kCipherChunk), size_t(2 * kCipherChunk + 7),
                        size_t(kCipherChunk + 2)}) {
    Bytes plain(length);
    for (auto& b : plain) b = uint8_t(rng());
    const Bytes want = Reference(plain, key);
    // The buffer sizes AllocCopyBuffer may give, and odd ones.
    for (size_t bufSize : {size_t(1), size_t(3), size_t(1024), size_t(4099), size_t(262144),
                           size_t(kCipherChunk - 1), size_t(kCipherChunk), size_t(4 << 20)}) {
      Bytes data = plain;
      // One cipher serves all pieces of a pass because it carries the position. With a buffer of
      // 3, the second call starts inside the first four-byte word.
      TSectionCipher cipher(key, int64_t(length));
      for (size_t at = 0; at < length; at += bufSize)
        cipher.Process(data.data() + at, std::min(bufSize, length - at));
      ASSERT_EQ(data == want, true) << "length " << length << ", buffer " << bufSize;
      EXPECT_EQ(cipher.Position(), int64_t(length));
    }
  }
  // The keystream restarts at byte 524288 of the section.
  Bytes zeros(size_t(kCipherChunk) + 8, 0);
  TSectionCipher c(key, int64_t(zeros.size()));
  c.Process(zeros.data(), zeros.size());
  EXPECT_EQ(Bytes(zeros.begin(), zeros.begin() + 8),
            Bytes(zeros.begin() + kCipherChunk, zeros.end()));
  // Bytes beyond the section are left alone.
  Bytes extra(6, 0);
  // The section is 4 bytes long but 6 are passed, so the last two stay zero.
  TSectionCipher d(TCipherKey{}, 4);
  d.Process(extra.data(), extra.size());
  EXPECT_EQ(Hex(extra.data(), 6), "5ff36e3c0000");
}

}  // namespace
