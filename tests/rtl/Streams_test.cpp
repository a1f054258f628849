// Memory streams, stream copies and the buffered reader.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "rtl/Streams.h"
#include "tests/common/TestUtil.h"

namespace {

// Byte i is 7 * i + 3 modulo 256: byte 36 is 255, byte 37 wraps to 6. The values repeat only after
// 256 bytes, so data shifted by a smaller distance does not compare equal.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 3);
  return v;
}

// A memory stream that counts the reads that reach it.
class TCountingStream : public TMemoryStream {
 public:
  int reads = 0;
  int64_t Read(void* Buffer, int64_t Count) override {
    ++reads;
    return TMemoryStream::Read(Buffer, Count);
  }
};

TEST(MemoryStream, WriteSeekReadAndSize) {
  TMemoryStream m;
  m.WriteBuffer("abc", 3);
  EXPECT_EQ(m.Size(), 3);
  EXPECT_EQ(m.Seek(5, soBeginning), 5);  // past the end is allowed
  m.WriteBuffer("z", 1);
  ASSERT_EQ(m.Size(), 6);
  // The seek left a gap at bytes 3 and 4, which the write fills with zeros. The length 6 is
  // explicit because a plain C string would end at the first of them.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), 6), std::string("abc\0\0z", 6));
  // A seek to before the start returns -1 and leaves the position where the last write put it, at
  // 6.
  EXPECT_EQ(m.Seek(-1, soBeginning), -1);
  EXPECT_EQ(m.Position(), 6);
  m.SetPosition(4);
  char buf[8];
  EXPECT_EQ(m.Read(buf, 8), 2);
  EXPECT_EQ(m.Read(buf, 8), 0);
  // Cutting the stream below its position, here from 6 to 2 bytes, pulls the position back to the
  // new end.
  m.SetSize(2);
  EXPECT_EQ(m.Position(), 2);
  m.SetPosition(0);
  // Read may return less than asked, ReadBuffer may not: 2 bytes are left and 3 are wanted.
  EXPECT_THROW(m.ReadBuffer(buf, 3), EReadError);
  m.Clear();
  EXPECT_EQ(m.Size(), 0);
  EXPECT_EQ(m.Position(), 0);
}

TEST(MemoryStream, FilesAndCopies) {
  vortest::ScratchDir dir;
  auto data = Pattern(200000);
  TMemoryStream m;
  m.WriteBuffer(data.data(), int64_t(data.size()));
  m.SaveToFile(dir / "m.bin");
  EXPECT_EQ(vortest::ReadBytes(dir / "m.bin"), data);

  TMemoryStream back;
  // Old content and a position of 4, to show that loading replaces the one and resets the other.
  back.WriteBuffer("junk", 4);
  back.LoadFromFile(dir / "m.bin");
  EXPECT_EQ(back.Bytes(), data);
  EXPECT_EQ(back.Position(), 0);

  // CopyFrom with 0 copies the whole source from its start; with a count,
  // from the source's position.
  TMemoryStream all, part;
  m.SetPosition(123);
  EXPECT_EQ(all.CopyFrom(m, 0), int64_t(data.size()));
  EXPECT_EQ(all.Bytes(), data);
  m.SetPosition(100);
  EXPECT_EQ(part.CopyFrom(m, 70000), 70000);
  EXPECT_EQ(part.Bytes(), std::vector<uint8_t>(data.begin() + 100, data.begin() + 70100));
  // Five bytes are left for a count of 10, and a short copy throws.
  m.SetPosition(data.size() - 5);
  EXPECT_THROW(part.CopyFrom(m, 10), EReadError);
}

TEST(BufferedReader, ReadsAcrossBufferBoundaries) {
  auto data = Pattern(1000);
  TCountingStream m;
  m.WriteBuffer(data.data(), int64_t(data.size()));
  m.SetPosition(0);
  TBufferedReader r(m, 64);
  EXPECT_EQ(r.Size(), 1000);
  std::vector<uint8_t> got;
  uint8_t chunk[7];
  size_t n;
  while ((n = r.Read(chunk, sizeof chunk)) > 0) got.insert(got.end(), chunk, chunk + n);
  EXPECT_EQ(got, data);
  EXPECT_EQ(r.Position(), 1000);
  // 1000 bytes fill 15 buffers and part of a 16th; the 17th read is the one that finds the end.
  EXPECT_LE(m.reads, 17);  // one read per 64-byte buffer, not per request

  // Byte by byte, then a read larger than the buffer.
  r.Seek(60);
  for (int i = 60; i < 70; ++i) EXPECT_EQ(r.ReadByte(), data[size_t(i)]);
  std::vector<uint8_t> big(500);
  EXPECT_TRUE(r.ReadExact(big.data(), big.size()));
  EXPECT_EQ(big, std::vector<uint8_t>(data.begin() + 70, data.begin() + 570));
  // The position is 70 + 500 = 570, so this goes back to the start, further than the 64-byte
  // buffer reaches.
  r.Skip(-570);
  EXPECT_EQ(r.Position(), 0);
  EXPECT_EQ(r.ReadByte(), data[0]);
}

TEST(BufferedReader, ClampsAtBothEnds) {
  auto data = Pattern(100);
  TMemoryStream m;
  m.WriteBuffer(data.data(), int64_t(data.size()));
  TBufferedReader r(m, 16);
  EXPECT_EQ(r.Position(), 100);  // starts where the stream stands
  // The end is reported as -1, which no byte value from 0 to 255 can equal.
  EXPECT_EQ(r.ReadByte(), -1);
  r.Seek(-5);
  EXPECT_EQ(r.Position(), 0);
  r.Seek(1000);
  EXPECT_EQ(r.Position(), 100);
  EXPECT_EQ(r.Remaining(), 0);

  r.Seek(95);
  uint8_t buf[10];
  // A short ReadExact returns false but still delivers the 5 bytes there are and moves to the end.
  EXPECT_FALSE(r.ReadExact(buf, 10));
  EXPECT_EQ(r.Position(), 100);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 5),
            std::vector<uint8_t>(data.begin() + 95, data.end()));
  r.Seek(90);
  EXPECT_EQ(r.Read(buf, 10), 10u);
  EXPECT_EQ(r.Read(buf, 10), 0u);
}

TEST(BufferedReader, OverAFile) {
  vortest::ScratchDir dir;
  auto data = Pattern(300000);
  vortest::WriteBytes(dir / "f.bin", data.data(), data.size());
  TFileStream f(dir / "f.bin", fmOpenRead | fmShareDenyWrite);
  TBufferedReader r(f, 4096);
  std::vector<uint8_t> got(data.size());
  size_t at = 0;
  while (at < got.size()) {
    // Requests run from 1 byte up to 9000, below and above the 4096-byte buffer. The minimum keeps
    // the last one inside the file, where ReadExact would otherwise return false.
    size_t want = std::min<size_t>(got.size() - at, 1 + at % 9000);
    ASSERT_TRUE(r.ReadExact(got.data() + at, want)) << at;
    at += want;
  }
  EXPECT_EQ(got, data);
  EXPECT_EQ(r.ReadByte(), -1);
}

}  // namespace
