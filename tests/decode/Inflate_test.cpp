// Inflate: hex rows of streams made by Python's zlib (raw deflate) and of
// streams crafted bit by bit (the damaged ones, and valid ones zlib does not
// make), printed by make_inflate_cases.py beside this file; large streams
// written at test time by the fixed-code writer below; and the deflate data
// of the gzip fixtures.
#include "decode/Inflate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "decode/Crc.h"
#include "extract/DecodeResults.h"
#include "tests/common/TestUtil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using R = TInflateResult;

Bytes Hex(const char* s) {
  Bytes out;
  for (; *s; ++s) {
    if (*s == ' ') continue;
    out.push_back(uint8_t(std::stoi(std::string(s, 2), nullptr, 16)));
    ++s;
  }
  return out;
}

// Collects output and the sizes of the pieces it came in; refuses the
// piece numbered FailAt (1-based) when set.
struct TCollect : TDecodeSink {
  Bytes data;
  std::vector<size_t> pieces;
  size_t failAt = 0;
  bool Write(const uint8_t* Data, size_t Size) override {
    pieces.push_back(Size);
    if (pieces.size() == failAt) return false;
    data.insert(data.end(), Data, Data + Size);
    return true;
  }
};

struct TDecoded {
  R result;
  Bytes out;
  uint16_t id;
  std::string detail;
  uint64_t used;
};

TDecoded ViaWindow(TInflate& inf, const Bytes& in, size_t InPiece) {
  TDecodeSpanSource src(in.data(), in.size(), InPiece);
  TCollect sink;
  inf.Reset();
  R r = inf.Decode(src, sink);
  return {r, sink.data, InflateMessage(inf.LastResult(), inf.LastBlock()), inf.Detail(),
          inf.InputUsed()};
}

TDecoded ViaBuffer(TInflate& inf, const Bytes& in, size_t InPiece, size_t Capacity) {
  TDecodeSpanSource src(in.data(), in.size(), InPiece);
  Bytes out(Capacity + 1);
  size_t n = 0;
  R r = inf.DecodeInto(src, out.data(), Capacity, n);
  out.resize(n);
  return {r, out, InflateMessage(inf.LastResult(), inf.LastBlock()), inf.Detail(), inf.InputUsed()};
}

struct TValidCase {
  const char* name;
  const char* hex;
  size_t size;
  uint32_t crc;
};

// Expected size and CRC-32 of the output.
const TValidCase kValid[] = {
    {"stored", "01 05 00 fa ff 68 65 6c 6c 6f", 5, 0x3610A686},
    {"stored empty", "01 00 00 ff ff", 0, 0x00000000},
    {"fixed empty", "03 00", 0, 0x00000000},
    {"fixed by zlib", "cb 48 cd c9 c9 d7 51 c8 40 a2 14 ca f3 8b 72 52 00", 25, 0xFD6D6596},
    {"dynamic by zlib",
     "bd 8b c1 11 80 20 10 c4 5a d9 0a a8 c6 e1 8f 70 28 82 1c 9e a2 62 f5 62 "
     "13 fe 32 93 44 b3 50 76 8c 48 54 76 18 38 da ad 84 72 04 ce f0 2c 30 b9 "
     "c1 87 44 e8 ec 39 39 12 05 fd d3 33 cc 84 ad 06 1b 31 0a 5f 5f 77 63 a9 "
     "6b ff f9 24 c1 d1 75 32 4f 83 e3 49 bd",
     200, 0x9168FC0F},
    {"huffman only by zlib",
     "05 c1 31 01 00 00 08 03 a0 2a 56 63 9a 60 fd 0f 41 6a 9d d4 48 ad 93 7a", 23, 0x05100E4E},
    {"run of one byte", "4b 4c 1c 05 a3 60 14 0c 77 00 00", 1000, 0x9A38DA03},
    {"stored then fixed", "00 03 00 fc ff 61 62 63 4b 81 60 00", 10, 0x17EAF8E5},
    {"fixed then dynamic",
     "aa a8 ac 02 f4 08 07 20 00 00 00 00 81 aa aa aa aa aa aa aa aa 52 55 55 "
     "55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 "
     "55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 "
     "55 55 55 55 55 aa ea 9a 06",
     13, 0xE2390566},
    {"all literal bytes",
     "63 60 64 62 66 61 65 63 e7 e0 e4 e2 e6 e1 e5 e3 17 10 14 12 16 11 15 13 "
     "97 90 94 92 96 91 95 93 57 50 54 52 56 51 55 53 d7 d0 d4 d2 d6 d1 d5 d3 "
     "37 30 34 32 36 31 35 33 b7 b0 b4 b2 b6 b1 b5 b3 77 70 74 72 76 71 75 73 "
     "f7 f0 f4 f2 f6 f1 f5 f3 0f 08 0c 0a 0e 09 0d 0b 8f 88 8c 8a 8e 89 8d 8b "
     "4f 48 4c 4a 4e 49 4d 4b cf c8 cc ca ce c9 cd cb 2f 28 2c 2a 2e 29 2d 2b "
     "af a8 ac aa ae a9 ad ab 6f 68 6c 6a 6e 69 6d 6b ef e8 ec ea ee e9 ed eb "
     "9f 30 71 d2 e4 29 53 a7 4d 9f 31 73 d6 ec 39 73 e7 cd 5f b0 70 d1 e2 25 "
     "4b 97 2d 5f b1 72 d5 ea 35 6b d7 ad df b0 71 d3 e6 2d 5b b7 6d df b1 73 "
     "d7 ee 3d 7b f7 ed 3f 70 f0 d0 e1 23 47 8f 1d 3f 71 f2 d4 e9 33 67 cf 9d "
     "bf 70 f1 d2 e5 2b 57 af 5d bf 71 f3 d6 ed 3b 77 ef dd 7f f0 f0 d1 e3 27 "
     "4f 9f 3d 7f f1 f2 d5 eb 37 6f df bd ff f0 f1 d3 e7 2f 5f bf 7d ff f1 f3 "
     "d7 ef 3f 7f ff fd 67 18 e1 fe 07 00",
     512, 0x1C613576},
    {"length 258 distance 1", "2b 1c 05 a3 41 00 00", 517, 0x9131802A},
    {"single 1-bit distance code",
     "1d c1 01 08 00 00 00 40 a0 aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa "
     "aa aa aa aa aa aa aa aa aa a8 aa aa aa aa aa aa aa aa aa aa aa aa aa aa "
     "aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa "
     "4a 69 5c",
     7, 0xE487AEF7},
    {"no distance codes, literals only",
     "05 80 01 08 00 00 00 81 aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa "
     "aa aa aa aa aa aa aa aa 52 a9 94 aa a4 aa aa aa aa aa aa aa aa aa aa aa "
     "aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa ba "
     "e6 9e 0a",
     7, 0x91BC2DE8},
    {"repeat code first repeats zero",
     "05 c0 05 40 02 00 00 00 a0 a9 aa aa aa aa aa aa aa aa aa aa aa aa aa aa "
     "aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa "
     "aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa "
     "52 b4 81",
     1, 0x59BC5767},
};

TEST(Inflate, DecodesValidStreams) {
  TInflate inf;
  for (const auto& c : kValid) {
    SCOPED_TRACE(c.name);
    const Bytes in = Hex(c.hex);
    for (size_t piece : {size_t(0), size_t(1), size_t(5)}) {
      for (const TDecoded& d : {ViaWindow(inf, in, piece), ViaBuffer(inf, in, piece, c.size)}) {
        EXPECT_EQ(d.result, R::Ok) << d.detail;
        EXPECT_EQ(d.out.size(), c.size);
        EXPECT_EQ(Crc32(d.out.data(), d.out.size()), c.crc);
        EXPECT_EQ(d.used, in.size());
        EXPECT_EQ(d.id, 0);
      }
    }
  }
}

struct TBadCase {
  const char* name;
  const char* hex;
  R result;
  uint16_t id;
  const char* detail;
};

const TBadCase kDamaged[] = {
    {"empty input", "", R::Truncated, 25109, "input ends before a block header"},
    {"block type 3", "07", R::BadBlock, 25109, "block type 3"},
    {"stored NLEN mismatch", "01 05 00 fe fa 68 65 6c 6c 6f", R::BadBlock, 25109,
     "stored length check"},
    {"stored data cut", "01 05 00 fa ff 68 65 6c", R::Truncated, 25109,
     "input ends in a stored block"},
    {"stored header cut", "01 05 00", R::Truncated, 25109, "input ends in a stored block header"},
    {"no final block", "00 02 00 fd ff 68 69", R::Truncated, 25109,
     "input ends before a block header"},
    {"fixed without end of block", "4b 4c 4a 06", R::Truncated, 25109, "input ends in a block"},
    {"fixed distance too far back", "4b 04 42 00", R::BadBlock, 25109, "distance too far back"},
    {"fixed distance code 30", "4b 4c 4a 4e 01 3e 00", R::BadBlock, 25109, "invalid distance code"},
    {"fixed distance code 31", "4b 4c 4a 4e 01 7e 00", R::BadBlock, 25109, "invalid distance code"},
    {"fixed length code 286", "4b 1c 03 00", R::BadBlock, 25109, "invalid literal/length code"},
    {"fixed length code 287", "4b 1c 07 00", R::BadBlock, 25109, "invalid literal/length code"},
    {"code-length code over-subscribed",
     "05 e0 93 24 49 92 24 49 92 00 00 00 00 00 00 00 00 00 00 00 00 08 00 00 "
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 2c",
     R::IncompleteCodeSet, 25116, "code-length code set"},
    {"code-length code incomplete", "05 20 00 48 02", R::IncompleteCodeSet, 25116,
     "code-length code set"},
    {"literal/length code incomplete",
     "05 c0 01 08 00 00 00 40 a0 aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa "
     "aa aa aa aa aa aa aa aa aa ae aa aa aa aa aa aa aa aa aa aa aa aa aa aa "
     "aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa "
     "2a 0b",
     R::IncompleteCodeSet, 25116, "literal/length code set"},
    {"literal/length code over-subscribed",
     "05 c0 01 04 00 00 00 00 10 00 00 00 00 00 00 00 00 00 00 00 00 03 00 00 "
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 01",
     R::IncompleteCodeSet, 25116, "literal/length code set"},
    {"distance code incomplete",
     "0d 82 01 04 00 00 00 40 00 00 00 00 00 00 00 00 00 00 00 00 0c 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 3e 6e",
     R::IncompleteCodeSet, 25116, "distance code set"},
    {"repeat past the lengths",
     "05 20 80 20 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 c0 "
     "bf 21 00",
     R::IncompleteCodeSet, 25116, "repeat past the lengths"},
    {"dynamic distance too far back",
     "0d c2 01 08 00 00 00 40 a0 aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa "
     "aa aa aa aa aa aa aa aa aa a8 aa aa aa aa aa aa aa aa aa aa aa aa aa aa "
     "aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa "
     "8a 1a 17",
     R::IncompleteCodeSet, 25116, "distance too far back"},
    {"dynamic distance code 30",
     "0d 9f 01 08 00 00 00 81 aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa "
     "aa aa aa aa aa aa aa aa 82 aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa "
     "aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa ea "
     "bf aa aa aa aa aa aa ea d3 dd 00",
     R::IncompleteCodeSet, 25116, "invalid distance code"},
    {"dynamic length code 286",
     "f5 c0 01 08 00 00 00 40 a0 aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa "
     "aa aa aa aa aa aa aa aa aa 54 55 55 55 55 55 55 55 55 55 55 55 55 55 55 "
     "55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 55 "
     "95 aa aa aa aa aa aa aa 3e 03",
     R::IncompleteCodeSet, 25116, "invalid literal/length code"},
    {"match without distance codes",
     "0d 80 01 04 00 00 00 40 00 00 00 00 00 00 00 00 00 00 00 00 0c 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 86 07",
     R::IncompleteCodeSet, 25116, "invalid distance code"},
    {"dynamic header cut", "05 c0 01 08 00 20", R::Truncated, 25116, "input ends in a code header"},
    {"dynamic code lengths cut", "05 c0 01 08 00 20 08 00 20 00 00 00", R::Truncated, 25116,
     "input ends in the code lengths"},
    {"dynamic data cut",
     "05 c0 01 08 00 20 08 00 20 00 00 00 00 00 00 00 80 01 00 00 18 00 00 00 "
     "00 00 00 00 00 80 19 00 00 fe ff ff ff ff ff 1f 00 00 00 00 00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "80 a4 a5 ab 2c 0b 0a 4a d5 81 18 92 6a 88 ee ea 74 25 23 5d 3a 62 f9 21 "
     "ed a2 42 a5 23 5d a2 54 1d 23 5a ba ca b2 a0 a0 54 1d 88 21 a9 86 e8 ae "
     "4e 57 32 d2 a5 23 96 1f d2 2e 2a 54 3a d2 25 4a d5 31 a2 a5 ab 2c 0b 0a "
     "4a d5 81 18 92 6a 88 ee ea 74 25 23 5d 3a 62 f9 21 ed a2 42 a5 23 5d a2 "
     "54 1d 23 62 15 6a cb 89 80 78 2f 27 23 5d 2e f2 2b d5 81 ca 56 1d 4d ab "
     "50 64 ff 21",
     R::Truncated, 25116, "input ends in a block"},
};

TEST(Inflate, ReportsDamagedStreams) {
  TInflate inf;
  for (const auto& c : kDamaged) {
    SCOPED_TRACE(c.name);
    const Bytes in = Hex(c.hex);
    for (size_t piece : {size_t(0), size_t(1)}) {
      for (const TDecoded& d : {ViaWindow(inf, in, piece), ViaBuffer(inf, in, piece, 65536)}) {
        EXPECT_EQ(d.result, c.result);
        EXPECT_EQ(d.id, c.id);
        EXPECT_STREQ(d.detail.c_str(), c.detail);
      }
    }
  }
}

// Each CFDATA block of an MSZIP folder is its own stream; the second one
// here was made with the first one's output as zlib's preset dictionary.
constexpr const char* kFirstBlock =
    "0b c9 48 55 48 cb 2c 2a 2e 51 48 ca c9 4f ce 56 c8 4f 53 48 54 48 cb cf "
    "49 49 2d b2 52 d0 d0 d4 d2 d6 d1 d5 d3 37 30 34 32 36 31 35 33 b7 b0 b4 "
    "b2 b6 b1 b5 b3 77 70 74 72 76 71 75 73 f7 f0 f4 f2 f6 f1 f5 f3 0f 08 0c "
    "0a 0e 09 0d 0b 8f 88 8c 8a 8e 89 8d 8b 4f 48 4c 4a 4e 49 4d 4b cf c8 cc "
    "ca ce c9 cd cb 2f 28 04 5a 50 5a 56 3e d8 cd 03 00 ";
constexpr const char* kSecondBlock =
    "0b 01 06 46 71 6a 72 7e 5e 0a 34 34 8a 52 13 93 33 52 8b 15 92 12 93 b3 "
    "07 7f 70 84 50 10 97 00 ";
TEST(Inflate, CarriesHistoryFromBlockToBlock) {
  TInflate inf;
  const Bytes first = Hex(kFirstBlock), second = Hex(kSecondBlock);
  TDecodeSpanSource s1(first.data(), first.size());
  TDecodeSpanSource s2(second.data(), second.size(), 7);
  TCollect a, b;
  inf.Reset();
  ASSERT_EQ(inf.Decode(s1, a), R::Ok);
  ASSERT_EQ(inf.Decode(s2, b), R::Ok) << inf.Detail();
  EXPECT_EQ(a.data.size(), 269u);
  EXPECT_EQ(Crc32(a.data.data(), a.data.size()), 0x9BF7F96Du);
  EXPECT_EQ(b.data.size(), 251u);
  EXPECT_EQ(Crc32(b.data.data(), b.data.size()), 0x9F16E65Cu);
  // Without the history the second block reaches before its first byte.
  inf.Reset();
  TDecodeSpanSource s3(second.data(), second.size());
  TCollect c;
  EXPECT_NE(inf.Decode(s3, c), R::Ok);
  EXPECT_STREQ(inf.Detail(), "distance too far back");
}

// Writes deflate streams of stored blocks and blocks with fixed or given
// (dynamic) codes, and keeps the output they stand for.
class TDeflateWriter {
 public:
  Bytes stream, expect;

  void Stored(const Bytes& data, bool last) {
    Put(last, 1);
    Put(0, 2);
    while (nbits_) Put(0, 1);
    Put(uint32_t(data.size()), 16);
    Put(uint32_t(data.size()) ^ 0xFFFF, 16);
    for (uint8_t b : data) Put(b, 8);
    expect.insert(expect.end(), data.begin(), data.end());
  }
  void BeginFixed(bool last) {
    Put(last, 1);
    Put(1, 2);
    uint8_t lens[288 + 30];
    std::fill(lens, lens + 144, 8);
    std::fill(lens + 144, lens + 256, 9);
    std::fill(lens + 256, lens + 280, 7);
    std::fill(lens + 280, lens + 288, 8);
    std::fill(lens + 288, lens + 318, 5);
    Assign(lens, 288, lit_);
    Assign(lens + 288, 30, dist_);
  }
  // A block with the code lengths LitLens (257 to 288 of them) and
  // DistLens (1 to 32), each written with a 4-bit code-length code.
  // REQUIRES: every length <= 15.
  void BeginDynamic(bool last, const Bytes& LitLens, const Bytes& DistLens) {
    Put(last, 1);
    Put(2, 2);
    Put(uint32_t(LitLens.size() - 257), 5);
    Put(uint32_t(DistLens.size() - 1), 5);
    Put(19 - 4, 4);
    // Code-length symbols 0-15 get 4 bits each, 16-18 none; in stored order
    // 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15.
    for (unsigned i = 0; i < 19; ++i) Put(i < 3 ? 0 : 4, 3);
    for (uint8_t len : LitLens) Code(len, 4);
    for (uint8_t len : DistLens) Code(len, 4);
    Assign(LitLens.data(), unsigned(LitLens.size()), lit_);
    Assign(DistLens.data(), unsigned(DistLens.size()), dist_);
  }
  void Literal(uint8_t b) {
    Symbol(b);
    expect.push_back(b);
  }
  // REQUIRES: 3 <= len <= 258, 1 <= dist <= expect.size(), dist <= 32768.
  void Match(unsigned len, unsigned dist) {
    static const unsigned lbase[] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                     15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                     67, 83, 99, 115, 131, 163, 195, 227, 258};
    unsigned c = 28;
    while (lbase[c] > len) --c;
    Symbol(257 + c);
    Put(len - lbase[c], c < 8 || c == 28 ? 0 : c / 4 - 1);
    unsigned d = 0, base = 1;
    for (unsigned b = 1;; ++d) {
      unsigned extra = d < 4 ? 0 : d / 2 - 1;
      if (dist < b + (1u << extra)) {
        base = b;
        break;
      }
      b += 1u << extra;
    }
    Code(dist_[d].code, dist_[d].len);
    Put(dist - base, d < 4 ? 0 : d / 2 - 1);
    for (unsigned i = 0; i < len; ++i) expect.push_back(expect[expect.size() - dist]);
  }
  void End() { Symbol(256); }
  void Finish() {
    while (nbits_) Put(0, 1);
  }

 private:
  struct TCode {
    uint16_t code;
    uint8_t len;
  };
  // Canonical codes: by length, then by symbol.
  static void Assign(const uint8_t* Lens, unsigned Num, TCode* Codes) {
    unsigned next = 0;
    for (unsigned len = 1; len <= 15; ++len) {
      for (unsigned s = 0; s < Num; ++s)
        if (Lens[s] == len) Codes[s] = {uint16_t(next++), uint8_t(len)};
      next <<= 1;
    }
  }
  void Put(uint32_t v, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
      if (!nbits_) stream.push_back(0);
      stream.back() |= uint8_t(((v >> i) & 1) << nbits_);
      nbits_ = (nbits_ + 1) & 7;
    }
  }
  void Code(uint32_t code, unsigned len) {  // Huffman codes go most significant bit first
    for (unsigned i = len; i-- > 0;) Put((code >> i) & 1, 1);
  }
  void Symbol(unsigned s) { Code(lit_[s].code, lit_[s].len); }
  TCode lit_[288] = {};
  TCode dist_[32] = {};
  unsigned nbits_ = 0;
};

// About 700 KB of output in several fixed blocks and a stored block: runs
// of literals, matches of every length, distances up to 32768, overlapping
// copies; enough to slide the decoder's window a few times.
TDeflateWriter BigStream() {
  TDeflateWriter w;
  std::mt19937 rng(12345);
  Bytes seed(40000);
  for (auto& b : seed) b = uint8_t(rng() % 7 + 'a');
  w.Stored(seed, false);
  for (int block = 0; block < 6; ++block) {
    w.BeginFixed(false);
    while (w.expect.size() < 40000u + 110000u * unsigned(block + 1)) {
      unsigned kind = rng() % 8;
      if (kind < 3) {
        for (unsigned n = rng() % 20; n; --n) w.Literal(uint8_t(rng()));
      } else {
        unsigned len = kind == 3 ? 258 : 3 + rng() % 256;
        unsigned dist = kind == 4 ? 1 + rng() % 8 : kind == 5 ? 32768 : 1 + rng() % 32768;
        w.Match(len, dist);
      }
    }
    w.End();
  }
  w.Stored(Bytes(100, 'z'), true);
  w.Finish();
  return w;
}

// The written stream decodes to what it stands for through the window and
// into a buffer, from input pieces of any size (pieces of 40, 64 and 65
// bytes end just before, at and after what the decoder copies of a piece
// to join it to the one before).
void ExpectDecodesInAnyPieces(const TDeflateWriter& w) {
  TInflate inf;
  for (size_t piece : {0, 1, 40, 64, 65, 100, 32768}) {
    SCOPED_TRACE(piece);
    TDecoded a = ViaWindow(inf, w.stream, piece);
    EXPECT_EQ(a.result, R::Ok) << a.detail;
    EXPECT_TRUE(a.out == w.expect);
    TDecoded b = ViaBuffer(inf, w.stream, piece, w.expect.size());
    EXPECT_EQ(b.result, R::Ok) << b.detail;
    EXPECT_TRUE(b.out == w.expect);
    EXPECT_EQ(b.used, w.stream.size());
  }
}

TEST(Inflate, DecodesLargeStreamsInAnyPieces) { ExpectDecodesInAnyPieces(BigStream()); }

// Codes of every length up to 15 bits, and the longest of them where they
// take the most bits in a row: two 11-bit literals, then a 15-bit length
// code with 5 extra bits and a distance code with 13 extra bits, of 15 bits
// (70 bits for one match, more than the bit buffer holds) in the first
// block and of 8 bits, the longest without a subtable, in the second; at
// every bit position, as 0 to 2 literals of 1 to 11 bits before each match
// shift it.
TEST(Inflate, DecodesTheLongestCodesInARow) {
  // Literal 'a' + i gets i + 1 bits (i < 13); 'n', 'o', the end of block
  // and length code 284 (5 extra bits) 15 bits. Distance code i gets i + 1
  // bits (i < nshort), codes 28 and 29 (13 extra bits) nshort + 1.
  Bytes lit(286, 0);
  for (unsigned i = 0; i < 13; ++i) lit['a' + i] = uint8_t(i + 1);
  lit['n'] = lit['o'] = lit[256] = lit[284] = 15;
  TDeflateWriter w;
  std::mt19937 rng(99);
  for (unsigned nshort : {14u, 7u}) {
    Bytes dist(30, 0);
    for (unsigned i = 0; i < nshort; ++i) dist[i] = uint8_t(i + 1);
    dist[28] = dist[29] = uint8_t(nshort + 1);
    w.BeginDynamic(nshort == 7, lit, dist);
    while (w.expect.size() < 32768) w.Literal(uint8_t('a' + rng() % 15));
    for (unsigned i = 0; i < 10000; ++i) {
      // 0 to 2 literals, each 'k' (11 bits) or one of 1 to 10 bits.
      for (unsigned n = rng() % 3; n; --n) w.Literal(uint8_t(rng() % 2 ? 'k' : 'a' + rng() % 10));
      w.Match(227 + rng() % 31, 16385 + rng() % 16384);
    }
    w.End();
  }
  w.Finish();
  ExpectDecodesInAnyPieces(w);
}

TEST(Inflate, HandsOutputOnInPiecesOfTheWindowSize) {
  // Stored blocks of 65535 bytes come out in pieces of 32768.
  TDeflateWriter w;
  Bytes block(65535);
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7);
  for (int i = 0; i < 5; ++i) w.Stored(block, i == 4);
  w.Finish();
  TInflate inf;
  TDecodeSpanSource src(w.stream.data(), w.stream.size(), 32768);
  TCollect sink;
  ASSERT_EQ(inf.Decode(src, sink), R::Ok);
  EXPECT_TRUE(sink.data == w.expect);
  ASSERT_EQ(sink.pieces.size(), 10u);
  for (size_t i = 0; i + 1 < sink.pieces.size(); ++i) EXPECT_EQ(sink.pieces[i], 32768u);
  EXPECT_EQ(sink.pieces.back(), 5 * 65535u - 9 * 32768u);
}

TEST(Inflate, StopsWhenTheSinkRefuses) {
  const TDeflateWriter big = BigStream();
  TDeflateWriter stored;
  for (int i = 0; i < 3; ++i) stored.Stored(Bytes(60000, 'x'), i == 2);
  stored.Finish();
  struct {
    const TDeflateWriter& w;
    size_t failAt;
    uint16_t id;
  } cases[] = {{stored, 2, 25114}, {big, 3, 25109}};
  for (const auto& c : cases) {
    TInflate inf;
    TDecodeSpanSource src(c.w.stream.data(), c.w.stream.size());
    TCollect sink;
    sink.failAt = c.failAt;
    EXPECT_EQ(inf.Decode(src, sink), R::WriteFailed);
    EXPECT_EQ(InflateMessage(inf.LastResult(), inf.LastBlock()), c.id);
    EXPECT_EQ(sink.pieces.size(), c.failAt);  // nothing offered after the refusal
  }
}

TEST(Inflate, StopsAtTheEndOfItsBuffer) {
  const TDeflateWriter w = BigStream();
  TInflate inf;
  for (size_t cap : {size_t(0), size_t(1), size_t(39999), size_t(40001), size_t(300000)}) {
    TDecoded d = ViaBuffer(inf, w.stream, 0, cap);
    EXPECT_EQ(d.result, R::NoSpace);
    EXPECT_EQ(d.id, 0);
    ASSERT_EQ(d.out.size(), cap);
    EXPECT_TRUE(std::equal(d.out.begin(), d.out.end(), w.expect.begin()));
  }
}

// Cut anywhere, a stream fails (never reads past its packed data) and what
// came out is a prefix of the whole output.
TEST(Inflate, FailsOnEveryTruncation) {
  const TDeflateWriter w = BigStream();
  TInflate inf;
  for (size_t cut = 0; cut < w.stream.size(); cut += 1 + cut / 3) {
    Bytes part(w.stream.begin(), w.stream.begin() + ptrdiff_t(cut));
    TDecoded d = ViaWindow(inf, part, 0);
    ASSERT_EQ(d.result, R::Truncated) << cut;
    ASSERT_LE(d.out.size(), w.expect.size());
    ASSERT_TRUE(std::equal(d.out.begin(), d.out.end(), w.expect.begin())) << cut;
  }
}

TEST(Inflate, LeavesWhatFollowsTheStream) {
  Bytes in = Hex("cb 48 cd c9 c9 d7 51 c8 40 a2 14 ca f3 8b 72 52 00");
  const size_t n = in.size();
  for (uint8_t b : {0x12, 0x34, 0x56, 0x78, 0x19, 0, 0, 0}) in.push_back(b);
  TInflate inf;
  TDecoded d = ViaBuffer(inf, in, 0, 100);
  EXPECT_EQ(d.result, R::Ok);
  EXPECT_EQ(d.used, n);
  d = ViaWindow(inf, in, 3);
  EXPECT_EQ(d.result, R::Ok);
  EXPECT_EQ(d.used, n);
}

// The gzip fixtures: header skipped by RFC 1952, CRC-32 and size checked
// against the trailer.
TEST(Inflate, DecodesTheGzipFixtures) {
  TInflate inf;
  int decoded = 0;
  for (const char* name :
       {"GZIP113.GZ", "t.txt.gz", "sh_gzip_named.gz", "sh_gzip_noname.gz", "sh_gzip_stdin.gz",
        "sh_dictzip_fextra.gz", "sh_pigz_comment.gz", "sh_gzip_empty.gz"}) {
    SCOPED_TRACE(name);
    const Bytes f = vortest::ReadBytes(vortest::Fixture(std::string("gzip/") + name));
    ASSERT_GE(f.size(), 18u);
    ASSERT_EQ(f[2], 8);
    size_t at = 10;
    const uint8_t flags = f[3];
    if (flags & 4) at += 2 + (f[at] | (f[at + 1] << 8));
    for (int bit : {8, 16})
      if (flags & bit)
        at = size_t(std::find(f.begin() + ptrdiff_t(at), f.end(), 0) - f.begin()) + 1;
    if (flags & 2) at += 2;
    Bytes in(f.begin() + ptrdiff_t(at), f.end());
    TDecoded d = ViaWindow(inf, in, 32768);
    ASSERT_EQ(d.result, R::Ok) << d.detail;
    const uint8_t* t = in.data() + d.used;
    ASSERT_EQ(in.size() - d.used, 8u);
    EXPECT_EQ(Crc32(d.out.data(), d.out.size()),
              uint32_t(t[0] | t[1] << 8 | t[2] << 16 | uint32_t(t[3]) << 24));
    EXPECT_EQ(d.out.size(), size_t(t[4] | t[5] << 8 | t[6] << 16 | uint32_t(t[7]) << 24));
    ++decoded;
  }
  EXPECT_EQ(decoded, 8);
}

}  // namespace
