// What the database does when a file operation fails: saves that keep the
// session, all-or-nothing changes, and opens of damaged files that leave
// nothing behind.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kvx/KVX.h"
#include "kvx/KVXCheck.h"
#include "rtl/Fault.h"
#include "rtl/Paths.h"
#include "tests/kvx/KvxTestUtil.h"

using namespace kvxtest;

namespace {

// Fails the Nth occurrence of one fault point from now on; remembers
// whether it fired. Restores the previous hook when destroyed.
class FailOnce {
 public:
  FailOnce(rtl::FaultPoint Point, int N) : fired_(std::make_shared<bool>(false)) {
    auto seen = std::make_shared<int>(0);
    auto fired = fired_;
    old_ = rtl::SetFaultHook([=](rtl::FaultPoint P, const std::string&) {
      if (P != Point || ++*seen != N) return false;
      *fired = true;
      return true;
    });
  }
  ~FailOnce() { rtl::SetFaultHook(old_); }
  bool fired() const { return *fired_; }

 private:
  std::shared_ptr<bool> fired_;
  rtl::FaultHook old_;
};

const char* Name(rtl::FaultPoint p) {
  switch (p) {
    case rtl::FaultPoint::Create: return "Create";
    case rtl::FaultPoint::Write: return "Write";
    case rtl::FaultPoint::Flush: return "Flush";
    case rtl::FaultPoint::Replace: return "Replace";
    case rtl::FaultPoint::Open: return "Open";
    default: return "other";
  }
}

std::vector<int32_t> Offsets(const TIndexList& list) {
  std::vector<int32_t> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Index(i).Offset);
  return out;
}

}  // namespace

// The save fails at each of its steps in turn (making the index's and the
// file's work files, writing, flushing, replacing). Each time the session
// stays as it was, the database file is unchanged, no work file is left,
// and the retry saves everything.
TEST(KVXFaults, EveryFailedSaveStepKeepsTheSessionAndTheFile) {
  TempFolderScope temp;
  vortest::ScratchDir dir;
  std::string path = dir / "Vor.KVX";
  {
    TKVX db;
    db.SetFileName(path);
    Add(db, "old", "old value");
    db.SetFileName("");
  }
  const std::string before = ReadFile(path);
  for (rtl::FaultPoint point : {rtl::FaultPoint::Create, rtl::FaultPoint::Write,
                                rtl::FaultPoint::Flush, rtl::FaultPoint::Replace}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(Name(point)) + " #" + std::to_string(n));
      WriteFile(path, before);
      TKVX db;
      db.SetFileName(path);
      Add(db, "new " + std::to_string(n), std::string(70000, 'n'));  // several copy chunks
      bool threw = false, fired = false;
      {
        FailOnce fail(point, n);
        try {
          db.SetFileName("");
        } catch (const EKVXError& e) {
          threw = true;
          EXPECT_NE(std::string(e.what()), "") << "a file error says why";
        }
        fired = fail.fired();
      }
      EXPECT_EQ(threw, fired) << "a failed step is reported, and only then";
      if (!fired) break;
      EXPECT_TRUE(db.Active());
      EXPECT_EQ(db.FileName(), path);
      EXPECT_TRUE(ReadFile(path) == before);
      EXPECT_TRUE(Get(db, "new " + std::to_string(n)) == std::string(70000, 'n'));
      int leftovers = 0;
      rtl::ForEachEntry(dir.path() + "*", [&](const rtl::TSearchRec& r) {
        if (r.Name != "Vor.KVX.lck") ++leftovers;
        return true;
      });
      EXPECT_EQ(leftovers, 1) << "only the database file (and its lock) in its folder";
      EXPECT_EQ(temp.CountFiles("KVT"), 0);
      db.SetFileName("");  // the retry
      EXPECT_FALSE(db.Active());
      TKVX check;
      check.SetFileName(path);
      EXPECT_TRUE(Get(check, "new " + std::to_string(n)) == std::string(70000, 'n'));
      EXPECT_EQ(Get(check, "old"), "old value");
    }
  }
  EXPECT_EQ(temp.CountFiles(), 0);
}

TEST(KVXFaults, FailedPackLeavesOffsetsAndFilesAsTheyWere) {
  TempFolderScope temp;
  vortest::ScratchDir dir;
  TKVX db;
  db.SetFileName(dir / "Vor.KVX");
  for (int i = 0; i < 40; ++i)
    Add(db, "k" + std::to_string(i), std::string(30000, char('a' + i % 26)));
  db.AdminSetString("name", "k1");
  for (int i = 0; i < 40; i += 3) {
    ASSERT_TRUE(db.FindKey("k" + std::to_string(i)));
    TMemoryStream m = Stream(std::string(40000, 'Z'));
    db.ChangeItem(m);
  }
  db.SetCacheSize(0);
  const int64_t unpacked = db.DataLength();
  for (rtl::FaultPoint point :
       {rtl::FaultPoint::Create, rtl::FaultPoint::Write, rtl::FaultPoint::Replace}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(Name(point)) + " #" + std::to_string(n));
      const std::vector<int32_t> data = Offsets(db.DataIndex()), admin = Offsets(db.AdminIndex());
      const int64_t length = db.DataLength();
      bool fired, threw = false;
      {
        FailOnce fail(point, n);
        try {
          db.Pack();
        } catch (const EKVXError&) {
          threw = true;
        }
        fired = fail.fired();
      }
      EXPECT_EQ(threw, fired);
      if (!fired) break;
      EXPECT_EQ(Offsets(db.DataIndex()), data);
      EXPECT_EQ(Offsets(db.AdminIndex()), admin);
      EXPECT_EQ(db.DataLength(), length);
      EXPECT_EQ(temp.CountFiles("KVX"), 1) << "the pack's work file is gone";
      EXPECT_TRUE(Get(db, "k3") == std::string(40000, 'Z'));
      EXPECT_TRUE(Get(db, "k4") == std::string(30000, char('a' + 4)));
      EXPECT_EQ(db.AdminGetString("name"), "k1");
    }
  }
  const int64_t length = unpacked;
  db.Pack();
  EXPECT_LT(db.DataLength(), length);
  EXPECT_TRUE(Get(db, "k39") == std::string(40000, 'Z'));
}

// Once the pack's file has replaced the working file, the pack is done even
// if opening that file again fails: the session goes on from the new
// length, so what is added next (an empty value, which writes nothing) lies
// within the data section that the save writes.
TEST(KVXFaults, PackWhoseFileCannotBeOpenedAgainGoesOnFromItsLength) {
  vortest::ScratchDir dir;
  std::string path = dir / "Vor.KVX";
  TKVX db;
  db.SetFileName(path);
  int64_t packed = 0;
  for (int i = 0; i < 10; ++i) {
    std::string value(1000 + 100 * i, char('a' + i));
    Add(db, "k" + std::to_string(i), value);
    if (i % 2 == 0) {  // a longer value leaves its old bytes unreferenced
      value += value;
      ASSERT_TRUE(db.FindKey("k" + std::to_string(i)));
      TMemoryStream m = Stream(value);
      db.ChangeItem(m);
    }
    packed += int64_t(value.size());
  }
  ASSERT_GT(db.DataLength(), packed);
  {
    FailOnce fail(rtl::FaultPoint::Open, 1);
    db.Pack();
    ASSERT_TRUE(fail.fired());
  }
  EXPECT_EQ(db.DataLength(), packed);
  Add(db, "empty", "");
  db.SetFileName("");
  EXPECT_EQ(kvx::CheckDatabase(path, "").Problems, std::vector<std::string>{});
  db.SetFileName(path);
  EXPECT_EQ(db.Count(), 11);
  EXPECT_EQ(Get(db, "empty"), "");
  EXPECT_TRUE(Get(db, "k4") == std::string(2 * 1400, 'e'));
  EXPECT_TRUE(Get(db, "k9") == std::string(1900, 'j'));
}

TEST(KVXFaults, FailedWritesChangeNothing) {
  vortest::ScratchDir dir;
  std::string path = dir / "Vor.KVX";
  TKVX db;
  db.SetFileName(path);
  Add(db, "item", "short");
  db.AdminSetString("admin", "v");
  db.SetCacheSize(0);
  const int64_t length = db.DataLength();
  TMemoryStream longer = Stream("a much longer value than before");
  struct Case {
    const char* name;
    std::function<void()> op;
  } cases[] = {
      {"AddItem", [&] { db.AddItem(longer, "other"); }},
      {"ChangeItem longer",
       [&] {
         db.FindKey("item");
         db.ChangeItem(longer);
       }},
      {"admin add", [&] { db.AdminSetString("admin2", "value"); }},
      {"admin replace longer", [&] { db.AdminSetString("admin", "a longer value"); }},
  };
  for (const Case& c : cases) {
    {
      FailOnce fail(rtl::FaultPoint::Write, 1);
      EXPECT_EQ(ErrorOf<EKVXFileError>(c.op), "The drive is full") << c.name;
    }
    EXPECT_EQ(db.Count(), 1) << c.name;
    EXPECT_FALSE(db.FindKey("other")) << c.name;
    EXPECT_EQ(Get(db, "item"), "short") << c.name;
    EXPECT_EQ(db.AdminGetString("admin"), "v") << c.name;
    EXPECT_FALSE(db.AdminExists("admin2")) << c.name;
    EXPECT_EQ(db.DataLength(), length) << c.name;
  }
  db.SetFileName("");
  db.SetFileName(path);
  EXPECT_EQ(db.Count(), 1);
  EXPECT_EQ(Get(db, "item"), "short");
  EXPECT_EQ(db.AdminGetString("admin"), "v");
  EXPECT_EQ(db.AdminIndex().Count(), 1);
}

// Where a session reads the database file until its first change, that
// change first copies the data section: a copy that cannot open its working
// file or fails to write changes nothing, and the retry works.
TEST(KVXFaults, FirstChangeOfASessionFailsWhole) {
  vortest::ScratchDir dir;
  std::string path = dir / "Vor.KVX";
  TKVX db;
  db.SetFileName(path);
  Add(db, "item", "value");
  db.SetFileName("");
  for (rtl::FaultPoint point : {rtl::FaultPoint::Open, rtl::FaultPoint::Write}) {
    db.SetFileName(path);
    bool fired;
    {
      FailOnce fail(point, 1);
      try {
        Add(db, "new", "N");
      } catch (const EKVXFileError&) {
      }
      fired = fail.fired();
    }
    if (fired) {
      EXPECT_EQ(db.Count(), 1) << Name(point);
      EXPECT_FALSE(db.FindKey("new")) << Name(point);
      Add(db, "new", "N");
    } else {
      // A session on a copy opens nothing at its first change.
      EXPECT_FALSE(rtl::OpenFilesSurviveReplace()) << Name(point);
    }
    EXPECT_EQ(Get(db, "item"), "value") << Name(point);
    EXPECT_EQ(Get(db, "new"), "N") << Name(point);
    db.FindKey("new");
    db.DeleteItem();
    db.SetFileName("");
  }
  db.SetFileName(path);
  EXPECT_EQ(db.Count(), 1);
  EXPECT_EQ(Get(db, "item"), "value");
}

// A damaged file is refused as not valid, the component stays closed, and
// its working files are gone.
TEST(KVXFaults, DamagedFilesAreRefusedAndLeaveNothingBehind) {
  const std::string data = "0123456789";
  const std::string sound =
      IndexSection({{"admin", 0, 2, ifAdmin}, {"b", 2, 3, 0}, {"a", 5, 5, 0}});
  auto withIndex = [&](const std::string& index) { return KvxFile(data, index); };
  auto patched = [&](size_t at, uint32_t v) {
    std::string f = KvxFile(data, sound);
    uint8_t b[4];
    rtl::PutU32(b, v);
    f.replace(at, 4, reinterpret_cast<char*>(b), 4);
    return f;
  };
  const size_t dAt = 4, iSigAt = 8 + data.size(), iAt = iSigAt + 4, nAt = iAt + 4;
  // N = 1, then a key that never ends.
  std::string keyNoNul = IndexSection({}).replace(0, 1, "\x01") + std::string(20, 'k');
  struct Case {
    const char* name;
    std::string bytes;
    bool index;  // an EKVXIndexError rather than an EKVXFileError
  } cases[] = {
      {"empty file", "", false},
      {"first signature", "KVXa" + KvxFile(data, sound).substr(4), false},
      {"index signature", KvxFile(data, sound).replace(iSigAt, 4, "KIXx"), false},
      {"D beyond the file", patched(dAt, 1000), false},
      {"D negative", patched(dAt, 0xFFFFFFFF), false},
      {"I beyond the file", patched(iAt, 1000), false},
      {"I below 4", patched(iAt, 3), false},
      {"truncated", KvxFile(data, sound).substr(0, KvxFile(data, sound).size() - 3), false},
      {"N too large for I", patched(nAt, 4), true},
      {"N negative", patched(nAt, 0x80000000), true},
      {"value beyond D", withIndex(IndexSection({{"a", 8, 3, 0}})), true},
      {"offset negative", withIndex(IndexSection({{"a", -1, 1, 0}})), true},
      {"size negative", withIndex(IndexSection({{"a", 1, -1, 0}})), true},
      {"entry cut short",
       withIndex(IndexSection({{std::string(20, 'k'), 0, 1, 0}, {"b", 0, 1, 0}}).substr(0, 43)),
       true},
      {"key without end", withIndex(keyNoNul), true},
  };
  TempFolderScope temp;
  vortest::ScratchDir dir;
  std::string path = dir / "bad.KVX";
  const std::string msg = "The file " + path + " is not a valid KVX file";
  for (const Case& c : cases) {
    WriteFile(path, c.bytes);
    TKVX db;
    if (c.index)
      EXPECT_EQ(ErrorOf<EKVXIndexError>([&] { db.SetFileName(path); }), msg) << c.name;
    else
      EXPECT_EQ(ErrorOf<EKVXFileError>([&] { db.SetFileName(path); }), msg) << c.name;
    EXPECT_FALSE(db.Active()) << c.name;
    EXPECT_EQ(db.FileName(), "") << c.name;
    EXPECT_EQ(temp.CountFiles(), 0) << c.name;
    EXPECT_TRUE(ReadFile(path) == c.bytes) << c.name;
  }
  // The sound file itself opens.
  WriteFile(path, KvxFile(data, sound));
  TKVX db;
  db.SetFileName(path);
  EXPECT_EQ(Get(db, "a"), "56789");
}

TEST(KVXFaults, FailedCopyIntoTheWorkingFilesLeavesNothingBehind) {
  TempFolderScope temp;
  vortest::ScratchDir dir;
  std::string path = dir / "Vor.KVX";
  WriteFile(path, KvxFile("abc", IndexSection({{"k", 0, 3, 0}})));
  for (rtl::FaultPoint point :
       {rtl::FaultPoint::Create, rtl::FaultPoint::Write, rtl::FaultPoint::Open}) {
    for (int n : {1, 2}) {
      SCOPED_TRACE(std::string(Name(point)) + " #" + std::to_string(n));
      TKVX db;
      bool fired;
      {
        FailOnce fail(point, n);
        std::string err = ErrorOf<EKVXError>([&] { db.SetFileName(path); });
        fired = fail.fired();
        if (fired) {
          EXPECT_NE(err, "<none>");
        }
      }
      if (!fired) continue;
      EXPECT_FALSE(db.Active());
      EXPECT_EQ(temp.CountFiles(), 0);
    }
  }
}

// Entries that are not in descending order (another collation wrote them)
// are still found; of keys equal under the collation the first one counts.
TEST(KVXFaults, OutOfOrderAndDuplicateEntriesAreSortedOnLoad) {
  vortest::ScratchDir dir;
  std::string path = dir / "Vor.KVX";
  WriteFile(path, KvxFile("123456", IndexSection({{"n", 5, 1, ifAdmin},
                                                  {"N", 4, 1, ifAdmin},
                                                  {"apple", 0, 1, 0},
                                                  {"cherry", 1, 1, 0},
                                                  {"Apple", 3, 1, 0},
                                                  {"banana", 2, 1, 0}})));
  TKVX db;
  db.SetFileName(path);
  EXPECT_EQ(db.Count(), 3);
  std::vector<std::string> keys;
  for (db.FirstItem(); !db.Eof(); db.NextItem()) keys.push_back(db.CurrentKey());
  EXPECT_EQ(keys, (std::vector<std::string>{"apple", "banana", "cherry"}));
  EXPECT_EQ(Get(db, "APPLE"), "1");
  EXPECT_EQ(Get(db, "banana"), "3");
  EXPECT_EQ(Get(db, "cherry"), "2");
  EXPECT_EQ(db.AdminGetString("N"), "6");
  Add(db, "date", "d");
  db.SetFileName("");
  // Written back in order: a plain reload finds everything.
  db.SetFileName(path);
  EXPECT_EQ(Get(db, "date"), "d");
  EXPECT_EQ(Get(db, "apple"), "1");
}

// The name records (admin entries) load in any order the file holds them,
// mixed with the data entries: each is found, the list is ascending, and of
// keys equal under the collation the first in the file counts.
TEST(KVXFaults, AdminEntriesInAnyOrderAreFound) {
  const std::vector<std::string> descending = {"zeta", "Mid", "beta", "Alpha", "10"};
  const std::vector<std::vector<int>> orders = {
      {0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {2, 0, 4, 1, 3}, {1, 0, 2, 3, 4}, {0, 1, 2, 4, 3}};
  for (const auto& order : orders) {
    SCOPED_TRACE(testing::PrintToString(order));
    vortest::ScratchDir dir;
    std::string path = dir / "Vor.KVX";
    std::vector<Entry> entries;
    for (size_t i = 0; i < order.size(); ++i) {
      const int k = order[i];
      entries.push_back({descending[size_t(k)], k, 1, ifAdmin});
      if (i == 2) entries.push_back({"item", 5, 1, 0});
    }
    entries.push_back({"ALPHA", 6, 1, ifAdmin});  // a later duplicate: ignored
    WriteFile(path, KvxFile("0123456", IndexSection(entries)));
    TKVX db;
    db.SetFileName(path);
    ASSERT_EQ(db.AdminIndex().Count(), 5);
    EXPECT_EQ(db.AdminIndex().FirstUnordered(), -1);
    for (size_t k = 0; k < descending.size(); ++k)
      EXPECT_EQ(db.AdminGetString(descending[k]), std::string(1, char('0' + k)));
    EXPECT_EQ(Get(db, "item"), "5");
  }
}
