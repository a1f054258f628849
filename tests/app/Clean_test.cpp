// The clean-up, headless, on a tree made by the test: every rule of the
// pass, the start question, the backup and its messages, and the scan
// roots of the platform.
#include <gtest/gtest.h>

#include "app/Clean.h"
#include "rtl/Fault.h"
#include "rtl/Paths.h"
#include "tests/app/FakeView.h"

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace apptest;

namespace {

const std::string D(1, rtl::PathDelim);
const char kStartText[] =
    "Now VOR will scan all your drives, collecting file names, then it will clean\n\r"
    "your database deleting any description not associated with an existing file.\n\r\n\r"
    "It can require some minutes to finish.\n\r\n\r"
    "Do you want to save a database backup now ?\n\r\n\r"
    "Yes - make backup,  No - proceed with clean,  Cancel - abort operation";

class CleanTest : public AppTest {
 protected:
  std::string r1 = dir / "r1" + D, r2 = dir / "r2" + D, out = dir / "out" + D;

  void SetUp() override {
    AppTest::SetUp();
    for (const std::string& f : {r1 + "a", r2 + "b", out, r1 + "folder"}) rtl::ForceFolders(f);
  }
  std::unique_ptr<TRun> OpenClean() {
    auto run = Open(r1 + "a");
    (*run)->CleanRoots = {r1, r2};
    return run;
  }
  static void File(const std::string& Path) { vortest::WriteText(Path, "x"); }
};

}  // namespace

TEST_F(CleanTest, EveryRuleOfThePass) {
  struct Row {
    std::string key, value;
    bool file;         // the file exists at clean-up time
    bool kept;         // the item survives
    std::string name;  // name record to store first ("" none)
    std::string target;
  };
  const std::string longKey = r1 + std::string(300, 'l') + ".txt";
  const std::string net = "net" + D + "share" + D + "n.txt";
  const Row rows[] = {
      // Exists: kept, and its name record points here afterwards.
      {r1 + "a" + D + "keep.txt", "k", true, true, "keep.txt", out + "keep.txt"},
      // Gone, and no file of that name anywhere: deleted.
      {r1 + "a" + D + "gone.txt", "g", false, false, "", ""},
      // Moved to r2, whose own description was saved later: deleted there.
      {r1 + "a" + D + "moved.txt", "m", false, false, "", ""},
      {r2 + "b" + D + "moved.txt", "m2", true, true, "moved.txt", r2 + "b" + D + "moved.txt"},
      // Gone while an undescribed file of its name exists elsewhere, its
      // name record still pointing here: kept.
      {r1 + "a" + D + "lost.txt", "l", false, true, "lost.txt", r1 + "a" + D + "lost.txt"},
      // An empty description: deleted though the file exists.
      {r1 + "empty.txt", "", true, false, "", ""},
      // A bare name superseded by a described file of that name: deleted.
      {"keep.txt", "bare", false, false, "", ""},
      // A bare name some described file bears (its name record): deleted.
      {"orphan.txt", "bare", false, false, "orphan.txt", r2 + "orphan.txt"},
      // A folder that exists: kept.
      {r1 + "folder", "f", false, true, "", ""},
      // Outside the roots, cut keys and keys without a drive: not tested.
      {out + "away.txt", "o", false, true, "", ""},
      {longKey, "long", false, true, "", ""},
      {net, "n", false, true, net, net},
  };
  for (const Row& r : rows) {
    if (r.file) File(r.key);
    Store(r.key, r.value, r.name, r.target);
  }
  File(r2 + "lost.txt");
#ifndef _WIN32
  // A link loop and a link to a folder elsewhere: neither is followed.
  ASSERT_EQ(::symlink(r1.c_str(), (r1 + "loop").c_str()), 0);
  File(out + "ghost.txt");
  ASSERT_EQ(::symlink(out.c_str(), (r2 + "elsewhere").c_str()), 0);
  Store(r1 + "ghost.txt", "ghost");
#endif

  auto run = OpenClean();
  run->View.Answers = {TMsgResult::No};
  (*run)->Clean();
  TFakeView& v = run->View;
  EXPECT_TRUE(v.Errors.empty());
  ASSERT_EQ(v.Dialogs.size(), 2u);
  EXPECT_EQ(v.Dialogs[1].Caption, "Information");
  EXPECT_EQ(v.Dialogs[1].Text, "Clean executed.");
  EXPECT_EQ(v.Dialogs[1].Icon, TMsgIcon::Information);
  EXPECT_EQ(v.Dialogs[1].Buttons, unsigned(mbOK));
  EXPECT_EQ(v.Beeps, 1);
  EXPECT_EQ(v.FrontRequests, 1);
  EXPECT_FALSE(v.Busy);
  EXPECT_FALSE((*run)->KeepOpen);
  EXPECT_TRUE((*run)->LastClean.Ran);
  EXPECT_GE((*run)->LastClean.FilesScanned, 4);
  (*run)->FormCloseQuery();

  for (const Row& r : rows) EXPECT_EQ(Stored(r.key) != "<none>", r.kept) << r.key;
  EXPECT_EQ(NameRecord("keep.txt"), rows[0].key);
  EXPECT_EQ(NameRecord("moved.txt"), rows[3].key);
  EXPECT_EQ(NameRecord("folder"), "<none>");
#ifndef _WIN32
  EXPECT_EQ(Stored(r1 + "ghost.txt"), "<none>");
#endif
}

TEST_F(CleanTest, CancelledStartChangesNothing) {
  Store(r1 + "gone.txt", "g");
  auto run = OpenClean();
  (*run)->Clean();  // no answer: the dialog is closed
  TFakeView& v = run->View;
  ASSERT_EQ(v.Dialogs.size(), 1u);
  EXPECT_EQ(v.Dialogs[0].Caption, "Confirm");
  EXPECT_EQ(v.Dialogs[0].Text, kStartText);
  EXPECT_EQ(v.Dialogs[0].Icon, TMsgIcon::Question);
  EXPECT_EQ(v.Dialogs[0].Buttons, unsigned(mbYes | mbNo | mbCancel));
  EXPECT_FALSE((*run)->LastClean.Ran);
  EXPECT_FALSE((*run)->KeepOpen);
  (*run)->FormCloseQuery();
  EXPECT_EQ(Stored(r1 + "gone.txt"), "g");
}

TEST_F(CleanTest, BackupPathsAndMessages) {
  const std::string backup = dir / "backup";
  rtl::ForceFolders(backup);
  struct Case {
    const char* name;
    std::optional<std::string> folder;  // the browser's answer
    bool failCopy;
    std::string message;  // the error shown ("" none)
    bool cleaned;
  };
  const Case cases[] = {
      {"browser cancelled", std::nullopt, false, "", false},
      {"no folder", std::string(), false, "Invalid folder.", false},
      {"copy fails", backup, true, "VOR database backup failed.", false},
      {"backup made", backup, false, "", true},
  };
  for (const Case& c : cases) {
    Store(r1 + "gone.txt", "g");
    vortest::WriteText(backup + D + "Vor.KVX", "older backup");
    const std::string before = vortest::ReadText(db);
    auto run = OpenClean();
    TFakeView& v = run->View;
    v.Answers = {TMsgResult::Yes};
    v.BrowseAnswers = {c.folder};
    rtl::FaultHook old;
    if (c.failCopy) old = rtl::FailNth(rtl::FaultPoint::Copy, 1);
    (*run)->Clean();
    if (c.failCopy) rtl::SetFaultHook(old);
    ASSERT_EQ(v.Browses.size(), 1u) << c.name;
    EXPECT_EQ(v.Browses[0].Caption, "Backup VOR database");
    EXPECT_EQ(v.Browses[0].Text, "Select a directory to save your VOR database backup.");
    if (!c.message.empty()) {
      ASSERT_EQ(v.Dialogs.size(), 2u) << c.name;
      EXPECT_EQ(v.Dialogs[1].Caption, "Error");
      EXPECT_EQ(v.Dialogs[1].Text, c.message);
      EXPECT_EQ(v.Dialogs[1].Icon, TMsgIcon::Error);
      EXPECT_EQ(v.Dialogs[1].Buttons, unsigned(mbCancel));
    }
    EXPECT_EQ((*run)->LastClean.Ran, c.cleaned) << c.name;
    EXPECT_FALSE((*run)->KeepOpen) << c.name;
    (*run)->FormCloseQuery();
    EXPECT_EQ(Stored(r1 + "gone.txt") == "<none>", c.cleaned) << c.name;
    EXPECT_EQ(vortest::ReadText(backup + D + "Vor.KVX"), c.cleaned ? before : "older backup")
        << c.name;
    int entries = 0;
    rtl::ForEachEntry(backup + D + "*", [&](const rtl::TSearchRec&) { return ++entries, true; });
    EXPECT_EQ(entries, 1) << c.name << ": no working file is left";
  }
}

TEST_F(CleanTest, EmptyDatabaseAndAPassThatEmptiesIt) {
  {
    auto run = OpenClean();
    (*run)->Clean();
    EXPECT_TRUE(run->View.Dialogs.empty());
    ASSERT_EQ(run->View.Boxes.size(), 1u);
    EXPECT_EQ(run->View.Boxes[0].Text, "Empty Database");
    (*run)->FormCloseQuery();
  }
  Store(r1 + "one.txt", "1");
  Store(r2 + "two.txt", "2");
  auto run = OpenClean();
  run->View.Answers = {TMsgResult::No};
  (*run)->Clean();
  EXPECT_TRUE(run->View.Errors.empty());
  ASSERT_EQ(run->View.Dialogs.size(), 2u);
  EXPECT_EQ(run->View.Dialogs[1].Text, "Clean executed.");
  EXPECT_FALSE((*run)->KeepOpen);
  EXPECT_EQ((*run)->KVX().Count(), 0);
  EXPECT_EQ((*run)->LastClean.Deleted, 2);
}

TEST(CleanRules, KeysAndRoots) {
  const bool win = rtl::kWindows;
  EXPECT_EQ(KeyHasDrive(win ? "C:\\a\\x.txt" : "/a/x.txt"), true);
  EXPECT_EQ(KeyHasDrive(win ? "\\\\srv\\share\\x" : "a/x.txt"), false);
  EXPECT_TRUE(KeyIsBareName("x.txt"));
  EXPECT_FALSE(KeyIsBareName(win ? "C:x.txt" : "a/x.txt"));
  struct Case {
    const char *path, *root;
    bool under;
  };
  const Case cases[] = {
      {"/a/b/x", "/a/", true}, {"/a", "/a/", true},    {"/ab/x", "/a/", false},
      {"/x", "/", true},       {"/a/x", "/b/", false},
  };
  for (const Case& c : cases) {
    std::string p = c.path, r = c.root;
    if (win) {
      for (std::string* s : {&p, &r})
        for (char& ch : *s)
          if (ch == '/') ch = '\\';
      p = "C:" + p, r = "c:" + r;  // letter case ignored
    }
    EXPECT_EQ(PathUnder(p, r), c.under) << p << " " << r;
  }
  TNameSet names;
  names.Add("ReadMe.TXT");
  names.Add("readme.txt");
  EXPECT_EQ(names.Distinct(), 1u);
  EXPECT_TRUE(names.Contains("README.txt"));
  EXPECT_FALSE(names.Contains("readme.tx"));
}

#ifndef _WIN32
TEST(CleanRules, LocalMountPoints) {
  const char table[] =
      "overlay / overlay rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "tmpfs /dev tmpfs rw 0 0\n"
      "sysfs /sys sysfs ro 0 0\n"
      "cgroup /sys/fs/cgroup cgroup2 ro 0 0\n"
      "/dev/sda1 /home ext4 rw 0 0\n"
      "/dev/sdb1 /mnt/stick vfat rw 0 0\n"
      "/dev/sdc1 /media/cd iso9660 ro 0 0\n"
      "srv:/x /net nfs4 rw 0 0\n"
      "//srv/y /smb cifs rw 0 0\n"
      "sshfs#u@h: /remote fuse.sshfs rw 0 0\n"
      "/dev/sda2 /my\\040data ext4 rw 0 0\n"
      "/dev/sda1 /home ext4 rw 0 0\n";
  auto removable = [](const std::string& Device) { return Device == "/dev/sdb1"; };
  EXPECT_EQ(LocalMountPoints(table, removable),
            (std::vector<std::string>{"/", "/home/", "/my data/"}));
  EXPECT_FALSE(DefaultScanRoots().empty());
}
#endif

// A failure inside the pass leaves the cursor normal and the window free
// to close again; the error is shown.
TEST_F(CleanTest, FailureRestoresCursorAndKeepOpen) {
  for (int i = 0; i < 40; ++i) Store(r1 + "gone" + std::to_string(i) + ".txt", "g");
  auto run = OpenClean();
  run->View.Answers = {TMsgResult::No};
  rtl::FaultHook old = rtl::SetFaultHook(
      [](rtl::FaultPoint P, const std::string&) { return P != rtl::FaultPoint::Open; });
  (*run)->Clean();
  rtl::SetFaultHook(old);
  EXPECT_FALSE(run->View.Errors.empty());
  EXPECT_FALSE(run->View.Busy);
  EXPECT_FALSE((*run)->KeepOpen);
  EXPECT_EQ(run->View.Dialogs.size(), 1u);  // no "Clean executed."
}
