// The lookup cache of a large database: a read-only open that walked the
// index, or a save, writes it, the next open finds keys through it without walking,
// and whatever it answers is what the loaded lists answer. A cache that
// does not describe the very file as it is now is never trusted.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kvx/KVX.h"
#include "kvx/LookupCache.h"
#include "rtl/Fault.h"
#include "rtl/FileSys.h"
#include "rtl/Locale.h"
#include "rtl/Paths.h"
#include "tests/kvx/KvxTestUtil.h"

using namespace kvxtest;

namespace {

constexpr int kItems = 7000;

std::string DataKey(int I, bool Lower) {
  char buf[64];
  std::snprintf(buf, sizeof buf,
                Lower ? "/docs/dir%02d/file%05d.txt" : "/docs/Dir%02d/File%05d.txt", I % 50, I);
  return buf;
}

std::string NameKey(int I) { return DataKey(I, true).substr(12); }

// A database whose index section is well above the cache's threshold:
// kItems data keys (in case-sensitive mode also every tenth key in lower
// case, a distinct key there), a name record for every fourth, each group
// in descending key order as the writer stores it, unless Unsorted (two
// data entries swapped).
std::string BuildBig(bool CaseSensitive, bool Unsorted) {
  std::string data;
  std::vector<Entry> admin, items;
  auto value = [&](const std::string& V) {
    const int32_t at = int32_t(data.size());
    data += V;
    return Entry{"", at, int32_t(V.size()), 0};
  };
  auto add = [&](std::vector<Entry>& To, const std::string& Key, const std::string& V,
                 uint32_t Flags) {
    Entry e = value(V);
    e.key = Key;
    e.flags = Flags;
    To.push_back(e);
  };
  if (CaseSensitive) add(admin, "KVXCaseSensitive", "\x01", ifAdmin);
  for (int i = 0; i < kItems; ++i) {
    add(items, DataKey(i, false), "value of " + DataKey(i, false), 0);
    if (CaseSensitive && i % 10 == 0) add(items, DataKey(i, true), "lower " + DataKey(i, true), 0);
    if (i % 4 == 0) add(admin, NameKey(i), DataKey(i, false) + std::string(1, '\0'), ifAdmin);
  }
  auto descending = [](std::vector<Entry>& G, bool Cs) {
    std::sort(G.begin(), G.end(), [Cs](const Entry& A, const Entry& B) {
      return kvx::CompareKeys(A.key, B.key, Cs) > 0;
    });
  };
  descending(admin, false);
  descending(items, CaseSensitive);
  if (Unsorted) std::swap(items[100], items[101]);
  std::vector<Entry> all = admin;
  all.insert(all.end(), items.begin(), items.end());
  return KvxFile(data, IndexSection(all));
}

// Built once each: sorting by the collation is slow where it is the
// system's (Windows).
const std::string& MakeBig(bool CaseSensitive, bool Unsorted = false) {
  static std::string made[2][2];
  std::string& m = made[CaseSensitive][Unsorted];
  if (m.empty()) m = BuildBig(CaseSensitive, Unsorted);
  return m;
}

// Keys present, in other letter case, near misses, name records, and the
// first and last keys of each group.
std::vector<std::string> Queries() {
  std::vector<std::string> q = {"KVXCaseSensitive",
                                "",
                                "/docs",
                                "zzz",
                                "/docs/dir00/",
                                "FILE00004.TXT",
                                "file00005.txt",
                                "/DOCS/DIR07/FILE08457.TXT"};
  for (int i : {0, 1, 10, 31, 32, 33, 63, 64, 4000, 4001, 6990, kItems - 1, kItems}) {
    q.push_back(DataKey(i, false));
    q.push_back(DataKey(i, true));
    q.push_back(NameKey(i));
    q.push_back(DataKey(i, false) + "x");
    q.push_back(DataKey(i, false).substr(0, 20));
  }
  return q;
}

std::string Answer(TKVX& Db, const std::string& Key) {
  std::string a =
      Db.FindKey(Key) ? "item [" + Db.CurrentKey() + "] = " + Db.ItemAsString() : "no item";
  a += Db.AdminExists(Key) ? ", admin = " + Db.AdminGetString(Key) : ", no admin";
  return a;
}

struct TFixture {
  vortest::ScratchDir dir;
  std::string db = dir / "big.KVX";
  std::string folder = dir / "cache";
  std::string cacheFile() const { return kvx::LookupCacheFile(folder, rtl::ExpandFileName(db)); }
  // A read-only lazy session on File (empty: db) through the cache folder.
  void Open(TKVX& Db, const std::string& File = "") const {
    Db.SetReadOnly(true);
    Db.SetLookupCacheFolder(folder);
    Db.SetFileName(File.empty() ? db : File);
  }
  // The database Bytes, opened once read-only: it has its cache then.
  void WriteAndOpen(const std::string& Bytes) const {
    WriteFile(db, Bytes);
    TKVX d;
    Open(d);
  }
  // Every query answered alike by Db and by the loaded lists.
  void ExpectLoadedAnswers(TKVX& Db, const std::string& Password = "",
                           std::vector<std::string> More = {}) const {
    TKVX loaded;
    loaded.OnDemandPassword = [Password](TObject*, TPassword& P) { P = Password; };
    loaded.SetReadOnly(true);
    loaded.SetLazyIndex(false);
    loaded.SetFileName(Db.FileName());
    for (const std::string& q : Queries()) More.push_back(q);
    for (const std::string& q : More) EXPECT_EQ(Answer(Db, q), Answer(loaded, q)) << q;
    EXPECT_EQ(Db.CaseSensitive(), loaded.CaseSensitive());
  }
  kvx::TLookupCache ReadCache() const {
    kvx::TLookupCache c;
    EXPECT_TRUE(kvx::ReadLookupCache(cacheFile(), c));
    return c;
  }
  void WriteCache(const kvx::TLookupCache& C) const {
    WriteFile(cacheFile(), kvx::EncodeLookupCache(C));
  }
};

}  // namespace

TEST(KVXLookupCache, FirstOpenWritesItTheNextFindsThroughIt) {
  for (bool cs : {false, true}) {
    SCOPED_TRACE(cs ? "case-sensitive" : "case-blind");
    TFixture f;
    WriteFile(f.db, MakeBig(cs));
    {
      TKVX db;
      f.Open(db);
      EXPECT_FALSE(db.LookupCacheUsed());
      EXPECT_TRUE(rtl::FileExists(f.cacheFile()));
    }
#ifndef _WIN32
    // Only the owner can read the cache or list its folder.
    struct stat folder, file;
    ASSERT_EQ(::stat(f.folder.c_str(), &folder), 0);
    ASSERT_EQ(::stat(f.cacheFile().c_str(), &file), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
#endif
    TKVX db;
    f.Open(db);
    EXPECT_TRUE(db.LookupCacheUsed());
    for (const std::string& q : {DataKey(4001, true), NameKey(8), std::string("missing")})
      Answer(db, q);
    EXPECT_TRUE(db.LookupCacheUsed()) << "a lookup walked the section";
    f.ExpectLoadedAnswers(db);
    // What needs the lists walks first, as without a cache.
    EXPECT_EQ(db.Count(), kItems + (cs ? kItems / 10 : 0));
    EXPECT_FALSE(db.LookupCacheUsed());
  }
}

// Each case spoils a sound cache (or the file it describes) after the
// first open wrote it; the next open must not take the cache's word for
// anything, and answers as the loaded lists do.
TEST(KVXLookupCache, ACacheThatDoesNotDescribeTheFileIsNotTrusted) {
  struct TCase {
    const char* what;
    std::function<void(TFixture&)> spoil;
    bool usedAtOpen;  // the numbers fit, so only the lookups can tell
  } cases[] = {
      {"database rewritten, write time set back",
       [](TFixture& f) {
         TFileTime created, accessed, written;
         ASSERT_TRUE(rtl::FileGetTimes(f.db, created, accessed, written));
         WriteFile(f.db, ReadFile(f.db));
         ASSERT_TRUE(rtl::FileSetTimes(f.db, 0, 0, written));
       },
       false},
      {"a byte flipped",
       [](TFixture& f) {
         std::string b = ReadFile(f.cacheFile());
         b[b.size() / 2] ^= 0x10;
         WriteFile(f.cacheFile(), b);
       },
       false},
      {"cut short",
       [](TFixture& f) { WriteFile(f.cacheFile(), ReadFile(f.cacheFile()).substr(0, 100)); },
       false},
      {"another collation",
       [](TFixture& f) {
         kvx::TLookupCache c = f.ReadCache();
         c.Collation += " tailored";
         f.WriteCache(c);
       },
       false},
      {"another case mode",
       [](TFixture& f) {
         kvx::TLookupCache c = f.ReadCache();
         c.CaseSensitive = !c.CaseSensitive;
         f.WriteCache(c);
       },
       true},
      {"another entry count",
       [](TFixture& f) {
         kvx::TLookupCache c = f.ReadCache();
         c.Entries += 1;
         c.Data.Count += 1;
         f.WriteCache(c);
       },
       false},
      {"a sample outside the section",
       [](TFixture& f) {
         kvx::TLookupCache c = f.ReadCache();
         c.Data.Samples[c.Data.Samples.size() / 2] = uint32_t(c.IndexLength + 40);
         f.WriteCache(c);
       },
       false},
      {"samples inside keys",
       [](TFixture& f) {
         kvx::TLookupCache c = f.ReadCache();
         for (size_t i = 1; i < c.Data.Samples.size(); i += 7) c.Data.Samples[i] += 3;
         c.Admin.Samples[1] += 1;
         f.WriteCache(c);
       },
       true},
      {"another step",
       [](TFixture& f) {
         kvx::TLookupCache c = f.ReadCache();
         c.Step *= 2;
         f.WriteCache(c);
       },
       false},
  };
  for (const TCase& c : cases) {
    for (bool cs : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (cs ? ", case-sensitive" : ""));
      TFixture f;
      f.WriteAndOpen(MakeBig(cs));
      c.spoil(f);
      TKVX db;
      f.Open(db);
      if (!c.usedAtOpen) {
        EXPECT_FALSE(db.LookupCacheUsed());
      }
      f.ExpectLoadedAnswers(db);
    }
  }
}

// A large file out of order gets a cache without samples, which spares
// the next opens the check of the order; small and protected files none.
TEST(KVXLookupCache, OnlyLargeSoundUnprotectedFilesGetSamples) {
  struct TCase {
    const char* what;
    std::string bytes;
    std::string password;
    bool marked;
  } cases[] = {
      {"unsorted group", MakeBig(false, true), "", true},
      {"small file", KvxFile("abc", IndexSection({{"b", 0, 3, 0}, {"a", 0, 3, 0}})), "", false},
      {"protected", "", "secret", false},
  };
  cases[2].bytes = [] {
    // The same large database under a password.
    std::string plain = MakeBig(false);
    const int32_t d = int32_t(rtl::GetU32(reinterpret_cast<const uint8_t*>(plain.data()) + 4));
    const std::string data = plain.substr(8, size_t(d));
    return KvxFile(data, plain.substr(8 + size_t(d) + 8), "secret");
  }();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TFixture f;
    WriteFile(f.db, c.bytes);
    TFileTime marked = 0;
    for (int run = 0; run < 2; ++run) {
      TKVX db;
      const std::string password = c.password;
      db.OnDemandPassword = [password](TObject*, TPassword& P) { P = password; };
      f.Open(db);
      EXPECT_FALSE(db.LookupCacheUsed());
      ASSERT_EQ(rtl::FileExists(f.cacheFile()), c.marked);
      if (c.marked) {
        const kvx::TLookupCache cache = f.ReadCache();
        EXPECT_EQ(cache.Step, 0u);
        EXPECT_TRUE(cache.Admin.Samples.empty() && cache.Data.Samples.empty());
        TFileTime written;
        int64_t size;
        ASSERT_TRUE(rtl::FileStamp(f.cacheFile(), written, size));
        if (run == 0) marked = written;
        EXPECT_EQ(written, marked) << "written again";
      }
      f.ExpectLoadedAnswers(db, password);
    }
  }
}

// A database damaged after its cache was made is refused as without one.
TEST(KVXLookupCache, ADamagedFileIsRefusedDespiteAnEarlierCache) {
  TFixture f;
  const std::string sound = MakeBig(false);
  WriteFile(f.db, sound);
  {
    TKVX db;
    f.Open(db);
  }
  ASSERT_TRUE(rtl::FileExists(f.cacheFile()));
  // The last entry loses its Flags field; I says so, and the file ends there.
  const int32_t d = int32_t(rtl::GetU32(reinterpret_cast<const uint8_t*>(sound.data()) + 4));
  const std::string data = sound.substr(8, size_t(d));
  std::string index = sound.substr(8 + size_t(d) + 8);
  index.resize(index.size() - 4);
  WriteFile(f.db, KvxFile(data, index));
  auto open = [&](bool Lazy) {
    return ErrorOf<EKVXError>([&] {
      TKVX db;
      db.SetLazyIndex(Lazy);
      f.Open(db);
    });
  };
  const std::string refused = open(false);
  EXPECT_NE(refused, "<none>");
  EXPECT_EQ(open(true), refused);
}

namespace {

struct HookScope {
  rtl::FaultHook old;
  ~HookScope() { rtl::SetFaultHook(old); }
};

// A writing session on File through the cache folder.
void OpenWriter(TKVX& Db, const TFixture& F, const std::string& File) {
  Db.SetLookupCacheFolder(F.folder);
  Db.SetFileName(File);
}

const std::string kNewKey = "/docs/dir03/added.txt";

}  // namespace

// Each save leaves the cache of the file it wrote: the next read-only open
// finds keys without walking, and answers as the loaded lists do.
TEST(KVXLookupCache, ASaveLeavesTheCacheOfTheNewFile) {
  struct TCase {
    const char* what;
    std::function<void(TKVX&)> change;
  } cases[] = {
      {"add", [](TKVX& Db) { Add(Db, kNewKey, "new"); }},
      {"change",
       [](TKVX& Db) {
         ASSERT_TRUE(Db.FindKey(DataKey(64, false)));
         TMemoryStream m = Stream("changed, and longer than it was");
         Db.ChangeItem(m);
       }},
      {"delete",
       [](TKVX& Db) {
         for (int i : {0, 32, 33, kItems - 1}) {
           ASSERT_TRUE(Db.FindKey(DataKey(i, false)));
           Db.DeleteItem();
         }
       }},
      {"delete and pack",
       [](TKVX& Db) {
         ASSERT_TRUE(Db.FindKey(DataKey(31, false)));
         Db.DeleteItem();
         Db.Pack();
       }},
      {"name record",
       [](TKVX& Db) { Db.AdminSetString("added.txt", kNewKey + std::string(1, '\0')); }},
  };
  for (const TCase& c : cases) {
    for (bool cs : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (cs ? ", case-sensitive" : ""));
      TFixture f;
      f.WriteAndOpen(MakeBig(cs));
      {
        TKVX db;
        OpenWriter(db, f, f.db);
        c.change(db);
      }
      TKVX db;
      f.Open(db);
      EXPECT_TRUE(db.LookupCacheUsed());
      for (const std::string& q :
           {kNewKey, DataKey(64, true), DataKey(33, false), NameKey(8), std::string("added.txt")})
        Answer(db, q);
      EXPECT_TRUE(db.LookupCacheUsed()) << "a lookup walked the section";
      f.ExpectLoadedAnswers(db, "", {kNewKey, "added.txt", "ADDED.TXT"});
    }
  }
}

// A save beside a file that changed meanwhile leaves the cache of the file
// it made; the file it left alone keeps its own.
TEST(KVXLookupCache, ADivertedSaveLeavesTheCacheOfTheFileItMade) {
  TFixture f;
  WriteFile(f.db, MakeBig(false));
  const std::string diverted = f.dir / "1.big.KVX";
  {
    TKVX a, b;
    OpenWriter(a, f, f.db);
    OpenWriter(b, f, f.db);
    Add(a, "/docs/from-a", "A");
    Add(b, kNewKey, "B");
    a.SetFileName("");
    b.SetFileName("");
    ASSERT_EQ(b.DivertedTo(), diverted);
  }
  for (const std::string& file : {f.db, diverted}) {
    SCOPED_TRACE(file);
    TKVX db;
    f.Open(db, file);
    EXPECT_TRUE(db.LookupCacheUsed());
    f.ExpectLoadedAnswers(db, "", {kNewKey, "/docs/from-a"});
  }
}

// A save whose cache cannot be made removes the cache of the file it
// replaced rather than leave it beside the new file; its lookups walk.
TEST(KVXLookupCache, ASaveThatCannotWriteTheCacheLeavesNone) {
  for (rtl::FaultPoint point : {rtl::FaultPoint::Create, rtl::FaultPoint::Replace}) {
    SCOPED_TRACE(point == rtl::FaultPoint::Create ? "create" : "replace");
    TFixture f;
    WriteFile(f.db, MakeBig(false));
    {
      TKVX db;
      f.Open(db);
    }
    ASSERT_TRUE(rtl::FileExists(f.cacheFile()));
    {
      TKVX db;
      OpenWriter(db, f, f.db);
      Add(db, kNewKey, "new");
      // Only the cache's own files fail; the database is saved.
      const std::string folder = rtl::IncludeTrailingPathDelimiter(f.folder);
      HookScope hook{rtl::SetFaultHook([&](rtl::FaultPoint P, const std::string& Name) {
        return P == point && Name.rfind(folder, 0) == 0;
      })};
      db.SetFileName("");
    }
    EXPECT_FALSE(rtl::FileExists(f.cacheFile()));
    TKVX db;
    f.Open(db);
    EXPECT_FALSE(db.LookupCacheUsed());
    f.ExpectLoadedAnswers(db, "", {kNewKey});
  }
}

// Two databases saved in turn keep a cache each, and each open takes its
// own: the two differ in case mode, so a mixed-up cache would be refused
// or answer wrongly.
TEST(KVXLookupCache, TheCachesOfTwoDatabasesDoNotMix) {
  TFixture f;
  const std::string other = f.dir / "other.KVX";
  WriteFile(f.db, MakeBig(false));
  WriteFile(other, MakeBig(true));
  for (const std::string& file : {f.db, other}) {
    TKVX db;
    OpenWriter(db, f, file);
    Add(db, kNewKey, file);
  }
  EXPECT_NE(ReadFile(f.cacheFile()),
            ReadFile(kvx::LookupCacheFile(f.folder, rtl::ExpandFileName(other))));
  for (const std::string& file : {f.db, other}) {
    SCOPED_TRACE(file);
    TKVX db;
    f.Open(db, file);
    EXPECT_TRUE(db.LookupCacheUsed());
    EXPECT_EQ(db.CaseSensitive(), file == other);
    f.ExpectLoadedAnswers(db, "", {kNewKey});
  }
}
