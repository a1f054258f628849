// A read-only session answers its lookups from the walked index section
// (LazyIndex); what it answers must be what the loaded lists answer, and a
// file the load refuses must be refused with the same message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvx/KVX.h"
#include "tests/kvx/KvxTestUtil.h"

using namespace kvxtest;

namespace {

// Data keys as a file may bring them: equal under the collation in other
// letter case, accents (Latin-1 and UTF-8 bytes), hyphens, characters the
// collation ignores (a control character, a soft hyphen), compatibility
// forms (superscript two, fullwidth A), duplicates and keys out of order.
const std::vector<std::string> kDataKeys = {
    "C:\\Docs\\Readme.txt",
    "c:\\docs\\README.TXT",
    "co-op.txt",
    "coop.txt",
    "caf\xE9.txt",
    "cafe.txt",
    "CAF\xC9.TXT",
    "caf\xC3\xA9.txt",
    "file\x01.txt",
    "file2.txt",
    "file\xC2\xB2.txt",
    "\xEF\xBC\xA1.txt",
    "soft\xADhyphen",
    "softhyphen",
    "",
    "zz",
    "a b",
    "ab",
    std::string(255, 'k'),
};
const std::vector<std::string> kAdminKeys = {
    "readme.txt", "README.TXT", "caf\xE9.txt", "co-op.txt", "x", "file.txt", "",
};
// Queries: every stored key, other cases and near misses.
const std::vector<std::string> kQueries = {
    "c:\\DOCS\\readme.TXT",
    "CO-OP.TXT",
    "coop.txt",
    "co op.txt",
    "Caf\xE9.txt",
    "CAFE.TXT",
    "caf\xC3\x89.txt",
    "file.txt",
    "FILE2.TXT",
    "file\xC2\xB2.TXT",
    "a.txt",
    "A.TXT",
    "softhyphen",
    "SOFT\xADHYPHEN",
    "",
    "ZZ",
    "z",
    "AB",
    "a  b",
    std::string(300, 'K'),
    "README.txt",
    "X",
    "missing",
};

// A file with the keys above, each with a value naming it; in file order
// (so out of collation order and with duplicates), admin entries first or
// mixed in.
std::string MakeFile(bool CaseSensitive, bool Mixed) {
  std::string data;
  std::vector<Entry> admin, items;
  auto value = [&](const std::string& V) {
    int32_t at = int32_t(data.size());
    data += V;
    return at;
  };
  if (CaseSensitive) admin.push_back({"KVXCaseSensitive", value("\x01"), 1, ifAdmin});
  for (size_t i = 0; i < kAdminKeys.size(); ++i) {
    std::string v = "path " + std::to_string(i) + std::string(1, '\0');
    admin.push_back({kAdminKeys[i], value(v), int32_t(v.size()), ifAdmin});
  }
  for (size_t i = 0; i < kDataKeys.size(); ++i) {
    std::string v = "value " + std::to_string(i);
    items.push_back({kDataKeys[i], value(v), int32_t(v.size()), 0});
  }
  std::vector<Entry> all;
  if (Mixed) {
    for (size_t i = 0; i < std::max(admin.size(), items.size()); ++i) {
      if (i < items.size()) all.push_back(items[i]);
      if (i < admin.size()) all.push_back(admin[i]);
    }
  } else {
    all = admin;
    all.insert(all.end(), items.begin(), items.end());
  }
  return KvxFile(data, IndexSection(all));
}

// What a session answers for Key: the item found (its key and value) and
// the admin item's value.
std::string Answer(TKVX& Db, const std::string& Key) {
  std::string a;
  if (Db.FindKey(Key))
    a = "item [" + Db.CurrentKey() + "] = " + Db.ItemAsString();
  else
    a = "no item";
  if (Db.AdminExists(Key))
    a += ", admin = " + Db.AdminGetString(Key);
  else
    a += ", no admin";
  return a;
}

}  // namespace

TEST(KVXLazyIndex, LookupsAnswerAsTheLoadedLists) {
  vortest::ScratchDir dir;
  for (bool cs : {false, true})
    for (bool mixed : {false, true}) {
      SCOPED_TRACE(std::string(cs ? "case-sensitive" : "case-blind") + (mixed ? ", mixed" : ""));
      WriteFile(dir / "t.KVX", MakeFile(cs, mixed));
      TKVX lazy, loaded;
      lazy.SetReadOnly(true);
      loaded.SetReadOnly(true);
      loaded.SetLazyIndex(false);
      lazy.SetFileName(dir / "t.KVX");
      loaded.SetFileName(dir / "t.KVX");
      std::vector<std::string> queries = kQueries;
      queries.insert(queries.end(), kDataKeys.begin(), kDataKeys.end());
      queries.insert(queries.end(), kAdminKeys.begin(), kAdminKeys.end());
      for (const std::string& q : queries) EXPECT_EQ(Answer(lazy, q), Answer(loaded, q)) << q;
      // The lists, once needed, are those of the load, and what FindKey
      // found stays current.
      ASSERT_TRUE(lazy.FindKey("coop.txt"));
      ASSERT_TRUE(loaded.FindKey("coop.txt"));
      EXPECT_EQ(lazy.ItemIndex(), loaded.ItemIndex());
      lazy.NextItem();
      loaded.NextItem();
      EXPECT_EQ(lazy.CurrentKey(), loaded.CurrentKey());
      EXPECT_EQ(lazy.Count(), loaded.Count());
      EXPECT_EQ(lazy.CaseSensitive(), cs);
      EXPECT_EQ(lazy.AdminIndex().Count(), loaded.AdminIndex().Count());
      lazy.SetFileName("");
      loaded.SetFileName("");
    }
}

TEST(KVXLazyIndex, NavigationWithoutALookupStartsAtTheFirstItem) {
  vortest::ScratchDir dir;
  WriteFile(dir / "t.KVX", MakeFile(false, false));
  TKVX lazy, loaded;
  lazy.SetReadOnly(true);
  loaded.SetLazyIndex(false);
  loaded.SetReadOnly(true);
  lazy.SetFileName(dir / "t.KVX");
  loaded.SetFileName(dir / "t.KVX");
  EXPECT_EQ(lazy.CurrentKey(), loaded.CurrentKey());
  TMemoryStream a, b;
  lazy.GetItem(a);
  loaded.GetItem(b);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.Memory()), size_t(a.Size())),
            std::string(reinterpret_cast<const char*>(b.Memory()), size_t(b.Size())));
  std::vector<std::string> walkA, walkB;
  for (lazy.FirstItem(); !lazy.Eof(); lazy.NextItem()) walkA.push_back(lazy.CurrentKey());
  for (loaded.FirstItem(); !loaded.Eof(); loaded.NextItem()) walkB.push_back(loaded.CurrentKey());
  EXPECT_EQ(walkA, walkB);
  // Clearing ReadOnly turns the session into a full one that can change.
  lazy.SetReadOnly(false);
  Add(lazy, "new key", "v");
  EXPECT_EQ(Get(lazy, "NEW KEY"), "v");
}

// Damaged files: the walk refuses what the load refuses, with its message.
TEST(KVXLazyIndex, DamagedFilesAreRefusedAsByTheLoad) {
  vortest::ScratchDir dir;
  const std::string data = "abcdef";
  const std::string ok = IndexSection({{"a", 0, 3, ifAdmin}, {"b", 3, 3, 0}});
  std::string shortKey = IndexSection({{"abc", 0, 3, 0}});
  shortKey.resize(shortKey.size() - 1);  // the last field cut
  std::string noNul = U32Bytes(1) + std::string(40, 'k');
  struct TCase {
    const char* what;
    std::string index;
  } cases[] = {
      {"sound", ok},
      {"N negative", U32Bytes(0xFFFFFFFF) + ok.substr(4)},
      {"N beyond the section", U32Bytes(3) + ok.substr(4)},
      {"entry cut short", shortKey},
      {"key without its end", noNul},
      {"value beyond the data", IndexSection({{"b", 4, 3, 0}})},
      {"negative offset", IndexSection({{"b", -1, 1, 0}})},
      {"negative size", IndexSection({{"b", 0, -1, 0}})},
      {"admin value beyond the data", IndexSection({{"KVXCaseSensitive", 6, 1, ifAdmin}})},
      {"damaged compressed case flag",
       IndexSection({{"KVXCaseSensitive", 0, 6, ifAdmin | ifCompressed}})},
      {"three bytes", std::string("\x01\0\0", 3)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "d.KVX", KvxFile(data, c.index));
    auto open = [&](bool Lazy) {
      return ErrorOf<EKVXError>([&] {
        TKVX db;
        db.SetReadOnly(true);
        db.SetLazyIndex(Lazy);
        db.SetFileName(dir / "d.KVX");
        EXPECT_TRUE(db.Active());
        db.SetFileName("");
      });
    };
    EXPECT_EQ(open(true), open(false));
  }
}
