// Positioned reads and writes of TFileStream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/Fault.h"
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

}  // namespace
