// Saving under the database's lock: a save that waits for another writer,
// sessions that hold the lock, the side file named, sessions given up after
// a failed save, and working files readable by their owner only.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "kvx/KVX.h"
#include "rtl/Fault.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "tests/kvx/KvxTestUtil.h"

using namespace kvxtest;

namespace {

std::string LockBusy(const std::string& Db) {
  return "Another program is writing the database: its lock " + Db + ".lck stayed taken";
}

struct HookScope {
  rtl::FaultHook old;
  ~HookScope() { rtl::SetFaultHook(old); }
};

}  // namespace

// While another writer holds the lock, a save waits for it, then fails
// naming it and keeps the session with its working files (named by
// WorkFileNames); once the lock is free the retry saves.
TEST(KVXLock, SaveWaitsForTheLockThenFailsNamingItAndKeepsTheSession) {
  TempFolderScope temp;
  vortest::ScratchDir dir;
  const std::string path = dir / "Vor.KVX";
  {
    TKVX db;
    db.SetFileName(path);
    Add(db, "old", "1");
    db.SetFileName("");
  }
  const std::string before = ReadFile(path);
  TKVX db;
  db.SetLockTimeout(100);
  db.SetFileName(path);
  Add(db, "new", "2");
  rtl::TFileLock other;
  ASSERT_EQ(other.Acquire(TKVX::LockFileName(path), 0), rtl::TFileLock::TResult::Locked);
  EXPECT_EQ(ErrorOf<EKVXFileError>([&] { db.SetFileName(""); }), LockBusy(path));
  EXPECT_TRUE(db.Active());
  EXPECT_EQ(db.FileName(), path);
  EXPECT_TRUE(ReadFile(path) == before);
  std::vector<std::string> kept = db.WorkFileNames();
  ASSERT_FALSE(kept.empty());
  for (const std::string& f : kept) {
    EXPECT_TRUE(rtl::FileExists(f)) << f;
    EXPECT_EQ(f.compare(0, temp.path().size(), temp.path()), 0) << f;
  }
  other.Release();
  db.SetFileName("");
  EXPECT_FALSE(db.Active());
  EXPECT_EQ(temp.CountFiles(), 0);
  db.SetFileName(path);
  EXPECT_EQ(Get(db, "new"), "2");
  EXPECT_EQ(Get(db, "old"), "1");
}

// HoldLock keeps the lock from the open to the save: a second holder cannot
// open, and a writer that locks only to save waits, so neither diverts.
TEST(KVXLock, HeldLockQueuesOtherWritersAndNoneSavesBeside) {
  TempFolderScope temp;
  vortest::ScratchDir dir;
  const std::string path = dir / "Vor.KVX";
  TKVX a, b, c;
  a.SetHoldLock(true);
  b.SetHoldLock(true);
  b.SetLockTimeout(50);
  c.SetLockTimeout(50);
  a.SetFileName(path);  // creates it
  const int aFiles = temp.CountFiles();
  EXPECT_EQ(ErrorOf<EKVXFileError>([&] { b.SetFileName(path); }), LockBusy(path));
  EXPECT_FALSE(b.Active());
  EXPECT_EQ(b.FileName(), "");
  EXPECT_EQ(temp.CountFiles(), aFiles) << "b made no working file";
  c.SetFileName(path);  // reading takes no lock
  Add(c, "from c", "C");
  EXPECT_EQ(ErrorOf<EKVXFileError>([&] { c.SetFileName(""); }), LockBusy(path));
  Add(a, "from a", "A");
  a.SetFileName("");
  EXPECT_EQ(a.DivertedTo(), "");
  // c opened before a saved: its save goes beside the file, and says so.
  int diverted = 0;
  c.OnDiverted = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &c);
    ++diverted;
  };
  c.SetFileName("");
  EXPECT_EQ(diverted, 1);
  EXPECT_EQ(c.DivertedTo(), dir / "1.Vor.KVX");
  // b now opens and sees a's save.
  b.SetFileName(path);
  EXPECT_EQ(Get(b, "from a"), "A");
  Add(b, "from b", "B");
  b.SetFileName("");
  EXPECT_EQ(b.DivertedTo(), "");
  b.SetFileName(path);
  EXPECT_EQ(b.Count(), 2);
  EXPECT_EQ(b.DivertedTo(), "") << "cleared at the open";
}

// A writer that gives up after a failed save (Discard) leaves no copy of
// the database in the temporary folder, whether it added or packed, and the
// database file is as it was.
TEST(KVXLock, DiscardAfterAFailedSaveLeavesNoCopies) {
  TempFolderScope temp;
  vortest::ScratchDir dir;
  const std::string path = dir / "Vor.KVX";
  {
    TKVX db;
    db.SetFileName(path);
    for (int i = 0; i < 20; ++i) Add(db, "k" + std::to_string(i), std::string(5000, 'v'));
    TMemoryStream longer = Stream(std::string(6000, 'w'));
    db.FindKey("k3");
    db.ChangeItem(longer);
    db.SetFileName("");
  }
  const std::string before = ReadFile(path);
  for (bool pack : {false, true}) {
    for (rtl::FaultPoint point : {rtl::FaultPoint::Create, rtl::FaultPoint::Replace}) {
      SCOPED_TRACE(std::string(pack ? "pack" : "put") +
                   (point == rtl::FaultPoint::Create ? " create" : " replace"));
      TKVX db;
      db.SetHoldLock(true);
      db.SetFileName(path);
      if (pack)
        db.Pack();
      else
        Add(db, "new", "value");
      {
        // The database file's rebuild fails: its work file cannot be made,
        // or it cannot replace the file.
        HookScope hook{rtl::SetFaultHook([&](rtl::FaultPoint P, const std::string& Name) {
          if (P != point) return false;
          return P == rtl::FaultPoint::Replace ? Name == path
                                               : rtl::ExtractFileName(Name).rfind("KVD", 0) == 0;
        })};
        EXPECT_NE(ErrorOf<EKVXFileError>([&] { db.SetFileName(""); }), "<none>");
      }
      EXPECT_TRUE(db.Active());
      EXPECT_GT(temp.CountFiles(), 0);
      EXPECT_TRUE(db.Discard().empty());
      EXPECT_FALSE(db.Active());
      EXPECT_EQ(db.FileName(), "");
      EXPECT_EQ(temp.CountFiles(), 0);
      EXPECT_TRUE(ReadFile(path) == before);
      rtl::TFileLock probe;
      EXPECT_EQ(probe.Acquire(TKVX::LockFileName(path), 0), rtl::TFileLock::TResult::Locked)
          << "released";
    }
  }
}

#ifndef _WIN32
// The working files are readable by their owner only, those of a protected
// database (its deciphered contents) as every other; the saved database
// keeps the access it had.
TEST(KVXLock, WorkingFilesAreReadableByTheOwnerOnly) {
  TempFolderScope temp;
  vortest::ScratchDir dir;
  auto mode = [](const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
  };
  const std::string plain = dir / "plain.KVX", secret = dir / "secret.KVX";
  WriteFile(plain, KvxFile("abc", IndexSection({{"k", 0, 3, 0}})));
  WriteFile(secret, KvxFile("abc", IndexSection({{"k", 0, 3, 0}}), "pw"));
  ASSERT_EQ(::chmod(plain.c_str(), 0640), 0);
  for (const std::string& path : {plain, secret}) {
    SCOPED_TRACE(path);
    TKVX db;
    db.OnDemandPassword = [](TObject*, TPassword& P) { P = "pw"; };
    db.SetFileName(path);
    Add(db, "new", "value");
    std::vector<std::string> work = db.WorkFileNames();
    EXPECT_EQ(work.size(), path == secret ? 2u : 1u);
    for (const std::string& f : work) EXPECT_EQ(mode(f), 0600) << f;
    db.SetFileName("");
  }
  EXPECT_EQ(mode(plain), 0640);
}
#endif
