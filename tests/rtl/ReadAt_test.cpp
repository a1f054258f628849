// Positioned reads and writes of TFileStream.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// A parallel fill puts every byte of the source range in place, also at an
// offset off the page size and for sizes around the fill's parts, with the
// progress rising to the whole; where it cannot, it leaves the file as it
// found it (or empty again) for an ordinary copy. Windows always declines.
TEST(FileStreamAt, FillFromCopiesARangeOrLeavesTheFileEmpty) {
  using R = TFileStream::TFillResult;
  std::vector<std::string> bases{""};
  if (!vortest::MemoryFolder().empty()) bases.push_back(vortest::MemoryFolder());
  const int64_t mib = int64_t(1) << 20;
  std::string data(size_t(9 * mib + 700), '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 13 + i / 4099);
  for (const std::string& base : bases) {
    SCOPED_TRACE(base);
    vortest::ScratchDir dir(base);
    {
      TFileStream src(dir / "src.bin", fmCreate);
      ASSERT_EQ(src.Write(data.data(), int64_t(data.size())), int64_t(data.size()));
    }
    TFileStream src(dir / "src.bin", fmOpenRead);
    struct Case {
      int64_t offset, count;
      unsigned threads;
    } cases[] = {{0, 1, 2},         {513, 4096, 4},        {0, 2 * mib, 2}, {513, 2 * mib + 1, 3},
                 {700, 9 * mib, 4}, {1, 9 * mib + 699, 16}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.count);
      TFileStream out(dir / "out.bin", fmCreate);
      std::vector<int64_t> told;
      const R r = out.FillFrom(src, c.offset, c.count, c.threads,
                               [&](int64_t Done) { told.push_back(Done); });
#ifndef _WIN32
      ASSERT_EQ(r, R::Filled);
      EXPECT_EQ(out.Size(), c.count);
      ASSERT_FALSE(told.empty());
      EXPECT_EQ(told.back(), c.count);
      EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
      // Positioned at the end: a write appends.
      ASSERT_EQ(out.Write("!", 1), 1);
      std::string back(size_t(c.count) + 1, '\0');
      ASSERT_EQ(out.ReadAt(0, back.data(), int64_t(back.size())), int64_t(back.size()));
      EXPECT_TRUE(back == data.substr(size_t(c.offset), size_t(c.count)) + "!");
#else
      EXPECT_EQ(r, R::Declined);
      EXPECT_TRUE(told.empty());
      EXPECT_EQ(out.Size(), 0);
#endif
    }
    const auto none = std::function<void(int64_t)>();
    {
      // More than the source holds from there; no thread; a file not empty.
      TFileStream out(dir / "short.bin", fmCreate);
      EXPECT_EQ(out.FillFrom(src, 1, int64_t(data.size()), 4, none), R::Declined);
      EXPECT_EQ(out.FillFrom(src, 0, 4 * mib, 0, none), R::Declined);
      EXPECT_EQ(out.Size(), 0);
      EXPECT_EQ(out.Position(), 0);
      ASSERT_EQ(out.Write("kept", 4), 4);
      EXPECT_EQ(out.FillFrom(src, 0, 4 * mib, 4, none), R::Declined);
      EXPECT_EQ(out.Size(), 4);
      EXPECT_EQ(out.Position(), 4);
    }
    {
      TFileStream out(dir / "fault.bin", fmCreate);
      rtl::FaultHook old = rtl::FailNth(rtl::FaultPoint::Write, 1);
#ifdef _WIN32
      EXPECT_EQ(out.FillFrom(src, 0, 4 * mib, 4, none), R::Declined);
#else
      EXPECT_EQ(out.FillFrom(src, 0, 4 * mib, 4, none), R::WriteFailed);
#endif
      rtl::SetFaultHook(old);
      EXPECT_EQ(out.Size(), 0);
    }
#ifndef _WIN32
    {
      // A progress handler that throws: the threads stop, the file is
      // empty again, the exception goes on out.
      TFileStream out(dir / "thrown.bin", fmCreate);
      EXPECT_THROW(out.FillFrom(src, 0, 9 * mib, 2, [](int64_t) { throw Exception("stopped"); }),
                   Exception);
      EXPECT_EQ(out.Size(), 0);
    }
#endif
  }
}

}  // namespace
