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
    bool base256;
    int64_t value;
  };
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
  TTarHeader h{block};
  // Bytes below 128: both forms agree.
  EXPECT_EQ(int64_t(h.ActualChecksum()), int64_t(h.SignedChecksum()));
  EXPECT_EQ(h.ActualChecksum(), 8u * 32 + 'n' + 'a' + 'm' + 'e');
  // A byte of 0xE9 counts 233 unsigned and -23 signed.
  block[4] = 0xE9;
  EXPECT_EQ(int64_t(h.ActualChecksum()) - int64_t(h.SignedChecksum()), 256);
}

}  // namespace
