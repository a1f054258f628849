// Appends held back during a run of adds: they read back before they reach
// the file, survive overwrites, duplicates and a failing write, and every
// one of them is saved.
#include <gtest/gtest.h>

#include <string>

#include "kvx/KVX.h"
#include "rtl/Fault.h"
#include "tests/kvx/KvxTestUtil.h"

using namespace kvxtest;

namespace {

std::string KeyOf(int i) { return "C:\\dir\\file" + std::to_string(i) + ".txt"; }
// Values of differing lengths, so that runs cross the buffer's end unevenly.
std::string ValueOf(int i) { return std::string(size_t(50 + i % 300), char('a' + i % 26)); }

void ExpectAll(TKVX& db, int Count) {
  ASSERT_EQ(db.Count(), Count);
  for (int i = 0; i < Count; ++i) ASSERT_EQ(Get(db, KeyOf(i)), ValueOf(i)) << i;
}

// Restores the fault hook when the scope ends.
struct HookScope {
  rtl::FaultHook old;
  ~HookScope() { rtl::SetFaultHook(old); }
};

// An open database in a folder of its own.
class KVXWriteBehind : public ::testing::Test {
 protected:
  void SetUp() override { db.SetFileName(path); }
  // Saves and opens the file again.
  void Reopen() {
    db.SetFileName("");
    db.SetFileName(path);
  }
  vortest::ScratchDir dir;
  std::string path = dir / "Vor.KVX";
  TKVX db;
};

}  // namespace

TEST_F(KVXWriteBehind, HeldBackValuesReadBackAndAreSaved) {
  db.SetCacheSize(0);  // every read goes to the data working file
  int64_t length = 0;
  for (int i = 0; i < 1500; ++i) {
    Add(db, KeyOf(i), ValueOf(i));
    length += int64_t(ValueOf(i).size());
    if (i == 700) {
      // A duplicate within the run takes its bytes back.
      EXPECT_EQ(ErrorOf<EKVXIndexError>([&] { Add(db, KeyOf(3), "dup"); }),
                "Duplicate keys are not allowed");
    }
  }
  EXPECT_EQ(db.DataLength(), length);
  ExpectAll(db, 1500);
  // The last values of the run may still be held back: overwrite one in
  // place and read it back.
  ASSERT_TRUE(db.FindKey(KeyOf(1499)));
  TMemoryStream shorter = Stream("short");
  db.ChangeItem(shorter);
  EXPECT_EQ(Get(db, KeyOf(1499)), "short");
  Reopen();
  EXPECT_EQ(Get(db, KeyOf(1499)), "short");
  EXPECT_EQ(Get(db, KeyOf(3)), ValueOf(3));
  EXPECT_EQ(db.Count(), 1500);
}

// The write of held-back bytes fails in the middle of a run: the add that
// needed it fails and changes nothing, the adds before it stay (their bytes
// stay held back), and the run goes on and saves everything.
TEST_F(KVXWriteBehind, FailedWriteOfHeldBackBytesFailsOnlyTheAddThatNeededIt) {
  db.SetCacheSize(0);
  for (int i = 0; i < 10; ++i) Add(db, KeyOf(i), ValueOf(i));
  int failed = -1;
  {
    HookScope hook{rtl::FailNth(rtl::FaultPoint::Write, 1)};
    for (int i = 10; i < 2000 && failed < 0; ++i) {
      if (ErrorOf<EKVXFileError>([&] { Add(db, KeyOf(i), ValueOf(i)); }) != "<none>") failed = i;
    }
  }
  ASSERT_GT(failed, 10) << "the write was held back and failed later";
  EXPECT_FALSE(db.FindKey(KeyOf(failed)));
  ExpectAll(db, failed);
  for (int i = failed; i < 2000; ++i) Add(db, KeyOf(i), ValueOf(i));
  ExpectAll(db, 2000);
  Reopen();
  ExpectAll(db, 2000);
}

// A save that cannot write the held-back bytes fails and keeps the session;
// the retry saves them.
TEST_F(KVXWriteBehind, FailedSaveOfHeldBackBytesKeepsTheSession) {
  for (int i = 0; i < 20; ++i) Add(db, KeyOf(i), ValueOf(i));
  {
    HookScope hook{rtl::FailNth(rtl::FaultPoint::Write, 1)};
    EXPECT_EQ(ErrorOf<EKVXFileError>([&] { db.SetFileName(""); }), "The drive is full");
  }
  EXPECT_TRUE(db.Active());
  ExpectAll(db, 20);
  Reopen();
  ExpectAll(db, 20);
}
