// vorcli search, delete and clean on a tree made here: moved, deleted,
// renamed and duplicate-named files.
#include <gtest/gtest.h>

#include <string>

#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "tests/common/TestUtil.h"

namespace {

using vortest::RunCli;

const std::string D(1, rtl::PathDelim);

std::string Lines(const std::string& S) {
  std::string out;
  for (char c : S)
    if (c != '\r') out += c;
  return out;
}

struct Tree {
  vortest::ScratchDir dir;
  std::string db = dir / "d.kvx";
  std::string t = dir / "tree", a = t + D + "a" + D, b = t + D + "b" + D;

  Tree() {
    rtl::ForceFolders(a);
    rtl::ForceFolders(b);
  }
  void Describe(const std::string& Path, const std::string& Text) {
    if (!rtl::FileExists(Path)) vortest::WriteText(Path, "x");
    std::string err;
    EXPECT_EQ(RunCli({"set", Path, Text, "--db", db}, nullptr, &err), 0) << err;
  }
  // Every key left, in the result list's order.
  std::string Keys() {
    std::string out;
    RunCli({"search", "tree", "--db", db}, &out);
    return Lines(out);
  }
};

}  // namespace

TEST(CliClean, LeavesExactlyTheExpectedItems) {
  Tree x;
  for (const char* f : {"keep.txt", "moved.txt", "deleted.txt", "old.txt", "dup.txt", "same.txt"})
    x.Describe(x.a + f, std::string("about ") + f);
  x.Describe(x.b + "same.txt", "the other same");
  // Moved, and described again at its new home.
  ASSERT_TRUE(rtl::RenameFile(x.a + "moved.txt", x.b + "moved.txt"));
  x.Describe(x.b + "moved.txt", "moved here");
  ASSERT_TRUE(rtl::RemoveFile(x.a + "deleted.txt"));
  ASSERT_TRUE(rtl::RenameFile(x.a + "old.txt", x.a + "new.txt"));
  // Two files named dup.txt: the one in a/ goes, b/'s was described last.
  x.Describe(x.b + "dup.txt", "second dup");
  ASSERT_TRUE(rtl::RemoveFile(x.a + "dup.txt"));

  std::string out, err;
  // Without a terminal the question cannot be asked.
  EXPECT_EQ(RunCli({"clean", "--root", x.t, "--db", x.db}, &out, &err), 2);
  // A dry run says what would go and writes nothing.
  const auto before = vortest::ReadBytes(x.db);
  EXPECT_EQ(RunCli({"clean", "--dry-run", "--root", x.t, "--db", x.db}, &out, &err), 0) << err;
  EXPECT_NE(out.find("delete " + x.a + "moved.txt"), std::string::npos) << out;
  EXPECT_NE(Lines(out).find("deleted: 4\n"), std::string::npos) << out;
  EXPECT_EQ(vortest::ReadBytes(x.db), before);

  const std::string backup = x.dir / "backup";
  rtl::ForceFolders(backup);
  EXPECT_EQ(RunCli({"clean", "--backup", backup, "--root", x.t, "--db", x.db}, &out, &err), 0)
      << err;
  EXPECT_EQ(vortest::ReadBytes(backup + D + "d.kvx"), before);
  EXPECT_NE(Lines(out).find("files scanned: 6\nitems kept: 5\ndeleted: 4\n"), std::string::npos)
      << out;
  EXPECT_EQ(x.Keys(), x.a + "keep.txt\n" + x.a + "same.txt\n" + x.b + "dup.txt\n" + x.b +
                          "moved.txt\n" + x.b + "same.txt\n");
  // A second run finds nothing more to do.
  EXPECT_EQ(RunCli({"clean", "--yes", "--root", x.t, "--db", x.db}, &out, &err), 0) << err;
  EXPECT_NE(Lines(out).find("deleted: 0\n"), std::string::npos) << out;
}

TEST(CliClean, SearchAndDelete) {
  Tree x;
  std::string out, err;
  EXPECT_EQ(RunCli({"search", "x", "--db", x.db}, &out, &err), 1);  // no database
  x.Describe(x.a + "one.txt", "Invoice");
  x.Describe(x.b + "one.txt", "other");  // the name record now points here
  EXPECT_EQ(RunCli({"search", "INVOICE", "--db", x.db}, &out, &err), 0);
  EXPECT_EQ(Lines(out), x.a + "one.txt\n");
  EXPECT_EQ(RunCli({"search", "nowhere", "--db", x.db}, &out, &err), 1);
  EXPECT_EQ(Lines(err), "vorcli: No match found\n");

  // Deleting the old line keeps the name record of the moved file.
  EXPECT_EQ(RunCli({"delete", x.a + "one.txt", "--db", x.db}, &out, &err), 0) << err;
  EXPECT_EQ(RunCli({"delete", x.a + "one.txt", "--db", x.db}, &out, &err), 1);
  EXPECT_EQ(RunCli({"kvx", "admin", x.db, "one.txt"}, &out, &err), 0) << err;
  EXPECT_NE(out.find(x.b + "one.txt"), std::string::npos) << out;
  // Keys compare without regard to letter case, as the database compares.
  EXPECT_EQ(RunCli({"delete", x.b + "ONE.TXT", "--db", x.db}, &out, &err), 0) << err;
  EXPECT_EQ(RunCli({"search", "tree", "--db", x.db}, &out, &err), 1);
  EXPECT_EQ(Lines(err), "vorcli: Empty Database\n");
}
