// The legacy decoders (ZIP shrink, reduce, implode; ARC squeeze, run-length
// and LZW; ZOO LZW): small streams written bit by bit for the cases the real
// archives rarely show (partial clearing, the DLE escape, length 63, a code
// equal to the next free code, a clear inside a code group) and for each
// way a stream can be refused. Every row is decoded with the packed bytes
// handed out whole and one at a time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "decode/Implode.h"
#include "decode/Lzw.h"
#include "decode/Reduce.h"
#include "decode/Rle90.h"
#include "decode/Shrink.h"
#include "decode/Squeeze.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct TCollect : TDecodeSink {
  std::string data;
  bool Write(const uint8_t* Data, size_t Size) override {
    data.append(reinterpret_cast<const char*>(Data), Size);
    return true;
  }
};

// A bit stream: Put writes a value least significant bit first (as the
// decoders read n-bit numbers), Code a tree code most significant bit first.
struct TBits {
  Bytes b;
  unsigned n = 0;
  TBits& Put(uint32_t V, unsigned W) {
    for (unsigned i = 0; i < W; ++i, ++n) {
      if (n % 8 == 0) b.push_back(0);
      b.back() = uint8_t(b.back() | ((V >> i) & 1) << (n % 8));
    }
    return *this;
  }
  TBits& Code(uint32_t C, unsigned Len) {
    for (unsigned i = Len; i > 0; --i) Put(C >> (i - 1), 1);
    return *this;
  }
  TBits& Bytes8(std::initializer_list<uint32_t> L) {
    for (uint32_t v : L) Put(v, 8);
    return *this;
  }
  // ARC codes: groups of Width bytes, the rest of a group after Count codes
  // padded with zero codes.
  TBits& Group(std::initializer_list<uint32_t> Codes, unsigned Width = 9) {
    for (uint32_t c : Codes) Put(c, Width);
    while (n % (8 * Width)) Put(0, 1);
    return *this;
  }
};

// Reduce: every follower set empty except those given (255 down to 0).
TBits ReduceSets(int Char = -1, std::initializer_list<uint32_t> Followers = {}) {
  TBits t;
  for (int c = 255; c >= 0; --c) {
    if (c != Char) {
      t.Put(0, 6);
      continue;
    }
    t.Put(uint32_t(Followers.size()), 6);
    for (uint32_t f : Followers) t.Put(f, 8);
  }
  return t;
}

// Implode trees: Values values of one code length (value v has code
// Values - 1 - v), as PKZIP writes a flat tree.
TBits& FlatTree(TBits& T, unsigned Values, unsigned Len) {
  T.Put(Values / 16 - 1, 8);
  for (unsigned i = 0; i < Values / 16; ++i) T.Put(0xF0 | (Len - 1), 8);
  return T;
}
TBits ImplodeTrees(bool Literal) {
  TBits t;
  if (Literal) FlatTree(t, 256, 8);
  FlatTree(t, 64, 6);
  return FlatTree(t, 64, 6);
}

struct TDecoders {
  TShrink shrink;
  TReduce reduce;
  TImplode implode;
  TLzw lzw;
  TSqueeze squeeze;
  TRle90Sink rle;
};
using TRun = std::function<int(TDecoders&, TDecodeSource&, TDecodeSink&)>;

TRun Shrink() {
  return [](TDecoders& d, TDecodeSource& s, TDecodeSink& k) { return int(d.shrink.Decode(s, k)); };
}
TRun Reduce(unsigned Factor, uint64_t Size) {
  return [=](TDecoders& d, TDecodeSource& s, TDecodeSink& k) {
    return int(d.reduce.Decode(Factor, Size, s, k));
  };
}
TRun Implode(uint16_t Flags, uint64_t Size) {
  return [=](TDecoders& d, TDecodeSource& s, TDecodeSink& k) {
    return int(d.implode.Decode(Flags, Size, s, k));
  };
}
TRun Lzw(const TLzwParams& P) {
  return
      [&P](TDecoders& d, TDecodeSource& s, TDecodeSink& k) { return int(d.lzw.Decode(P, s, k)); };
}
TRun Squeeze() {
  return [](TDecoders& d, TDecodeSource& s, TDecodeSink& k) { return int(d.squeeze.Decode(s, k)); };
}
// The run-length sink over the packed bytes as they come.
TRun Rle() {
  return [](TDecoders& d, TDecodeSource& s, TDecodeSink& k) {
    d.rle.Start(k);
    const uint8_t* p = nullptr;
    while (size_t n = s.Pull(p))
      if (!d.rle.Write(p, n)) return 1;
    return d.rle.Finish() ? 0 : 1;
  };
}

Bytes Cat(Bytes A, const Bytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

struct TCase {
  const char* what;
  TRun run;
  Bytes in;
  std::string out;
  int result;
};

TEST(LegacyDecoders, StreamsWrittenBitByBit) {
  using SR = TShrinkResult;
  using RR = TReduceResult;
  using IR = TImplodeResult;
  using LR = TLzwResult;
  using QR = TSqueezeResult;
  const std::string a76(76, 'A'), b29(29, 'B');
  const TCase cases[] = {
      // Shrink.
      {"shrink: partial clear hands out the lowest freed code", Shrink(),
       TBits().Put(65, 9).Put(66, 9).Put(256, 9).Put(2, 9).Put(67, 9).Put(257, 9).b, "ABCBC",
       int(SR::Ok)},
      {"shrink: a code equal to the next free code", Shrink(), TBits().Put(65, 9).Put(257, 9).b,
       "AAA", int(SR::Ok)},
      {"shrink: 256 1 widens the codes", Shrink(),
       TBits().Put(65, 9).Put(66, 9).Put(256, 9).Put(1, 9).Put(257, 10).b, "ABAB", int(SR::Ok)},
      {"shrink: no first code", Shrink(), {}, "", int(SR::NoFirstCode)},
      {"shrink: 256 followed by 3", Shrink(), TBits().Put(65, 9).Put(256, 9).Put(3, 9).b, "A",
       int(SR::BadControl)},
      {"shrink: no width above 13 bits", Shrink(),
       TBits().Put(65, 9).Put(256, 9).Put(1, 9).Put(256, 10).Put(1, 10).Put(256, 11).Put(1, 11)
           .Put(256, 12).Put(1, 12).Put(256, 13).Put(1, 13).b,
       "A", int(SR::BadControl)},
      {"shrink: a string through an undefined code", Shrink(),
       TBits().Put(65, 9).Put(300, 9).Put(301, 9).b, "AAA", int(SR::BadCode)},
      // Reduce.
      {"reduce: 144 0 is a single 144", Reduce(1, 2), ReduceSets().Bytes8({65, 144, 0}).b,
       "A\x90", int(RR::Ok)},
      {"reduce: a match of length 1 + 3 at distance 1", Reduce(1, 5),
       ReduceSets().Bytes8({65, 144, 1, 0}).b, "AAAAA", int(RR::Ok)},
      {"reduce: factor 4 length 15 takes one more byte", Reduce(4, 29),
       ReduceSets().Bytes8({66, 144, 0x0F, 10, 0}).b, b29, int(RR::Ok)},
      {"reduce: a follower by its index, then 8 bits", Reduce(1, 2),
       ReduceSets(0, {'Z', 'Q'}).Put(0, 1).Put(0, 1).Put('Y', 8).b, "ZY", int(RR::Ok)},
      {"reduce: stops at the size, not at the data", Reduce(1, 1),
       ReduceSets().Bytes8({65, 66, 67}).b, "A", int(RR::Ok)},
      {"reduce: a follower count above 32", Reduce(1, 1), TBits().Put(33, 6).b, "",
       int(RR::BadFollowers)},
      {"reduce: the data end before the size", Reduce(1, 5), ReduceSets().Bytes8({65}).b, "A",
       int(RR::Truncated)},
      // Implode.
      {"implode: 4 KiB, two trees, length 63 reads a byte, minimum 2", Implode(0, 76),
       ImplodeTrees(false).Put(1, 1).Put(65, 8).Put(0, 1).Put(0, 6).Code(63, 6).Code(0, 6)
           .Put(10, 8).b,
       a76, int(IR::Ok)},
      {"implode: 8 KiB, three trees, minimum 3", Implode(6, 5),
       ImplodeTrees(true).Put(1, 1).Code(255 - 65, 8).Put(0, 1).Put(0, 7).Code(63, 6)
           .Code(62, 6).b,
       "AAAAA", int(IR::Ok)},
      {"implode: overlapping codes", Implode(0, 1), TBits().Put(0, 8).Put(0x20, 8).b, "",
       int(IR::BadTree)},
      {"implode: more values than the tree has", Implode(0, 1),
       TBits().Put(4, 8).Bytes8({0xF5, 0xF5, 0xF5, 0xF5, 0xF5}).b, "", int(IR::BadTree)},
      {"implode: codes that need more inner nodes than the tree has", Implode(0, 1),
       TBits().Put(3, 8).Bytes8({0xFF, 0xFF, 0xFF, 0xFF}).b, "", int(IR::BadTree)},
      {"implode: a bit path that leads nowhere", Implode(0, 2),
       [] {
         TBits t;
         t.Put(0, 8).Put(0x00, 8);  // a length tree of one 1-bit code
         return FlatTree(t, 64, 6).Put(1, 1).Put(65, 8).Put(0, 1).Put(0, 6).Code(63, 6).Code(1, 1).b;
       }(),
       "A", int(IR::BadTree)},
      {"implode: the data end before the size", Implode(0, 3), ImplodeTrees(false).b, "",
       int(IR::Truncated)},
      // LZW (ARC, ZOO).
      {"squash: a code equal to the next free code", Lzw(kLzwArcSquash),
       TBits().Put(65, 9).Put(257, 9).b, "AAA", int(LR::Ok)},
      {"squash: a clear discards the rest of its group", Lzw(kLzwArcSquash),
       TBits().Group({65, 256, 'X', 'X', 'X'}).Put(66, 9).Put(67, 9).b, "ABC", int(LR::Ok)},
      {"squash: a last group too short for one 10-bit code", Lzw(kLzwArcSquash),
       [] {
         TBits t;
         for (int i = 0; i < 256; ++i) t.Put(65, 9);  // the 256th fills the 9-bit codes
         t.b.push_back(0xFF);
         return t.b;
       }(),
       std::string(256, 'A'), int(LR::Ok)},
      {"crunch: the leading 12", Lzw(kLzwArcCrunch), Cat({12}, TBits().Put(72, 9).Put(73, 9).b),
       "HI", int(LR::Ok)},
      {"crunch: another bit count", Lzw(kLzwArcCrunch), Cat({11}, TBits().Put(72, 9).b), "",
       int(LR::BadBitCount)},
      {"zoo: clear, codes, end code", Lzw(kLzwZoo),
       TBits().Put(256, 9).Put(65, 9).Put(258, 9).Put(66, 9).Put(257, 9).b, "AAAB", int(LR::Ok)},
      {"zoo: no end code", Lzw(kLzwZoo), TBits().Put(256, 9).Put(65, 9).b, "A",
       int(LR::Truncated)},
      // Squeeze and run-length.
      {"squeeze: one node, A A end", Squeeze(), Bytes{1, 0, 0xBE, 0xFF, 0xFF, 0xFE, 0x04}, "AA",
       int(QR::Ok)},
      {"squeeze: no nodes", Squeeze(), Bytes{0, 0, 0x00}, "", int(QR::Ok)},
      {"squeeze: 257 nodes", Squeeze(), Bytes{1, 1}, "", int(QR::BadTree)},
      {"squeeze: a child beyond the nodes", Squeeze(), Bytes{1, 0, 5, 0, 0xFF, 0xFE, 0x00}, "",
       int(QR::BadTree)},
      {"squeeze: the data end inside the tree", Squeeze(), Bytes{2, 0, 1}, "",
       int(QR::Truncated)},
      {"run-length: 0x90 0x00 is 0x90", Rle(), Bytes{0x90, 0x00}, "\x90", 0},
      {"run-length: 0x41 0x90 0x05 is five 0x41", Rle(), Bytes{0x41, 0x90, 0x05}, "AAAAA", 0},
      {"run-length: 0x90 0x00 keeps the byte a repeat copies", Rle(),
       Bytes{0x41, 0x90, 0x00, 0x90, 0x03}, "A\x90" "AA", 0},
  };
  TDecoders d;
  for (const TCase& c : cases) {
    for (size_t piece : {size_t(0), size_t(1)}) {
      SCOPED_TRACE(std::string(c.what) + (piece ? " (byte by byte)" : ""));
      TDecodeSpanSource src(c.in.data(), c.in.size(), piece);
      TCollect sink;
      EXPECT_EQ(c.run(d, src, sink), c.result);
      EXPECT_EQ(sink.data, c.out);
    }
  }
}

}  // namespace
