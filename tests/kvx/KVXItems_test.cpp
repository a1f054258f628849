// Items, navigation, admin items and Pack of an open database.
#include <gtest/gtest.h>

#include <vector>

#include "kvx/KVX.h"
#include "tests/kvx/KvxTestUtil.h"

using namespace kvxtest;

namespace {

// Runs a fresh database in a scratch folder through adding, finding, changing, deleting, filtering
// and packing items, for each test anew. Most checks turn on the single current item: FindKey,
// FirstItem and NextItem move it, and GetItem, ChangeItem and DeleteItem act on it. Tests that
// must prove what the working file holds set the cache size to 0 or close and reopen the database
// before they read.
class KVXItems : public ::testing::Test {
 protected:
  void SetUp() override { db.SetFileName(dir / "Vor.KVX"); }
  // Walks in key order under the filter in force and leaves the last visited item current.
  // FirstItem throws when there is nothing to visit, so this never returns an empty list for an
  // empty database.
  std::vector<std::string> Walk() {
    std::vector<std::string> keys;
    for (db.FirstItem(); !db.Eof(); db.NextItem()) keys.push_back(db.CurrentKey());
    return keys;
  }
  // Declared before db, so it is destroyed after it: the folder still exists while the database
  // closes.
  vortest::ScratchDir dir;
  TKVX db;
};

}  // namespace

TEST_F(KVXItems, KeysAreFoundWithoutRegardToCaseAndWalkedInOrder) {
  std::vector<std::string> events;
  // Reading CurrentKey inside the handler shows that the current item has already changed when the
  // event fires.
  db.OnNavigate = [&](TObject*) { events.push_back("nav " + db.CurrentKey()); };
  db.OnFound = [&](TObject*) { events.push_back("found"); };
  db.OnAdded = [&](TObject*) { events.push_back("added"); };
  Add(db, "C:\\dir\\b.txt", "B");
  Add(db, "C:\\dir\\a.txt", "A");
  Add(db, "C:\\dir\\c.txt", "C");
  EXPECT_EQ(db.Count(), 3);
  EXPECT_EQ(db.CurrentKey(), "C:\\dir\\c.txt");
  EXPECT_EQ(db.ItemIndex(), 2);
  events.clear();
  EXPECT_TRUE(db.FindKey("c:\\DIR\\A.TXT"));
  EXPECT_EQ(db.CurrentKey(), "C:\\dir\\a.txt");
  EXPECT_EQ(events, (std::vector<std::string>{"nav C:\\dir\\a.txt", "found"}));
  EXPECT_FALSE(db.FindKey("C:\\dir\\d.txt"));
  // The failed search left the current item at a.txt, index 0 in key order although it was added
  // second.
  EXPECT_EQ(db.ItemIndex(), 0);
  EXPECT_EQ(db.ItemAsString(), "A");
  EXPECT_EQ(Walk(),
            (std::vector<std::string>{"C:\\dir\\a.txt", "C:\\dir\\b.txt", "C:\\dir\\c.txt"}));
  // NextItem at the end sets Eof and keeps the current item.
  EXPECT_EQ(db.CurrentKey(), "C:\\dir\\c.txt");
  db.NextItem();
  EXPECT_TRUE(db.Eof());
  EXPECT_EQ(db.CurrentKey(), "C:\\dir\\c.txt");
  TMemoryStream m = Stream("dup");
  // Taken before the refused add, to show that a duplicate leaves no stray bytes in the data.
  const int64_t length = db.DataLength();
  EXPECT_EQ(ErrorOf<EKVXIndexError>([&] { db.AddItem(m, "C:\\DIR\\B.TXT"); }),
            "Duplicate keys are not allowed");
  EXPECT_EQ(db.Count(), 3);
  EXPECT_EQ(db.DataLength(), length);
  Add(db, "C:\\dir\\d.txt", "D");
  db.SetCacheSize(0);
  EXPECT_EQ(Get(db, "C:\\dir\\B.txt"), "B");
  EXPECT_EQ(Get(db, "C:\\dir\\d.txt"), "D");
}

TEST_F(KVXItems, LongKeysAreCutTo255) {
  // The 'z' lies beyond the cut at 255, so the stored key is all 'k'. Finding it by the full 300
  // characters works only if the searched key is cut as well.
  std::string key(300, 'k');
  key[299] = 'z';
  Add(db, key, "long");
  EXPECT_EQ(db.CurrentKey(), std::string(255, 'k'));
  EXPECT_TRUE(db.FindKey(key));
  EXPECT_TRUE(db.FindKey(std::string(255, 'k')));
  db.SetFileName("");
  db.SetFileName(dir / "Vor.KVX");
  EXPECT_EQ(Get(db, key), "long");
  EXPECT_EQ(db.CurrentKey().size(), 255u);
}

TEST_F(KVXItems, GetItemWritesFromTheStartAndKeepsWhatFollows) {
  Add(db, "k", "abc");
  Add(db, "empty", "");
  ASSERT_TRUE(db.FindKey("k"));
  // The three bytes of the value replace "123" and leave "456". The position of 4 set next must
  // have no effect, and GetItem leaves the stream at 0.
  TMemoryStream m = Stream("123456");
  m.SetPosition(4);
  db.GetItem(m);
  EXPECT_EQ(m.Position(), 0);
  EXPECT_EQ(std::string(m.Bytes().begin(), m.Bytes().end()), "abc456");
  // Again, now from the cache.
  db.GetItem(m);
  EXPECT_EQ(std::string(m.Bytes().begin(), m.Bytes().end()), "abc456");
  ASSERT_TRUE(db.FindKey("empty"));
  TMemoryStream e;
  db.GetItem(e);
  EXPECT_EQ(e.Size(), 0);
  EXPECT_EQ(db.ItemSize(), 0);
}

TEST_F(KVXItems, ChangeOverwritesInPlaceOrMovesToTheEnd) {
  Add(db, "a", "0123456789");
  Add(db, "b", "xx");
  ASSERT_TRUE(db.FindKey("a"));
  int changed = 0, navigated = 0;
  db.OnChanged = [&](TObject*) { ++changed; };
  // Set after FindKey, so the count covers only the changes, which must not report a navigation.
  db.OnNavigate = [&](TObject*) { ++navigated; };
  TMemoryStream shorter = Stream("short");
  db.ChangeItem(shorter);
  // Five bytes fit into the ten already held, so the offset stays 0 and the data stays at 10 + 2 =
  // 12 bytes.
  EXPECT_EQ(db.DataIndex().Index(0).Offset, 0);
  EXPECT_EQ(db.DataIndex().Index(0).Size, 5);
  EXPECT_EQ(db.DataLength(), 12);
  TMemoryStream longer = Stream("a value longer than before");
  db.ChangeItem(longer);
  // 26 bytes do not fit, so the value goes to the old end at 12. Its former bytes remain in the
  // data, unreferenced.
  EXPECT_EQ(db.DataIndex().Index(0).Offset, 12);
  EXPECT_EQ(db.DataLength(), 12 + 26);
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(navigated, 0);
  EXPECT_EQ(Get(db, "a"), "a value longer than before");
  // Not from the cache: the working file holds it.
  db.SetCacheSize(0);
  EXPECT_EQ(Get(db, "a"), "a value longer than before");
  EXPECT_EQ(Get(db, "b"), "xx");
}

TEST_F(KVXItems, DeleteMovesToThePreviousItem) {
  for (const char* k : {"a", "b", "c"}) Add(db, k, k);
  ASSERT_TRUE(db.FindKey("b"));
  int deleted = 0;
  db.OnDeleted = [&](TObject*) { ++deleted; };
  db.DeleteItem();
  EXPECT_EQ(db.CurrentKey(), "a");
  EXPECT_EQ(db.Count(), 2);
  // "a" is at index 0 and has no previous item, so the one that follows becomes current.
  db.DeleteItem();
  EXPECT_EQ(db.CurrentKey(), "c");
  EXPECT_EQ(deleted, 2);
  // Deleting the last item does remove it, as the count of 0 shows, but throws since no item is
  // left to be current. OnDeleted is not called for it.
  EXPECT_THROW(db.DeleteItem(), EKVXNoData);
  EXPECT_EQ(deleted, 2);  // the report came first
  EXPECT_EQ(db.Count(), 0);
  EXPECT_EQ(db.CurrentKey(), "");
  EXPECT_THROW(db.FirstItem(), EKVXNoData);
  EXPECT_THROW(db.GetItem(*std::make_unique<TMemoryStream>()), EKVXNoData);
  int warned = 0;
  // With this handler set, FirstItem on an empty database calls it instead of throwing.
  db.WarnNoData = [&](TObject*) { ++warned; };
  db.FirstItem();
  EXPECT_EQ(warned, 1);
}

TEST_F(KVXItems, CompressedValuesRoundTrip) {
  std::string big;
  for (int i = 0; i < 5000; ++i) big += "description " + std::to_string(i % 50) + "\n";
  big += std::string(5000, 'x');
  db.SetCompression(true);
  Add(db, "big", big);
  Add(db, "empty", "");
  const TIndex& e = db.DataIndex().Index(0);
  EXPECT_TRUE(e.Flags & ifCompressed);
  // The index holds the stored, compressed size, whereas ItemSize gives the size of the value once
  // unpacked.
  EXPECT_LT(e.Size, int32_t(big.size() / 4));
  db.SetFileName("");
  db.SetFileName(dir / "Vor.KVX");
  EXPECT_EQ(Get(db, "big"), big);
  EXPECT_EQ(db.ItemSize(), int(big.size()));
  EXPECT_EQ(Get(db, "empty"), "");
  // A plain change clears the flag.
  db.SetCompression(false);
  ASSERT_TRUE(db.FindKey("big"));
  TMemoryStream m = Stream("plain now");
  db.ChangeItem(m);
  EXPECT_FALSE(db.DataIndex().Index(0).Flags & ifCompressed);
  db.SetCacheSize(0);
  EXPECT_EQ(Get(db, "big"), "plain now");
}

TEST_F(KVXItems, FilterRestrictsTheWalk) {
  for (const char* k : {"abc.txt", "abd.doc", "xbc.txt", "readme"}) Add(db, k, k);
  db.SetFilter("<.TXT");
  EXPECT_EQ(Walk(), (std::vector<std::string>{"abc.txt", "xbc.txt"}));
  db.SetUseGrepMatch(true);
  db.SetFilter("^ab");
  EXPECT_EQ(Walk(), (std::vector<std::string>{"abc.txt", "abd.doc"}));
  db.SetFilter("^zz");
  // A filter that matches nothing raises a different exception from an empty database, which gives
  // EKVXNoData.
  EXPECT_THROW(db.FirstItem(), EKVXOutOfBounds);
  db.SetFilter("");
  EXPECT_EQ(Walk().size(), 4u);
}

TEST_F(KVXItems, AdminItems) {
  EXPECT_FALSE(db.AdminExists("a.txt"));
  db.AdminSetString("a.txt", "C:\\one\\a.txt");
  EXPECT_TRUE(db.AdminExists("A.TXT"));
  EXPECT_EQ(db.AdminGetString("a.txt"), "C:\\one\\a.txt");
  db.AdminSetString("a.txt", "C:\\a.txt");  // shorter: in place
  EXPECT_EQ(db.AdminIndex().Index(0).Offset, 0);
  db.AdminSetString("a.txt", "C:\\two\\three\\a.txt");  // longer: at the end
  // The first path has 12 characters and takes 13 bytes with its closing zero byte. The shorter
  // one reused that space without shrinking the data, so the third starts at 13.
  EXPECT_EQ(db.AdminIndex().Index(0).Offset, 13);
  EXPECT_EQ(db.AdminGetString("a.txt"), "C:\\two\\three\\a.txt");
  EXPECT_FALSE(db.AdminGetBoolean("a.txt"));
  EXPECT_EQ(db.Count(), 0);
  EXPECT_EQ(ErrorOf<EKVXBadKey>([&] { db.AdminGetString("b.txt"); }),
            "The key 'b.txt' does not exist");
  EXPECT_EQ(ErrorOf<EKVXBadKey>([&] { db.AdminDelete("b.txt"); }),
            "The key 'b.txt' does not exist");
  db.AdminDelete("a.txt");
  EXPECT_FALSE(db.AdminExists("a.txt"));
  db.SetFileName("");
  EXPECT_FALSE(db.AdminExists("x"));
  // Without a file the two lookups just answer false, while reading a value throws.
  EXPECT_FALSE(db.FindKey("x"));
  EXPECT_EQ(ErrorOf<EKVXNoFile>([&] { db.AdminGetString("x"); }),
            "Illegal operation - no file assigned");
}

TEST_F(KVXItems, PackDropsUnreferencedBytesAndKeepsValues) {
  for (int i = 0; i < 50; ++i)
    Add(db, "key" + std::to_string(i), std::string(100, char('a' + i % 26)));
  db.AdminSetString("name", "key7");
  for (int i = 0; i < 50; i += 2) {
    ASSERT_TRUE(db.FindKey("key" + std::to_string(i)));
    TMemoryStream m = Stream(std::string(150, 'z'));
    db.ChangeItem(m);
  }
  ASSERT_TRUE(db.FindKey("key3"));
  db.DeleteItem();
  int before = db.ItemIndex();
  // 25 even keys of 150 bytes, 24 odd ones of 100 without key3, and "key7" with its zero byte:
  // 6155. Pack has to drop the 25 outgrown values and that of key3, 2600 bytes in all.
  int64_t expected = 25 * 150 + 24 * 100 + 5;
  EXPECT_GT(db.DataLength(), expected);
  db.Pack();
  EXPECT_EQ(db.DataLength(), expected);
  EXPECT_EQ(db.ItemIndex(), before);
  // Admin values first, then data values in key order.
  EXPECT_EQ(db.AdminIndex().Index(0).Offset, 0);
  EXPECT_EQ(db.DataIndex().Index(0).Offset, 5);
  // Forces the reads below to use the offsets Pack assigned, not values cached earlier.
  db.SetCacheSize(0);
  EXPECT_EQ(db.AdminGetString("name"), "key7");
  for (int i = 0; i < 50; ++i) {
    if (i == 3) continue;
    std::string want = i % 2 == 0 ? std::string(150, 'z') : std::string(100, char('a' + i % 26));
    EXPECT_EQ(Get(db, "key" + std::to_string(i)), want) << i;
  }
  db.SetFileName("");
  db.SetFileName(dir / "Vor.KVX");
  EXPECT_EQ(Get(db, "key49"), std::string(100, char('a' + 49 % 26)));
}

TEST_F(KVXItems, ProgressIsReportedForLongOperations) {
  std::vector<std::pair<int, int>> seen;
  for (int i = 0; i < 30; ++i) Add(db, "k" + std::to_string(i), "v");
  db.ProgressUpdate = [&](TObject*, TPercentage p, TProgressOrigin k) { seen.emplace_back(p, k); };
  db.Pack();
  // 30 items: a step every 4 items, 10 % each, then 0 at the end.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), std::make_pair(0, int(poPacking)));
  EXPECT_EQ(seen.front(), std::make_pair(10, int(poPacking)));
  // 30 items hold 7 full steps of 4, and the closing 0 makes 8 reports.
  EXPECT_EQ(seen.size(), 8u);
  // The handler refers to the local vector, which is gone before the fixture closes db, so it must
  // be cleared here.
  db.ProgressUpdate = nullptr;
}
