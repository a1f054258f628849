/*
 * Tests the KVX value compressor at two levels: single blocks in memory, and whole streams cut
 * into length-prefixed blocks. Compress and ExpandInto wrap the block calls with suitably sized
 * buffers, so cases can be written as byte vectors. Expected blocks are spelled out byte by byte,
 * which pins the stored format itself and not merely that compression and expansion undo each
 * other. Damaged input must give -1 from a block and an exception from a stream.
 */
#include "kvx/Lzrw1kh.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kvx/KVXErrors.h"

namespace {

using namespace kvx;
using Bytes = std::vector<uint8_t>;

// The output gets slack beyond the input size, and the hash table starts filled with 123 instead
// of zeros, so the expected blocks must come out right whatever the slots held before.
Bytes Compress(const Bytes& in) {
  Bytes out(in.size() + kLzBlockSlack);
  std::vector<int16_t> hash(kLzHashSlots, 123);
  int n = CompressBlock(in.data(), int(in.size()), out.data(), hash.data());
  out.resize(size_t(n));
  return out;
}

// -1 when damaged.
int ExpandInto(const Bytes& block, Bytes* out) {
  // ExpandBlock is told only the input length, so the buffer must hold a full chunk. After a
  // failure it keeps that size.
  out->assign(kLzChunk, 0);
  int n = ExpandBlock(block.data(), int(block.size()), out->data());
  if (n >= 0) out->resize(size_t(n));
  return n;
}

Bytes Repeat(size_t n, uint8_t b) { return Bytes(n, b); }
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

TEST(Lzrw1kh, BlocksOfTheFormat) {
  struct Case {
    const char* name;
    Bytes in;
    Bytes block;
  };
  // After the kind byte comes a control word, high byte first, whose bits from the top mark
  // literals (0) and copies (1). In a copy, 0x00 0x33 is distance 0x003 and length 3 + 3 = 6.
  // Distance 0 marks a run: a 12-bit length less 16, then the byte to repeat, so 0x0FEF is 4079 +
  // 16 = 4095.
  const Case cases[] = {
      // literals a b c, then one copy of distance 3 and length 6
      {"abcabcabc", Text("abcabcabc"), {0x40, 0x10, 0x00, 'a', 'b', 'c', 0x00, 0x33}},
      // a run of 5000: 4095 (stored as 4079) and 905 (as 889)
      {"run 5000", Repeat(5000, 'r'), {0x40, 0xC0, 0x00, 0, 0x0F, 0xEF, 'r', 0, 0x03, 0x79, 'r'}},
      // 15 equal bytes are no run: a literal and a copy at distance 1
      {"run 15", Repeat(15, 'z'), {0x40, 0x40, 0x00, 'z', 0x00, 0x1B}},
      {"run 16", Repeat(16, 'z'), {0x40, 0x80, 0x00, 0x00, 0x00, 0x00, 'z'}},
      // too short to shrink: stored
      {"abc", Text("abc"), {0x80, 'a', 'b', 'c'}},
      {"empty", {}, {0x80}},
  };
  for (const Case& c : cases) {
    Bytes got = Compress(c.in);
    EXPECT_EQ(got, c.block) << c.name;
    Bytes back;
    // Expands the expected block, not the compressor's output, so each direction is checked on its
    // own.
    EXPECT_EQ(ExpandInto(c.block, &back), int(c.in.size())) << c.name;
    EXPECT_EQ(back, c.in) << c.name;
  }
}

TEST(Lzrw1kh, IncompressibleChunkIsStored) {
  Bytes in = Random(kLzChunk, 1);
  TMemoryStream src, dst;
  src.WriteBuffer(in.data(), int64_t(in.size()));
  EXPECT_EQ(CompressStream(src, dst), 2 + kLzMaxBlock);
  const uint8_t* p = dst.Memory();
  EXPECT_EQ(p[0], 0x01);  // block length 0x8001
  EXPECT_EQ(p[1], 0x80);
  EXPECT_EQ(p[2], 0x80);  // stored
  EXPECT_EQ(Bytes(p + 3, p + 3 + kLzChunk), in);
}

TEST(Lzrw1kh, GroupsOfSixteenItems) {
  // 35 literals and one copy: groups of 16, 16 and 4 items; the last
  // control word's unused low bits are zero.
  Bytes in;
  // Thirty-two different bytes offer nothing to copy, so they fill two groups with literals. The
  // 21 bytes after them become x, y, z and one copy of 18, the longest a four-bit length can
  // express (15 + 3).
  for (int i = 0; i < 32; ++i) in.push_back(uint8_t(0x80 + i));
  for (int i = 0; i < 7; ++i) in.insert(in.end(), {'x', 'y', 'z'});
  Bytes block = Compress(in);
  ASSERT_EQ(block.size(), 1u + (2 + 16) + (2 + 16) + (2 + 3 + 2));
  EXPECT_EQ(block[0], 0x40);
  EXPECT_EQ(block[1], 0x00);
  EXPECT_EQ(block[2], 0x00);
  EXPECT_EQ(block[19], 0x00);
  EXPECT_EQ(block[20], 0x00);
  EXPECT_EQ(block[37], 0x10);  // literal x y z, then the copy
  EXPECT_EQ(block[38], 0x00);
  EXPECT_EQ(block[42], 0x00);  // distance 3, length 18
  EXPECT_EQ(block[43], 0x3F);
  Bytes back;
  ExpandInto(block, &back);
  EXPECT_EQ(back, in);
}

TEST(Lzrw1kh, StreamsRoundTrip) {
  std::string text;
  for (int i = 0; text.size() < 100000; ++i)
    text += "C:\\dir\\sub\\file" + std::to_string(i) + ".txt {\\rtf1 description}\r\n";
  Bytes mixed = Random(20000, 2);
  mixed.insert(mixed.end(), 50000, 0);
  Bytes texty = Text(text);
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"one", {7}},
      {"text 32767", Bytes(texty.begin(), texty.begin() + 32767)},
      {"text 32768", Bytes(texty.begin(), texty.begin() + 32768)},
      {"text 32769", Bytes(texty.begin(), texty.begin() + 32769)},
      {"text 100000", texty},
      {"random", Random(70000, 3)},
      {"mixed", mixed},
  };
  for (const auto& [name, in] : cases) {
    TMemoryStream src, stored;
    if (!in.empty()) src.WriteBuffer(in.data(), int64_t(in.size()));
    // Compression must take the whole source wherever its position stands; the modulo keeps the
    // position within short inputs.
    src.SetPosition(5 % (in.size() + 1));
    // Makes the value start at offset 3, so the returned size must count only the bytes added
    // there.
    stored.WriteBuffer("pre", 3);
    int64_t size = CompressStream(src, stored);
    EXPECT_EQ(stored.Size(), 3 + size) << name;
    if (in.empty()) {
      EXPECT_EQ(size, 0);
    }
    if (std::string(name) == "text 100000") {
      EXPECT_LT(size, int64_t(in.size()) / 2);
    }
    // The value's bytes in the data section, read from its offset.
    stored.SetPosition(3);
    TMemoryStream out;
    out.WriteBuffer("stale", 5);
    ExpandStream(stored, out, size);
    EXPECT_EQ(out.Position(), 0) << name;
    EXPECT_EQ(stored.Position(), 3 + size) << name;
    Bytes got(out.Memory(), out.Memory() + std::max<int64_t>(out.Size(), 0));
    if (in.size() < 5) {
      // Dest is not emptied: bytes beyond the value stay.
      EXPECT_EQ(Bytes(got.begin(), got.begin() + int(in.size())), in) << name;
      EXPECT_EQ(got.size(), 5u) << name;
    } else {
      EXPECT_EQ(got, in) << name;
    }
  }
}

TEST(Lzrw1kh, DamagedBlocksAreRejected) {
  struct Case {
    const char* name;
    Bytes block;
  };
  // One kind byte plus 32769 data bytes, one more than a chunk holds.
  Bytes tooLong(kLzChunk + 2, 'x');
  tooLong[0] = 0x80;
  Bytes manyRuns = {0x40, 0xFF, 0xFF};  // 16 runs of 4111 bytes
  for (int i = 0; i < 16; ++i) manyRuns.insert(manyRuns.end(), {0, 0x0F, 0xFF, 'r'});
  const Case cases[] = {
      {"copy before the start", {0x40, 0x80, 0x00, 0x00, 0x13}},
      {"copy reaching past what exists", {0x40, 0x40, 0x00, 'a', 0x00, 0x23}},
      {"copy cut off", {0x40, 0x80, 0x00, 0x01}},
      {"run cut off", {0x40, 0x80, 0x00, 0x00, 0x00, 0x00}},
      {"control word cut off", {0x40, 0x00}},
      {"second control word without item",
       {0x40, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0x00, 0x00}},
      {"stored beyond 32768", tooLong},
      {"runs beyond 32768", manyRuns},
  };
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_EQ(ExpandInto(c.block, &out), -1) << c.name;
  }
  // Not damaged: any kind but 0x80 is compressed; one byte is nothing.
  Bytes out;
  EXPECT_EQ(ExpandInto({0x41, 0x00, 0x00, 'q'}, &out), 1);
  EXPECT_EQ(ExpandInto({0x40}, &out), 0);
  EXPECT_EQ(ExpandInto({0x80, 'a'}, &out), 1);
  Bytes exact = {0x40, 0xFF, 0x00};  // 8 runs of 4096: exactly 32768 bytes
  for (int i = 0; i < 8; ++i) exact.insert(exact.end(), {0, 0x0F, 0xF0, 'e'});
  EXPECT_EQ(ExpandInto(exact, &out), kLzChunk);
  // The control word 0xFF00 has a zero as its ninth bit, so the extra byte is read as a literal
  // and would be output byte 32769.
  exact.push_back('!');  // one literal more
  EXPECT_EQ(ExpandInto(exact, &out), -1);
}

TEST(Lzrw1kh, DamagedStreamsAreRejected) {
  struct Case {
    const char* name;
    Bytes stored;
    int64_t size;
  };
  // Each length is two bytes, low byte first, and Size counts them too: a block of 4 needs 6, so
  // Size 5 cuts it short. 0x02 0x80 is 0x8002, or 32770.
  const Case cases[] = {
      {"block past Size", {0x04, 0x00, 0x80, 'a', 'b', 'c'}, 5},
      {"half a block length", {0x04, 0x00, 0x80, 'a', 'b', 'c', 0x01}, 7},
      {"block longer than 32769", {0x02, 0x80, 0x80}, 3},
      {"damaged block", {0x05, 0x00, 0x40, 0x80, 0x00, 0x00, 0x13}, 7},
      {"negative Size", {}, -1},
  };
  for (const Case& c : cases) {
    TMemoryStream src, out;
    if (!c.stored.empty()) src.WriteBuffer(c.stored.data(), int64_t(c.stored.size()));
    src.SetPosition(0);
    try {
      ExpandStream(src, out, c.size);
      ADD_FAILURE() << c.name << " accepted";
    } catch (const EKVXIndexError& e) {
      EXPECT_STREQ(e.what(), "The compressed value is damaged") << c.name;
    }
  }
  // A data section shorter than Size: the stream's own error.
  TMemoryStream src, out;
  // The literal is split because a hex escape takes every hex digit that follows, and a and b are
  // hex digits. Size 6 agrees with the block length, but only 5 bytes are there to read.
  src.WriteBuffer(
      "\x04\x00\x80"
      "ab",
      5);
  src.SetPosition(0);
  EXPECT_THROW(ExpandStream(src, out, 6), EReadError);
}

}  // namespace
