// The buffered key/integer streams and the working-file helpers.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "kvx/BFStream.h"
#include "kvx/KVXErrors.h"
#include "rtl/Fault.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "tests/kvx/KvxTestUtil.h"

using namespace kvxtest;

TEST(BFStream, CopyBufferSizesAreClamped) {
  std::unique_ptr<uint8_t[]> buf;
  struct {
    int64_t asked;
    int got;
  } cases[] = {{0, 1024}, {5, 1024}, {1024, 1024}, {70000, 70000}, {10 << 20, 524288}, {-1, 1024}};
  for (const auto& c : cases) EXPECT_EQ(kvx::AllocCopyBuffer(buf, c.asked), c.got) << c.asked;
}

// Keys and integers that straddle or end exactly at the buffer's end are
// read whole after a refill.
TEST(BFStream, ReadsAcrossBufferBoundaries) {
  vortest::ScratchDir dir;
  // A 1024-byte buffer holds 1023 bytes of file data.
  const std::string first(1022, 'a');  // with its NUL it ends exactly at the buffer's end
  std::string bytes = first + std::string(1, '\0') + U32Bytes(77);
  const std::string straddling = "key that straddles";
  bytes += straddling + std::string(1, '\0') + U32Bytes(0x12345678);
  bytes += std::string(1010, 'b') + std::string(1, '\0');
  bytes += U32Bytes(uint32_t(-5));
  WriteFile(dir / "i", bytes);

  kvx::TBFStream in(dir / "i", 10, fmOpenRead);
  ASSERT_EQ(in.Capacity(), 1023);
  TKey key;
  int32_t v = 0;
  ASSERT_TRUE(in.ReadKey(key));
  EXPECT_EQ(key, std::string(255, 'a'));  // cut to 255
  ASSERT_TRUE(in.ReadInteger(v));
  EXPECT_EQ(v, 77);
  ASSERT_TRUE(in.ReadKey(key));
  EXPECT_EQ(key, straddling);
  ASSERT_TRUE(in.ReadInteger(v));
  EXPECT_EQ(v, 0x12345678);
  ASSERT_TRUE(in.ReadKey(key));
  EXPECT_EQ(key.size(), 255u);
  ASSERT_TRUE(in.ReadInteger(v));
  EXPECT_EQ(v, -5);
  v = 99;
  EXPECT_FALSE(in.ReadInteger(v));
  EXPECT_EQ(v, 99);
  key = "unchanged";
  EXPECT_FALSE(in.ReadKey(key));
  EXPECT_EQ(key, "unchanged");
}

// Whole index entries (key and three integers) the same way, also from a
// stream that reads only a stretch of another stream's file; an entry cut
// off by the stretch's end is not read.
TEST(BFStream, ReadsEntriesAcrossBufferBoundariesWithinAStretch) {
  vortest::ScratchDir dir;
  std::string entries;
  std::vector<std::string> keys;
  const int n = 40000;  // about 1.3 MB: the stretch's buffer (512 KiB) refills
  for (int i = 0; i < n; ++i) {
    keys.push_back(std::string(size_t(i % 40), char('a' + i % 26)) + std::to_string(i));
    entries += keys.back() + std::string(1, '\0') + U32Bytes(uint32_t(i)) +
               U32Bytes(uint32_t(i * 3)) + U32Bytes(uint32_t(-i));
  }
  const std::string cut = "cut off" + std::string(1, '\0') + U32Bytes(1) + U32Bytes(2);
  WriteFile(dir / "i", "HEAD" + entries + cut + U32Bytes(3) + "TAIL");
  TFileStream file(dir / "i", fmOpenRead);
  kvx::TBFStream in(file, 4, int64_t(entries.size() + cut.size()));
  ASSERT_LT(in.Capacity(), int64_t(entries.size()) / 2);
  std::string_view key;
  int32_t v[3];
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(in.ReadEntry(key, v)) << i;
    ASSERT_EQ(key, keys[size_t(i)]);
    ASSERT_EQ(v[0], i);
    ASSERT_EQ(v[1], i * 3);
    ASSERT_EQ(v[2], -i);
  }
  EXPECT_FALSE(in.ReadEntry(key, v));
}

TEST(BFStream, AKeyLongerThanTheBufferIsRefusedNotLoopedOn) {
  vortest::ScratchDir dir;
  WriteFile(dir / "i", std::string(3000, 'k') + std::string(1, '\0'));
  kvx::TBFStream in(dir / "i", 1, fmOpenRead);
  TKey key;
  EXPECT_FALSE(in.ReadKey(key));
}

TEST(BFStream, TempStreamReplacesItsTargetOnlyOnCommit) {
  vortest::ScratchDir dir;
  std::string target = dir / "KIX0001.TMP";
  WriteFile(target, "old");
  std::string expected;
  {
    kvx::TTempBFStream out(target);
    EXPECT_EQ(rtl::ExtractFilePath(out.TempName()), dir.path());
    for (int i = 0; i < 3000; ++i) {
      std::string k = "key " + std::to_string(i);
      out.WriteKey(k);
      out.WriteInteger(i);
      expected += k + std::string(1, '\0') + U32Bytes(uint32_t(i));
    }
    EXPECT_GT(expected.size(), 32767u);
    EXPECT_EQ(ReadFile(target), "old");
    out.Commit();
  }
  EXPECT_TRUE(ReadFile(target) == expected);
  {
    kvx::TTempBFStream out(target);
    out.WriteKey("abandoned");
  }
  EXPECT_TRUE(ReadFile(target) == expected);
  int files = 0;
  rtl::ForEachEntry(dir.path() + "*", [&](const rtl::TSearchRec&) { return ++files; });
  EXPECT_EQ(files, 1);
}

TEST(BFStream, MoveWorkFileReplacesAcrossFolders) {
  vortest::ScratchDir a, b;
  WriteFile(a / "src", "new content");
  WriteFile(b / "dst", "old");
  kvx::MoveWorkFile(a / "src", b / "dst");
  EXPECT_EQ(ReadFile(b / "dst"), "new content");
  EXPECT_FALSE(rtl::FileExists(a / "src"));
  // Within one folder it is one replace; when that fails the target stays.
  WriteFile(a / "src", "again");
  WriteFile(a / "dst", "kept");
  auto old = rtl::FailNth(rtl::FaultPoint::Replace, 1);
  EXPECT_THROW(kvx::MoveWorkFile(a / "src", a / "dst"), EKVXFileError);
  rtl::SetFaultHook(old);
  EXPECT_EQ(ReadFile(a / "dst"), "kept");
  kvx::MoveWorkFile(a / "src", a / "dst");
  EXPECT_EQ(ReadFile(a / "dst"), "again");
}
