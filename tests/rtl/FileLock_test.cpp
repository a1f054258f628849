// The lock file primitive and private working files.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "tests/common/TestUtil.h"

namespace {

using TResult = rtl::TFileLock::TResult;

int64_t MillisecondsOf(TResult& Result, rtl::TFileLock& Lock, const std::string& Path, int Wait) {
  auto start = std::chrono::steady_clock::now();
  Result = Lock.Acquire(Path, Wait);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

}  // namespace

// Two locks on one file exclude each other (even in one process); a waiter
// gives up after its time, gets the lock once it is released, and the lock
// file stays.
TEST(FileLock, ExcludesWaitsAndOutlivesItsHolders) {
  vortest::ScratchDir dir;
  const std::string path = dir / "d.KVX.lck";
  rtl::TFileLock a, b;
  ASSERT_EQ(a.Acquire(path, 0), TResult::Locked);
  EXPECT_TRUE(a.Held());
  EXPECT_TRUE(rtl::FileExists(path));

  TResult r;
  int64_t waited = MillisecondsOf(r, b, path, 150);
  EXPECT_EQ(r, TResult::Busy);
  EXPECT_FALSE(b.Held());
  EXPECT_GE(waited, 150);
  EXPECT_LT(waited, 5000);

  a.Release();
  EXPECT_FALSE(a.Held());
  EXPECT_EQ(b.Acquire(path, 0), TResult::Locked);
  EXPECT_EQ(a.Acquire(path, 0), TResult::Busy);
  b.Release();
  EXPECT_TRUE(rtl::FileExists(path));
  {
    rtl::TFileLock c;
    EXPECT_EQ(c.Acquire(path, 0), TResult::Locked);
  }  // released with the object
  EXPECT_EQ(a.Acquire(path, 0), TResult::Locked);
}

// A missing folder takes no lock file: nothing to lock against there.
TEST(FileLock, MissingFolderIsNoFile) {
  vortest::ScratchDir dir;
  rtl::TFileLock lock;
  EXPECT_EQ(lock.Acquire(rtl::IncludeTrailingPathDelimiter(dir / "none") + "d.lck", 0),
            TResult::NoFile);
  EXPECT_FALSE(lock.Held());
}

#ifndef _WIN32
// Working files are private; CopyFileAccess gives a file another's mode.
TEST(PrivateFile, WorkFilesAreTheOwnersOnly) {
  vortest::ScratchDir dir;
  auto mode = [](const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
  };
  std::string work = rtl::MakeWorkFile("KVX", dir.path());
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(mode(work), 0600);
  ASSERT_TRUE(rtl::CreatePrivateFile(dir / "KIX0000.TMP"));
  EXPECT_EQ(mode(dir / "KIX0000.TMP"), 0600);
  EXPECT_FALSE(rtl::CreatePrivateFile(dir / "KIX0000.TMP")) << "exclusive";

  vortest::WriteText(dir / "db", "x");
  ASSERT_EQ(::chmod((dir / "db").c_str(), 0640), 0);
  ASSERT_TRUE(rtl::CopyFileAccess(dir / "db", work));
  EXPECT_EQ(mode(work), 0640);
}
#endif
