// Opening and closing a database: the empty file, the save, the overwrite
// guard, read-only files, passwords and case sensitivity from the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "kvx/KVX.h"
#include "rtl/Fault.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "tests/kvx/KvxTestUtil.h"

using namespace kvxtest;

namespace {

const std::string kEmpty21("KVX\0\0\0\0\0KIX\0\x05\0\0\0\0\0\0\0\0", 21);
const std::string kEmpty20("KVX\0\0\0\0\0KIX\0\x04\0\0\0\0\0\0\0", 20);

}  // namespace

TEST(KVXOpenClose, MissingFileIsCreatedEmptyAndLeftAloneWhenUnchanged) {
  TempFolderScope temp;
  vortest::ScratchDir dir;
  std::string path = dir / "Vor.KVX";
  {
    TKVX db;
    int assigned = 0;
    db.OnFileAssigned = [&](TObject*) { ++assigned; };
    db.SetFileName(path);
    EXPECT_EQ(assigned, 1);
    EXPECT_TRUE(db.Active());
    EXPECT_EQ(db.Count(), 0);
    EXPECT_EQ(db.CurrentKey(), "");
    EXPECT_EQ(ReadFile(path), kEmpty21);
    EXPECT_THROW(db.FirstItem(), EKVXNoData);
    // Working files exist only while open. Where the database file can be
    // held open, the index is read from it and needs no working file.
    EXPECT_EQ(temp.CountFiles("KVX"), 1);
    EXPECT_EQ(temp.CountFiles("KIX"), rtl::OpenFilesSurviveReplace() ? 0 : 1);
    // The same path again, even spelled differently, does nothing.
    db.SetFileName(dir.path() + "." + std::string(1, rtl::PathDelim) + "Vor.KVX");
    EXPECT_EQ(assigned, 1);
    db.SetFileName("");
    EXPECT_EQ(assigned, 2);
    EXPECT_FALSE(db.Active());
  }
  EXPECT_EQ(ReadFile(path), kEmpty21);
  EXPECT_EQ(temp.CountFiles(), 0);
}

TEST(KVXOpenClose, SavedEmptyDatabaseIsTwentyBytes) {
  vortest::ScratchDir dir;
  std::string path = dir / "Vor.KVX";
  TKVX db;
  db.SetFileName(path);
  Add(db, "a", "");
  EXPECT_EQ(ErrorOf<EKVXNoData>([&] { db.DeleteItem(); }), "File " + path + " is empty");
  EXPECT_EQ(db.Count(), 0);
  EXPECT_THROW(db.FirstItem(), EKVXNoData);
  db.SetFileName("");
  EXPECT_EQ(ReadFile(path), kEmpty20);
}

TEST(KVXOpenClose, NameWithoutExtensionGetsKvx) {
  vortest::ScratchDir dir;
  TKVX db;
  db.SetFileName(dir / "descs");
  EXPECT_EQ(db.FileName(), rtl::ExpandFileName(dir / "descs.KVX"));
  EXPECT_TRUE(rtl::FileExists(dir / "descs.KVX"));
}

TEST(KVXOpenClose, MissingFolderIsAFileErrorAndLeavesNoName) {
  TempFolderScope temp;
  vortest::ScratchDir dir;
  std::string path = dir / "nowhere" + rtl::PathDelim + "Vor.KVX";
  TKVX db;
  EXPECT_EQ(ErrorOf<EKVXFileError>([&] { db.SetFileName(path); }),
            "Could not find the file " + path);
  EXPECT_EQ(db.FileName(), "");
  EXPECT_FALSE(db.Active());
  EXPECT_EQ(temp.CountFiles(), 0);
}

TEST(KVXOpenClose, ItemsSurviveSaveAndReopen) {
  vortest::ScratchDir dir;
  std::string path = dir / "Vor.KVX";
  {
    TKVX db;
    db.SetFileName(path);
    Add(db, "C:\\b.txt", "bee");
    Add(db, "C:\\a.txt", "ay");
    db.AdminSetString("a.txt", "C:\\a.txt");
    db.SetFileName("");
  }
  TKVX db;
  db.SetFileName(path);
  EXPECT_EQ(db.Count(), 2);
  EXPECT_EQ(db.CurrentKey(), "C:\\a.txt");
  EXPECT_EQ(Get(db, "c:\\B.TXT"), "bee");
  EXPECT_EQ(db.AdminGetString("A.TXT"), "C:\\a.txt");
  // The file: admin entries first, then data entries, each group descending.
  std::string f = ReadFile(path);
  size_t admin = f.find("a.txt"), b = f.find("C:\\b.txt", f.find("KIX")),
         a = f.find("C:\\a.txt", f.find("KIX") + 12);
  EXPECT_LT(admin, b);
  EXPECT_LT(b, a);
}

TEST(KVXOpenClose, AdminOnlyDatabaseHasNoItems) {
  vortest::ScratchDir dir;
  std::string path = dir / "Vor.KVX";
  {
    TKVX db;
    db.SetFileName(path);
    db.AdminSetString("name", "C:\\x");
    db.SetFileName("");
  }
  TKVX db;
  db.SetFileName(path);
  EXPECT_EQ(db.Count(), 0);
  EXPECT_TRUE(db.AdminExists("name"));
  EXPECT_EQ(db.AdminGetString("name"), "C:\\x");
}

TEST(KVXOpenClose, SaveOnCloseOffKeepsTheIndexOfTheOpen) {
  vortest::ScratchDir dir;
  std::string path = dir / "Vor.KVX";
  TKVX db;
  db.SetFileName(path);
  Add(db, "one", "1");
  db.SetFileName("");
  db.SetFileName(path);
  db.SetSaveOnClose(false);
  Add(db, "two", "2");
  db.SetFileName("");
  db.SetFileName(path);
  EXPECT_EQ(db.Count(), 1);
  EXPECT_TRUE(db.FindKey("one"));
  EXPECT_FALSE(db.FindKey("two"));
}

// Two components on one file: the one that closes second does not overwrite
// the first one's save, even within the same second.
TEST(KVXOpenClose, OverwriteGuardSavesBesideAChangedFile) {
  vortest::ScratchDir dir;
  std::string path = dir / "Vor.KVX";
  TKVX a, b;
  a.SetFileName(path);
  b.SetFileName(path);
  Add(a, "from a", "A");
  Add(b, "from b", "B");
  a.SetFileName("");
  std::string afterA = ReadFile(path);
  b.SetFileName("");
  EXPECT_EQ(ReadFile(path), afterA);
  ASSERT_TRUE(rtl::FileExists(dir / "1.Vor.KVX"));
  TKVX c;
  c.SetFileName(dir / "1.Vor.KVX");
  EXPECT_TRUE(c.FindKey("from b"));
  EXPECT_FALSE(c.FindKey("from a"));
  c.SetFileName("");

  // Again: 1.Vor.KVX is taken, so the next one is 1.1.Vor.KVX; a handler
  // that allows overwriting gets the file itself.
  a.SetFileName(path);
  b.SetFileName(path);
  Add(a, "a2", "A");
  Add(b, "b2", "B");
  a.SetFileName("");
  b.SetFileName("");
  EXPECT_TRUE(rtl::FileExists(dir / "1.1.Vor.KVX"));
  a.SetFileName(path);
  b.SetFileName(path);
  Add(a, "a3", "A");
  Add(b, "b3", "B");
  int asked = 0;
  b.BeforeOverWrite = [&](TObject*, bool& ok) {
    ++asked;
    ok = true;
  };
  a.SetFileName("");
  b.SetFileName("");
  EXPECT_EQ(asked, 1);
  c.SetFileName(path);
  EXPECT_TRUE(c.FindKey("b3"));
  EXPECT_FALSE(c.FindKey("a3"));
}

// A session reads what it opened, whatever another one saves meanwhile:
// before its first change, after it, and in its own save (beside the file).
TEST(KVXOpenClose, ASessionKeepsWhatItOpenedWhenAnotherSaves) {
  vortest::ScratchDir dir;
  std::string path = dir / "Vor.KVX";
  {
    TKVX w;
    w.SetFileName(path);
    for (int i = 0; i < 40; ++i) Add(w, "k" + std::to_string(i), "old " + std::to_string(i));
    w.SetFileName("");
  }
  TKVX a, b;
  a.SetFileName(path);
  a.SetCacheSize(0);
  b.SetFileName(path);
  for (int i = 0; i < 40; i += 2) {
    b.FindKey("k" + std::to_string(i));
    TMemoryStream v = Stream("a new and longer value number " + std::to_string(i));
    b.ChangeItem(v);
  }
  b.Pack();
  b.SetFileName("");
  EXPECT_EQ(Get(a, "k4"), "old 4");
  Add(a, "mine", "A");
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(Get(a, "k" + std::to_string(i)), "old " + std::to_string(i));
  a.SetFileName("");
  TKVX c;
  c.SetFileName(dir / "1.Vor.KVX");
  EXPECT_EQ(c.Count(), 41);
  EXPECT_EQ(Get(c, "mine"), "A");
  EXPECT_EQ(Get(c, "k39"), "old 39");
  c.SetFileName(path);
  EXPECT_EQ(Get(c, "k38"), "a new and longer value number 38");
}

// Values written in an order far from their keys' are saved in key order
// (admin values first), with nothing lost; a database that is mostly in
// order keeps its layout.
TEST(KVXOpenClose, ScatteredValuesAreSavedInKeyOrder) {
  vortest::ScratchDir dir;
  std::string path = dir / "Vor.KVX";
  const int n = TKVX::kScatterMinItems + 200;
  auto key = [](int i) {
    char k[16];
    std::snprintf(k, sizeof k, "key%05d", i);
    return std::string(k);
  };
  auto value = [](int i) { return "value " + std::to_string(i) + std::string(size_t(i % 7), '.'); };
  auto inKeyOrder = [](const TIndexList& list, int64_t start) {
    for (int i = 0; i < list.Count(); ++i) {
      if (list.Index(i).Offset != start) return false;
      start += list.Index(i).Size;
    }
    return true;
  };
  {
    TKVX db;
    db.SetFileName(path);
    db.AdminSetString("zz admin", "last admin");
    db.AdminSetString("a admin", "first admin");
    for (int i = n - 1; i >= 0; --i) Add(db, key(i), value(i));
    EXPECT_FALSE(inKeyOrder(db.DataIndex(), 0));
    // A failed save keeps the session; the retry saves.
    rtl::FaultHook old = rtl::FailNth(rtl::FaultPoint::Write, 1);
    EXPECT_THROW(db.SetFileName(""), EKVXFileError);
    rtl::SetFaultHook(old);
    EXPECT_EQ(db.Count(), n);
    db.SetFileName("");
  }
  TKVX db;
  db.SetFileName(path);
  ASSERT_EQ(db.Count(), n);
  EXPECT_TRUE(inKeyOrder(db.AdminIndex(), 0));
  const int64_t adminBytes = db.DataIndex().Index(0).Offset;
  EXPECT_EQ(adminBytes, std::string("first admin").size() + std::string("last admin").size() + 2);
  EXPECT_TRUE(inKeyOrder(db.DataIndex(), adminBytes));
  for (int i = 0; i < n; i += 97) EXPECT_EQ(Get(db, key(i)), value(i));
  EXPECT_EQ(db.AdminGetString("zz admin"), "last admin");
  // A few values out of place: the layout stays as it is.
  for (int i = 0; i < 10; ++i) {
    db.FindKey(key(i * 50));
    TMemoryStream longer = Stream(value(i) + " and more");
    db.ChangeItem(longer);
  }
  std::vector<int32_t> offsets;
  for (int i = 0; i < db.Count(); ++i) offsets.push_back(db.DataIndex().Index(i).Offset);
  db.SetFileName("");
  db.SetFileName(path);
  for (int i = 0; i < db.Count(); ++i)
    EXPECT_EQ(db.DataIndex().Index(i).Offset, offsets[size_t(i)]);
  EXPECT_EQ(Get(db, key(50)), value(1) + " and more");
}

// A component that only looked does not touch the file, so the other one's
// save still lands on it.
TEST(KVXOpenClose, CloseWithoutChangeKeepsTheTimeStamp) {
  vortest::ScratchDir dir;
  std::string path = dir / "Vor.KVX";
  {
    TKVX db;
    db.SetFileName(path);
    Add(db, "k", "v");
    db.SetFileName("");
  }
  TFileTime before = 0, after = 0;
  int64_t size = 0;
  ASSERT_TRUE(rtl::FileStamp(path, before, size));
  TKVX viewer, editor;
  viewer.SetFileName(path);
  editor.SetFileName(path);
  EXPECT_TRUE(viewer.FindKey("k"));
  viewer.ItemAsString();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  viewer.SetFileName("");
  ASSERT_TRUE(rtl::FileStamp(path, after, size));
  EXPECT_EQ(before, after);
  Add(editor, "k2", "v2");
  editor.SetFileName("");
  EXPECT_FALSE(rtl::FileExists(dir / "1.Vor.KVX"));
}

TEST(KVXOpenClose, ReadOnlyFileRefusesChangesAndIsNotWritten) {
  vortest::ScratchDir dir;
  std::string path = dir / "Vor.KVX";
  {
    TKVX db;
    db.SetFileName(path);
    Add(db, "k", "v");
    db.AdminSetString("n", "k");
    db.SetFileName("");
  }
  std::string before = ReadFile(path);
  ASSERT_TRUE(rtl::FileSetAttr(path, rtl::faReadOnly));
  TKVX db;
  db.SetFileName(path);
  EXPECT_TRUE(db.ReadOnly());
  ASSERT_TRUE(db.FindKey("k"));
  TMemoryStream m = Stream("new");
  const std::string msg = path + " is marked as read-only";
  struct Case {
    const char* name;
    std::function<void()> op;
  } cases[] = {
      {"AddItem", [&] { db.AddItem(m, "other"); }},
      {"ChangeItem", [&] { db.ChangeItem(m); }},
      {"DeleteItem", [&] { db.DeleteItem(); }},
      {"Pack", [&] { db.Pack(); }},
      {"AdminSetString", [&] { db.AdminSetString("n", "x"); }},
      {"AdminDelete", [&] { db.AdminDelete("n"); }},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf<EKVXReadOnly>(c.op), msg) << c.name;
  int warned = 0;
  db.WarnReadOnly = [&](TObject*) { ++warned; };
  for (const Case& c : cases) c.op();
  EXPECT_EQ(warned, 6);
  EXPECT_EQ(db.Count(), 1);
  db.SetFileName("");
  EXPECT_FALSE(db.ReadOnly());
  EXPECT_EQ(ReadFile(path), before);
  rtl::FileSetAttr(path, 0);
}

TEST(KVXOpenClose, ReadOnlyOpenNeverCreatesAFile) {
  TempFolderScope temp;
  vortest::ScratchDir dir;
  std::string path = dir / "Vor.KVX";
  TKVX db;
  db.SetReadOnly(true);
  EXPECT_EQ(ErrorOf<EKVXFileError>([&] { db.SetFileName(path); }),
            "Could not find the file " + path);
  EXPECT_FALSE(rtl::FileExists(path));
  EXPECT_EQ(temp.CountFiles(), 0);
}

// A read-only session that reads the file where it stands makes no working
// file; one that must copy (protected, or where held files block saves)
// does. Made writable, the session gets its working files and saves.
TEST(KVXOpenClose, ReadOnlySessionMakesWorkFilesOnlyToCopy) {
  for (const std::string password : {"", "pw"}) {
    SCOPED_TRACE(password);
    TempFolderScope temp;
    vortest::ScratchDir dir;
    std::string path = dir / "Vor.KVX";
    WriteFile(path, KvxFile("vk", IndexSection({{"n", 1, 1, ifAdmin}, {"k", 0, 1, 0}}), password));
    TKVX db;
    db.OnDemandPassword = [&](TObject*, TPassword& p) { p = password; };
    db.SetReadOnly(true);
    db.SetFileName(path);
    EXPECT_EQ(Get(db, "k"), "v");
    EXPECT_EQ(db.AdminGetString("n"), "k");
    const bool copies = !password.empty() || !rtl::OpenFilesSurviveReplace();
    EXPECT_EQ(temp.CountFiles() > 0, copies);
    db.SetReadOnly(false);
    EXPECT_GT(temp.CountFiles(), 0);
    Add(db, "k2", "v2");
    db.SetFileName("");
    EXPECT_EQ(temp.CountFiles(), 0);
    db.SetFileName(path);
    EXPECT_EQ(Get(db, "k2"), "v2");
    EXPECT_EQ(Get(db, "k"), "v");
    db.SetFileName("");
  }
}

TEST(KVXOpenClose, PasswordIsAskedCheckedAndKept) {
  vortest::ScratchDir dir;
  std::string path = dir / "Vor.KVX";
  std::string data = "secret value";
  WriteFile(path, KvxFile(data, IndexSection({{"k", 0, int32_t(data.size()), 0}}), "pw"));

  TKVX db;
  EXPECT_THROW(db.SetFileName(path), EKVXInvalidPW);  // no handler: empty password
  EXPECT_EQ(db.FileName(), "");
  db.OnDemandPassword = [](TObject*, TPassword& p) { p = "wrong"; };
  EXPECT_EQ(ErrorOf<EKVXInvalidPW>([&] { db.SetFileName(path); }),
            "The password you have provided is invalid");
  int asked = 0;
  db.OnDemandPassword = [&](TObject*, TPassword& p) {
    EXPECT_EQ(p, "");
    ++asked;
    p = "pw";
  };
  db.SetFileName(path);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Get(db, "K"), data);
  Add(db, "k2", "more");
  db.SetFileName("");
  // Saved protected again, with the same password.
  std::string f = ReadFile(path);
  EXPECT_EQ(f.compare(4, 4, std::string("KPW\0", 4)), 0);
  EXPECT_EQ(f.find("secret"), std::string::npos);
  db.SetFileName(path);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Get(db, "k2"), "more");
}

// A data section whose length spells the password block's signature would
// be read as one; the writer adds one spare byte instead.
TEST(KVXOpenClose, DataLengthNeverSpellsThePasswordSignature) {
  vortest::ScratchDir dir;
  std::string path = dir / "Vor.KVX";
  std::string big(size_t(kvx::kAmbiguousDataLength), 'z');
  {
    TKVX db;
    db.SetFileName(path);
    Add(db, "big", big);
    db.SetFileName("");
  }
  std::string f = ReadFile(path);
  EXPECT_NE(f.compare(4, 4, std::string("KPW\0", 4)), 0);
  EXPECT_EQ(rtl::GetU32(reinterpret_cast<const uint8_t*>(f.data()) + 4),
            uint32_t(kvx::kAmbiguousDataLength + 1));
  TKVX db;
  db.SetFileName(path);
  EXPECT_EQ(Get(db, "big"), big);
}

TEST(KVXOpenClose, CaseSensitivityComesFromEachFile) {
  vortest::ScratchDir dir;
  // A case-sensitive database: "KVXCaseSensitive" = the single byte 1.
  std::string data = std::string("\x01", 1) + "lowerUPPER";
  WriteFile(dir / "cs.KVX", KvxFile(data, IndexSection({{"KVXCaseSensitive", 0, 1, ifAdmin},
                                                        {"abc", 6, 5, 0},
                                                        {"ABC", 1, 5, 0}})));
  TKVX db;
  db.SetFileName(dir / "cs.KVX");
  EXPECT_TRUE(db.CaseSensitive());
  EXPECT_EQ(db.Count(), 2);
  EXPECT_EQ(Get(db, "abc"), "UPPER");
  EXPECT_EQ(Get(db, "ABC"), "lower");
  EXPECT_FALSE(db.FindKey("Abc"));
  db.SetFileName(dir / "plain.KVX");
  EXPECT_FALSE(db.CaseSensitive());
  Add(db, "abc", "x");
  EXPECT_TRUE(db.FindKey("ABC"));
  TMemoryStream m = Stream("y");
  EXPECT_THROW(db.AddItem(m, "Abc"), EKVXIndexError);
}

// The keystream restarts every 512 KiB of a section, counted from the
// section's start, whatever copy buffer the writer had.
TEST(KVXOpenClose, ProtectedSectionsAreEncipheredInFixedChunks) {
  vortest::ScratchDir dir;
  std::string path = dir / "Vor.KVX";
  std::string big(700000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 23);
  WriteFile(path, KvxFile(big, IndexSection({{"big", 0, int32_t(big.size()), 0}}), "pw"));
  {
    TKVX db;
    db.OnDemandPassword = [](TObject*, TPassword& p) { p = "pw"; };
    db.SetFileName(path);
    Add(db, "small", "s");
    db.SetFileName("");
  }
  std::string f = ReadFile(path);
  ASSERT_EQ(f.compare(4, 4, std::string("KPW\0", 4)), 0);
  const size_t at = 4 + 24 + 4;
  std::string data = f.substr(at, big.size() + 1);
  kvx::TCipherKey key = kvx::PasswordKey("pw");
  auto* p = reinterpret_cast<uint8_t*>(data.data());
  kvx::CipherChunk(p, 524288, key);
  kvx::CipherChunk(p + 524288, data.size() - 524288, key);
  EXPECT_TRUE(data == big + "s");
}
