// The ARJ, LHA and ZOO decoders: a table of raw streams cut out of the
// fixture archives (offset, packed and unpacked size, CRC of the output, as
// their headers state), each decoded whole, in 1-byte and odd-sized pieces,
// and cut short; hand-made streams for the bounds the formats leave open;
// and ZOO LZW (the decoder it shares with ARC) round trips through a small
// encoder that clears its table when full.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "decode/ArjFast.h"
#include "decode/Crc.h"
#include "decode/Lh1.h"
#include "decode/LzhBlock.h"
#include "decode/Lzw.h"
#include "tests/common/TestUtil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using R = TLzResult;

struct TCollect : TDecodeSink {
  Bytes data;
  size_t failAfter = SIZE_MAX;  // refuse the write that would pass this many bytes
  bool Write(const uint8_t* Data, size_t Size) override {
    if (data.size() + Size > failAfter) return false;
    data.insert(data.end(), Data, Data + Size);
    return true;
  }
};

enum class TKind { ArjBlock, ArjFast, Lh1, Lh4, Lh5, ZooLzw, ZooBlock };

// The LZW decoder (shared with ARC) in the terms of the others.
R FromLzw(TLzwResult L) {
  switch (L) {
    case TLzwResult::Ok: return R::Ok;
    case TLzwResult::Truncated: return R::Truncated;
    case TLzwResult::WriteFailed: return R::WriteFailed;
    default: return R::BadData;
  }
}

struct TDecoders {
  TLzhBlockDecoder block;
  TArjFastDecoder fast;
  TLh1Decoder lh1;
  TLzw lzw;
  R Run(TKind K, TDecodeSource& S, TDecodeSink& Out, uint64_t Size) {
    switch (K) {
      case TKind::ArjBlock: return block.Decode(kArjBlockParams, S, Out, Size);
      case TKind::Lh4: return block.Decode(kLh4BlockParams, S, Out, Size);
      case TKind::Lh5: return block.Decode(kLh5BlockParams, S, Out, Size);
      case TKind::ZooBlock: return block.Decode(kZooBlockParams, S, Out, Size);
      case TKind::ArjFast: return fast.Decode(S, Out, Size);
      case TKind::Lh1: return lh1.Decode(S, Out, Size);
      case TKind::ZooLzw: return FromLzw(lzw.Decode(kLzwZoo, S, Out));
    }
    return R::BadData;
  }
};

TDecoders& Decoders() {
  static TDecoders d;
  return d;
}

struct TStream {
  const char* fixture;
  TKind kind;
  size_t offset, packed, unpacked;
  uint32_t crc;  // CRC-32 for ARJ, CRC-16 for the others
};

const TStream kStreams[] = {
    {"arj/sh_arj_methods.arj", TKind::ArjBlock, 198, 18640, 100000, 0xbe9c2cee},  // method 1
    {"arj/sh_arj_methods.arj", TKind::ArjBlock, 18906, 619, 2300, 0x1fc74d9c},    // method 2
    {"arj/sh_arj_methods.arj", TKind::ArjBlock, 19595, 38, 440, 0x48aaaffd},      // method 3
    {"arj/sh_arj_methods.arj", TKind::ArjFast, 19708, 507, 1500, 0x1bcbdce0},     // method 4
    // 100000 bytes: the adaptive tree reaches its frequency limit and is
    // rebuilt several times.
    {"lha/sh_jlha_lh1_lv0.lzh", TKind::Lh1, 744, 20568, 100000, 0x6959},
    {"lha/lha_amiga_122_lh4.lzh", TKind::Lh4, 29, 7095, 18092, 0xa33a},
    {"lha/lha213_lh5.lzh", TKind::Lh5, 32, 7004, 18092, 0xa33a},
    {"zoo/SHLZW.ZOO", TKind::ZooLzw, 10255, 22632, 100000, 0x6959},
    {"zoo/SHLZH.ZOO", TKind::ZooBlock, 113, 19275, 100000, 0x6959},
};

uint32_t CrcOf(const TStream& S, const Bytes& Out) {
  if (S.kind == TKind::ArjBlock || S.kind == TKind::ArjFast)
    return Crc32Final(Crc32Update(kCrc32Init, Out.data(), Out.size()));
  return Crc16Update(kCrc16Init, Out.data(), Out.size());
}

TEST(LzDecoders, FixtureStreamsInAnyPiecesAndCutShort) {
  if (vortest::FixturesDir().empty()) GTEST_SKIP() << "no fixtures";
  for (const TStream& s : kStreams) {
    SCOPED_TRACE(std::string(s.fixture) + " @" + std::to_string(s.offset));
    const Bytes file = vortest::ReadBytes(vortest::Fixture(s.fixture));
    ASSERT_LE(s.offset + s.packed, file.size());
    const uint8_t* in = file.data() + s.offset;
    Bytes whole;
    for (size_t piece : {size_t(0), size_t(1), size_t(4093)}) {
      TDecodeSpanSource src(in, s.packed, piece);
      TCollect out;
      EXPECT_EQ(Decoders().Run(s.kind, src, out, s.unpacked), R::Ok) << piece;
      EXPECT_EQ(out.data.size(), s.unpacked);
      EXPECT_EQ(CrcOf(s, out.data), s.crc);
      if (piece == 0) whole = out.data;
      EXPECT_EQ(out.data, whole);
    }
    // Cut in the middle: what is decoded is a prefix of the whole, and the
    // decoder says the data ended.
    TDecodeSpanSource half(in, s.packed / 2);
    TCollect cut;
    EXPECT_EQ(Decoders().Run(s.kind, half, cut, s.unpacked), R::Truncated);
    EXPECT_LT(cut.data.size(), s.unpacked);
    EXPECT_TRUE(std::equal(cut.data.begin(), cut.data.end(), whole.begin()));
    // A sink that refuses stops the decoder.
    TDecodeSpanSource again(in, s.packed);
    TCollect full;
    full.failAfter = s.unpacked / 3;
    EXPECT_EQ(Decoders().Run(s.kind, again, full, s.unpacked), R::WriteFailed);
  }
}

// Bits written most significant first, for the hand-made streams.
struct TMsbWriter {
  Bytes out;
  unsigned used = 0;
  void Put(uint32_t V, unsigned N) {
    for (unsigned i = N; i-- > 0;) {
      if (used % 8 == 0) out.push_back(0);
      if ((V >> i) & 1) out.back() |= uint8_t(0x80 >> (used % 8));
      ++used;
    }
  }
};

// A block whose codes are the single-symbol forms: the code-length code,
// the literal code (Literal) and the position code (Position).
Bytes SingleSymbolBlock(unsigned BlockSize, unsigned Literal, unsigned PosBits, unsigned Position) {
  TMsbWriter w;
  w.Put(BlockSize, 16);
  w.Put(0, 5), w.Put(0, 5);        // code-length code: one symbol, 0
  w.Put(0, 9), w.Put(Literal, 9);  // literal code: one symbol
  w.Put(0, PosBits), w.Put(Position, PosBits);
  return w.out;
}

TEST(LzDecoders, BlockDecoderBounds) {
  struct Case {
    const char* what;
    Bytes stream;
    uint64_t size;
    R result;
    Bytes out;
  };
  auto counts = [](unsigned LenCount, unsigned LitCount, unsigned PosCount) {
    TMsbWriter w;
    w.Put(1, 16);
    w.Put(LenCount, 5);
    for (unsigned i = 0; i < LenCount && i < 19; ++i) w.Put(1, 3);
    if (LenCount >= 3) w.Put(0, 2);
    w.Put(LitCount, 9);
    w.Put(PosCount, 4);
    return w.out;
  };
  const Case cases[] = {
      {"single literal 'A', three times",
       SingleSymbolBlock(3, 'A', 4, 0),
       3,
       R::Ok,
       {'A', 'A', 'A'}},
      // Symbol 256 is a match of 3 from 1 back (position symbol 0): the
      // window before the first byte reads as zeros.
      {"single match symbol", SingleSymbolBlock(1, 256, 4, 0), 3, R::Ok, {0, 0, 0}},
      {"literal symbol 510 is outside the table",
       SingleSymbolBlock(1, 510, 4, 0),
       3,
       R::BadData,
       {}},
      {"position symbol 14 outside -lh5-'s 14",
       SingleSymbolBlock(1, 'A', 4, 14),
       1,
       R::BadData,
       {}},
      {"20 code-length codes", counts(20, 0, 0), 1, R::BadData, {}},
      // Nineteen 1-bit lengths over-subscribe the code space.
      {"over-subscribed code-length code", counts(19, 0, 0), 1, R::BadData, {}},
      {"block size 0 ends the stream", Bytes{0, 0}, 5, R::Ok, {}},
      {"no data at all", Bytes{}, 5, R::Truncated, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDecodeSpanSource src(c.stream.data(), c.stream.size());
    TCollect out;
    EXPECT_EQ(Decoders().block.Decode(kLh5BlockParams, src, out, c.size), c.result);
    EXPECT_EQ(out.data, c.out);
  }
  // A literal count above 510, read through a 2-symbol code-length code
  // (lengths 1 and 1: symbols 0 and 1).
  TMsbWriter w;
  w.Put(1, 16);
  w.Put(2, 5), w.Put(1, 3), w.Put(1, 3);
  w.Put(511, 9);
  TDecodeSpanSource src(w.out.data(), w.out.size());
  TCollect out;
  EXPECT_EQ(Decoders().block.Decode(kArjBlockParams, src, out, 10), R::BadData);
}

TEST(LzDecoders, ArjFastCodes) {
  // 'x', then a match of L = 1 (3 bytes) from P = 0 (1 back): "xxxx".
  TMsbWriter w;
  w.Put(0, 1), w.Put('x', 8);
  w.Put(0b10, 2), w.Put(0, 1);
  w.Put(0, 1), w.Put(0, 9);
  TDecodeSpanSource src(w.out.data(), w.out.size());
  TCollect out;
  EXPECT_EQ(Decoders().fast.Decode(src, out, 4), R::Ok);
  EXPECT_EQ(out.data, (Bytes{'x', 'x', 'x', 'x'}));
  // The same stream asked for more: the zero padding is no data.
  TDecodeSpanSource more(w.out.data(), w.out.size());
  TCollect rest;
  EXPECT_EQ(Decoders().fast.Decode(more, rest, 100), R::Truncated);
  EXPECT_EQ(rest.data, (Bytes{'x', 'x', 'x', 'x'}));
}

// ---- ZOO LZW

// Codes least significant bit first.
struct TLsbWriter {
  Bytes out;
  uint32_t acc = 0;
  unsigned n = 0;
  void Put(unsigned Code, unsigned Width) {
    acc |= uint32_t(Code) << n;
    n += Width;
    while (n >= 8) {
      out.push_back(uint8_t(acc));
      acc >>= 8;
      n -= 8;
    }
  }
  Bytes Done() {
    if (n) out.push_back(uint8_t(acc));
    return out;
  }
};

// The format's encoder: a clear code first and whenever the table is full.
Bytes LzwEncode(const Bytes& In) {
  TLsbWriter w;
  std::vector<std::vector<int>> next;  // next[code][byte] -> code
  unsigned width = 9, free = 258;
  auto reset = [&] {
    next.assign(8192, std::vector<int>());
    width = 9;
    free = 258;
  };
  reset();
  w.Put(256, 9);
  size_t i = 0;
  while (i < In.size()) {
    unsigned code = In[i++];
    while (i < In.size() && !next[code].empty() && next[code][In[i]] >= 0)
      code = unsigned(next[code][In[i++]]);
    w.Put(code, width);
    if (i < In.size()) {
      if (free == 8192) {
        w.Put(256, width);
        reset();
        continue;
      }
      if (next[code].empty()) next[code].assign(256, -1);
      next[code][In[i]] = int(free++);
      // The decoder adds its entry one code later; it widens once its next
      // free code reaches 2^width, which is one code after the encoder.
      if (free > (1u << width) && width < 13) ++width;
    }
  }
  w.Put(257, width);
  return w.Done();
}

TEST(LzDecoders, ZooLzwCases) {
  struct Case {
    const char* what;
    std::vector<unsigned> codes;  // 9 bits each
    R result;
    std::string out;
  };
  const Case cases[] = {
      // 258 is the next free code: the previous string plus its first byte.
      {"code equal to the next free code", {256, 'a', 258, 257}, R::Ok, "aaa"},
      {"clear starts a new segment", {256, 'a', 'b', 256, 'c', 258, 257}, R::Ok, "abccc"},
      {"no end code", {256, 'a', 'b'}, R::Truncated, "ab"},
      {"end code first", {257}, R::Ok, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TLsbWriter w;
    for (unsigned code : c.codes) w.Put(code, 9);
    Bytes in = w.Done();
    TDecodeSpanSource src(in.data(), in.size());
    TCollect out;
    EXPECT_EQ(FromLzw(Decoders().lzw.Decode(kLzwZoo, src, out)), c.result);
    EXPECT_EQ(std::string(out.data.begin(), out.data.end()), c.out);
  }
  // Round trips: text-like data long enough to fill the table several times
  // (widths 9 to 13, clears), and a long run whose strings grow past the
  // 2005 bytes of a short stack.
  std::mt19937 rng(7);
  Bytes text;
  const char* words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "\r\n", "archive "};
  while (text.size() < 300000) {
    const char* wd = words[rng() % 7];
    text.insert(text.end(), wd, wd + strlen(wd));
    if (rng() % 5 == 0) text.push_back(uint8_t(rng()));
  }
  for (const Bytes& data : {text, Bytes(5000000, 'z')}) {
    Bytes packed = LzwEncode(data);
    TDecodeSpanSource src(packed.data(), packed.size(), 777);
    TCollect out;
    EXPECT_EQ(Decoders().lzw.Decode(kLzwZoo, src, out), TLzwResult::Ok);
    EXPECT_TRUE(out.data == data);
  }
}

}  // namespace
