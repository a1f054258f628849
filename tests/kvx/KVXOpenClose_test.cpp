// Opening and closing a database: the empty file, the save, the overwrite
// guard, read-only files, passwords and case sensitivity from the file.
#include <gtest/gtest.h>

#include <thread>

#include "kvx/KVX.h"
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
    // Working files exist only while open, and are named as a pair.
    EXPECT_EQ(temp.CountFiles("KVX"), 1);
    EXPECT_EQ(temp.CountFiles("KIX"), 1);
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
