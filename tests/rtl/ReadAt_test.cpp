// Positioned reads and writes of TFileStream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/Fault.h"
#include "rtl/FileSys.h"
#include "rtl/Streams.h"
#include "tests/common/TestUtil.h"

namespace {

TEST(FileStreamAt, ReadsAndWritesAtOffsetsWhateverThePosition) {
  vortest::ScratchDir dir;
  TFileStream f(dir / "at.bin", fmCreate);
  ASSERT_EQ(f.Write("0123456789", 10), 10);
  struct Case {
    int64_t offset, count;
    const char* expect;
  } cases[] = {{0, 4, "0123"}, {7, 3, "789"}, {8, 5, "89"}, {10, 3, ""}, {25, 1, ""}, {3, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    f.Seek(5, soBeginning);
    char buf[16] = {};
    int64_t got = f.ReadAt(c.offset, buf, c.count);
    EXPECT_EQ(std::string(buf, size_t(got)), c.expect);
  }
  // A write at the end appends; one inside overwrites; neither needs a seek.
  EXPECT_EQ(f.WriteAt(10, "AB", 2), 2);
  EXPECT_EQ(f.WriteAt(2, "xy", 2), 2);
  EXPECT_EQ(f.Size(), 12);
  char all[12];
  EXPECT_EQ(f.ReadAt(0, all, 12), 12);
  EXPECT_EQ(std::string(all, 12), "01xy456789AB");
  // The position is unspecified after them; a seek puts it back in use.
  f.Seek(4, soBeginning);
  char two[2];
  EXPECT_EQ(f.Read(two, 2), 2);
  EXPECT_EQ(std::string(two, 2), "45");
}

TEST(FileStreamAt, WriteAtFailsWhenTheFaultHookSaysSo) {
  vortest::ScratchDir dir;
  TFileStream f(dir / "fault.bin", fmCreate);
  rtl::FaultHook old = rtl::FailNth(rtl::FaultPoint::Write, 1);
  EXPECT_EQ(f.WriteAt(0, "abc", 3), 0);
  EXPECT_EQ(f.WriteAt(0, "abc", 3), 3);
  rtl::SetFaultHook(old);
  EXPECT_EQ(f.Size(), 3);
}

// A range copy lands at the target offset, stops short at the source's end
// and fails like a write when the hook says so; on a large range (several
// copy buffers) every byte arrives.
TEST(FileStreamAt, CopyRangeTo) {
  vortest::ScratchDir dir;
  TFileStream src(dir / "src.bin", fmCreate);
  std::string big(1300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 251);
  ASSERT_EQ(src.Write(big.data(), int64_t(big.size())), int64_t(big.size()));
  TFileStream dst(dir / "dst.bin", fmCreate);
  ASSERT_EQ(dst.Write("----------", 10), 10);
  EXPECT_EQ(src.CopyRangeTo(3, dst, 2, 5), 5);
  char head[10];
  ASSERT_EQ(dst.ReadAt(0, head, 10), 10);
  EXPECT_EQ(std::string(head, 10), "--" + big.substr(3, 5) + "---");
  EXPECT_EQ(src.CopyRangeTo(int64_t(big.size()) - 4, dst, 0, 100), 4);
  EXPECT_EQ(src.CopyRangeTo(1, dst, 10, int64_t(big.size()) - 1), int64_t(big.size()) - 1);
  std::string all(big.size() + 9, '\0');
  ASSERT_EQ(dst.ReadAt(0, all.data(), int64_t(all.size())), int64_t(all.size()));
  EXPECT_EQ(all.substr(10), big.substr(1));
  rtl::FaultHook old = rtl::FailNth(rtl::FaultPoint::Write, 1);
  EXPECT_EQ(src.CopyRangeTo(0, dst, 0, 5), 0);
  rtl::SetFaultHook(old);
}

// A duplicate reads the file its original has open, also once the name has
// been replaced where the platform lets an open file be replaced.
TEST(FileStreamAt, DuplicateReadsTheOpenFile) {
  vortest::ScratchDir dir;
  std::string path = dir / "file.bin";
  {
    TFileStream f(path, fmCreate);
    ASSERT_EQ(f.Write("first", 5), 5);
  }
  TFileStream f(path, fmOpenRead | fmShareDenyWrite);
  TFileStream dup(f, TFileStream::TDuplicate());
  EXPECT_EQ(dup.FileName(), path);
  char buf[5];
  ASSERT_EQ(dup.ReadAt(0, buf, 5), 5);
  EXPECT_EQ(std::string(buf, 5), "first");
  if (!rtl::OpenFilesSurviveReplace()) return;
  {
    TFileStream other(dir / "other.bin", fmCreate);
    ASSERT_EQ(other.Write("other", 5), 5);
  }
  ASSERT_TRUE(rtl::ReplaceFile(dir / "other.bin", path));
  ASSERT_EQ(dup.ReadAt(0, buf, 5), 5);
  EXPECT_EQ(std::string(buf, 5), "first");
}

}  // namespace
