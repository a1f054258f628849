// TLzxDecoder's contract at its edges: the window sizes it takes, frames it
// refuses, a failure that sticks until the next Start, a refused write, and
// the mapping of its results. Whole streams are decoded through cabinet runs
// in tests/extract.
#include "decode/Lzx.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/ArcMessages.h"
#include "extract/DecodeResults.h"

namespace {

using Bytes = std::vector<uint8_t>;
using R = TLzxResult;

struct TCollect : TDecodeSink {
  Bytes data;
  bool refuse = false;
  bool Write(const uint8_t* Data, size_t Size) override {
    data.insert(data.end(), Data, Data + Size);
    return !refuse;
  }
};

// No E8 flag, an uncompressed block of 5 bytes (the header's 28 bits, 4 of
// padding), R0 R1 R2 = 1, "Hello" and its padding byte.
const Bytes kHello = {0x00, 0x30, 0x50, 0x00, 1, 0,   0,   0,   1,   0,   0,
                      0,    1,    0,    0,    0, 'H', 'e', 'l', 'l', 'o', 0};
// No E8 flag and block type 0.
const Bytes kTypeZero = {0, 0, 0, 0, 0, 0};

TEST(Lzx, WindowSizes) {
  TLzxDecoder d;
  for (unsigned bits = 0; bits < 32; ++bits)
    EXPECT_EQ(d.Start(bits), bits >= 15 && bits <= 21) << bits;
  TCollect sink;
  EXPECT_EQ(d.DecodeFrame(kHello.data(), kHello.size(), 5, sink), R::BadBlock);
  EXPECT_TRUE(sink.data.empty());
}

TEST(Lzx, FramesFailuresAndRestarts) {
  TLzxDecoder d;
  TCollect sink;
  ASSERT_TRUE(d.Start(16));
  EXPECT_EQ(d.DecodeFrame(kHello.data(), kHello.size(), 5, sink), R::Ok);
  EXPECT_EQ(std::string(sink.data.begin(), sink.data.end()), "Hello");

  ASSERT_TRUE(d.Start(16));
  EXPECT_EQ(d.DecodeFrame(kHello.data(), kHello.size(), 32769, sink), R::BadBlock);
  ASSERT_TRUE(d.Start(16));
  EXPECT_EQ(d.DecodeFrame(kHello.data(), 10, 5, sink), R::Truncated);
  ASSERT_TRUE(d.Start(16));
  EXPECT_EQ(d.DecodeFrame(kTypeZero.data(), kTypeZero.size(), 5, sink), R::BadBlock);
  EXPECT_STRNE(d.Detail(), "");
  // The failure sticks: a good frame after it fails the same way.
  EXPECT_EQ(d.DecodeFrame(kHello.data(), kHello.size(), 5, sink), R::BadBlock);

  ASSERT_TRUE(d.Start(21));
  sink.data.clear();
  sink.refuse = true;
  EXPECT_EQ(d.DecodeFrame(kHello.data(), kHello.size(), 5, sink), R::WriteFailed);
  EXPECT_EQ(sink.data.size(), 5u);
}

TEST(Lzx, ResultsMapToMessages) {
  const std::pair<R, int> rows[] = {
      {R::Ok, 0},
      {R::BadBlock, msgBadBlock},
      {R::BadTree, msgIncompleteCodeSet},
      {R::BadMatch, msgBadBlock},
      {R::Truncated, msgBadBlock},
      {R::WriteFailed, msgWriteError},
  };
  for (auto [r, id] : rows) EXPECT_EQ(LzxMessage(r), id) << int(r);
}

}  // namespace
