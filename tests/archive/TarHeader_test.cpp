// TAR header numbers: base-256 fields and the two checksum forms, on
// fields and blocks written here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/HeadersTar.h"

namespace {

TEST(TarHeader, Base256Fields) {
  struct Row {
    const char* what;
    std::vector<uint8_t> field;  // 12 bytes
    // Expected return of TarBase256; for a false row, value is only a filler and is not compared.
    bool base256;
    int64_t value;
  };
  // Builds a 12-byte big-endian field: first goes in byte 0, tail is right-aligned, and the gap is
  // filled with 0xFF after a first byte of 0xFF (sign extension), otherwise with 0. So {2, 0, 0,
  // 0, 0} after 0x80 puts the 2 in byte 7, worth 2 * 2^32, or 8 GiB. A tail may have at most 11
  // bytes, or it would overwrite first.
  auto f = [](std::initializer_list<uint8_t> tail, uint8_t first) {
    std::vector<uint8_t> v(12, first == 0xFF ? 0xFF : 0);
    v[0] = first;
    size_t i = 12 - tail.size();
    for (uint8_t b : tail) v[i++] = b;
    return v;
  };
  const Row rows[] = {
      {"octal text is no base-256",
       {'0', '0', '0', '0', '0', '0', '0', '0', '0', '1', '7', 0},
       false,
       0},
      {"8 GiB", f({0x02, 0x00, 0x00, 0x00, 0x00}, 0x80), true, int64_t(8) << 30},
      {"a size past 32 bits", f({0x01, 0x00, 0x00, 0x00, 0x2A}, 0x80), true, 0x10000002ALL},
      {"minus one", f({}, 0xFF), true, -1},
      {"a time before 1970", f({0xFF, 0xFF, 0xFF, 0x00}, 0xFF), true, -256},
      {"more than 64 bits saturates", f({0x01, 0, 0, 0, 0, 0, 0, 0, 0}, 0x80), true, INT64_MAX},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    int64_t v = 0;
    ASSERT_EQ(TarBase256(reinterpret_cast<const char*>(r.field.data()), 12, v), r.base256);
    if (r.base256) {
      EXPECT_EQ(v, r.value);
    }
  }
}

TEST(TarHeader, SignedAndUnsignedChecksums) {
  uint8_t block[kTarBlock] = {};
  std::memcpy(block, "name", 4);
  // The header is not rebuilt when block[4] changes below, so the last check relies on h reading
  // the block in place.
  TTarHeader h{block};
  // Bytes below 128: both forms agree.
  EXPECT_EQ(int64_t(h.ActualChecksum()), int64_t(h.SignedChecksum()));
  // The eight bytes of the checksum field count as spaces although they are 0 here: 256 + 417 for
  // the letters gives 673.
  EXPECT_EQ(h.ActualChecksum(), 8u * 32 + 'n' + 'a' + 'm' + 'e');
  // A byte of 0xE9 counts 233 unsigned and -23 signed.
  block[4] = 0xE9;
  EXPECT_EQ(int64_t(h.ActualChecksum()) - int64_t(h.SignedChecksum()), 256);
}

TEST(TarHeader, ChecksumsOfWholeBlocksMatchByteByByteSums) {
  // Blocks at the extremes (every byte 0xFF: the largest sums) and mixed
  // ones, against sums taken one byte at a time.
  struct Case {
    const char* what;
    uint8_t (*byte)(size_t);
  } cases[] = {
      {"zeros", [](size_t) { return uint8_t(0); }},
      {"all 0xFF", [](size_t) { return uint8_t(0xFF); }},
      {"all 0x80", [](size_t) { return uint8_t(0x80); }},
      {"0x7F", [](size_t) { return uint8_t(0x7F); }},
      {"mixed", [](size_t i) { return uint8_t(i * 167 + (i >> 3) * 29); }},
      {"high bits only in the checksum field",
       [](size_t i) { return uint8_t(i >= 148 && i < 156 ? 0xF0 : i & 0x7F); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t block[kTarBlock];
    for (size_t i = 0; i < kTarBlock; ++i) block[i] = c.byte(i);
    // The reference sums. For a block of 0xFF, the 504 bytes outside the field give 504 * 255 +
    // 256 = 128776 unsigned and -504 + 256 = -248 signed.
    uint32_t want = 0;
    int32_t wantSigned = 0;
    for (size_t i = 0; i < kTarBlock; ++i) {
      // Bytes 148 to 155 count as spaces whatever they hold. The last case fills them with 0xF0
      // and keeps the rest below 128, so both sums must still agree.
      const bool field = i >= 148 && i < 156;
      want += field ? 32u : block[i];
      wantSigned += field ? 32 : int32_t(static_cast<int8_t>(block[i]));
    }
    const TTarHeader h{block};
    EXPECT_EQ(h.ActualChecksum(), want);
    EXPECT_EQ(h.SignedChecksum(), wantSigned);
  }
}

}  // namespace
