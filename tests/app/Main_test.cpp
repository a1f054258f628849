// The window's behaviour, headless: target resolution, the description
// sources and their modified flags, the save points, closing and its
// settings, deactivation, the keyboard table and the placement on the
// work area.
#include <gtest/gtest.h>

#include "app/Target.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "tests/app/FakeView.h"

using namespace apptest;

namespace {

// A string rather than a char, so that it can stand anywhere in a chain of + operators.
const std::string D(1, rtl::PathDelim);

// A folder tree: Docs/ReadMe.TXT, Docs/Old/, Docs/other.txt.
struct TTree {
  // The path keeps its trailing delimiter, so the tests append names directly. Creating Old
  // creates Docs on the way, which the two files written afterwards need.
  explicit TTree(const std::string& Root) : docs(Root + "Docs" + D) {
    rtl::ForceFolders(docs + "Old");
    vortest::WriteText(docs + "ReadMe.TXT", "text");
    vortest::WriteText(docs + "other.txt", "text");
  }
  std::string docs;
};

}  // namespace

// Checks ResolveTarget by table, then that the form takes over the resolved path. For a folder the
// name is the full path; for a file it is the last component.
TEST_F(AppTest, TargetResolution) {
  TTree t(dir.path());
  // With 304 characters the name is longer than common file systems accept, so the lookup itself
  // may fail; the argument must still come back unchanged.
  const std::string longName = t.docs + std::string(300, 'n') + ".txt";
  const std::string root = rtl::kWindows ? "C:\\" : "/";
  struct Case {
    std::string arg, path, name;
    bool folder;
  };
  const Case cases[] = {
      // The last component in its stored letter case; the folder as written.
      {t.docs + "readme.txt", t.docs + "ReadMe.TXT", "ReadMe.TXT", false},
      {t.docs + "Old", t.docs + "Old", t.docs + "Old", true},
      {root, root, root, true},
      {"", "", "", true},
      // Missing paths stay as written and count as files.
      {t.docs + "gone.txt", t.docs + "gone.txt", "gone.txt", false},
      {longName, longName, std::string(300, 'n') + ".txt", false},
      // A wildcard never selects another entry.
      {t.docs + "Read*.TXT", t.docs + "Read*.TXT", "Read*.TXT", false},
      {t.docs + "?eadMe.TXT", t.docs + "?eadMe.TXT", "?eadMe.TXT", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    TTarget r = ResolveTarget(c.arg);
    EXPECT_EQ(r.Path, c.path);
    EXPECT_EQ(r.Name, c.name);
    EXPECT_EQ(r.IsFolder, c.folder);
  }
  // Opened with the lower-case spelling: the title, the full key and the bare name must all use
  // the stored spelling, or the database keys would depend on how the argument was typed.
  auto run = Open(t.docs + "readme.txt");
  EXPECT_EQ(run->View.Title, "Vorendo ? - " + t.docs + "ReadMe.TXT");
  EXPECT_EQ((*run)->MemoKey, t.docs + "ReadMe.TXT");
  EXPECT_EQ((*run)->MemoName, "ReadMe.TXT");
}

// Each row prepares the sources, opens the same file and checks which source won. The modified
// flag matters because it decides whether closing writes the text back under the full key.
TEST_F(AppTest, DescriptionSourcesInOrder) {
  TTree t(dir.path());
  const std::string file = t.docs + "ReadMe.TXT";
  const std::string rich = TextToRich("from rtf", PlatformTextCoding());
  struct Case {
    const char* what;
    std::function<void()> setup;
    std::string text;
    bool modified;
    TDescSource source;
  };
  const Case cases[] = {
      {"full key, rich text", [&] { Store(file, rich); }, "from rtf", false, TDescSource::FullKey},
      {"full key, plain text", [&] { Store(file, "plain"); }, "plain", false, TDescSource::FullKey},
      {"name record to another full key: shown as changed",
       [&] { Store(t.docs + "elsewhere", "moved", "ReadMe.TXT", t.docs + "elsewhere"); }, "moved",
       true, TDescSource::NameRecord},
      {"name record to a missing item: nothing else is tried",
       [&] {
         // Both fallbacks are filled with text that would match, so an empty result proves that
         // the dead name record ends the search.
         Store("ReadMe.TXT", "bare", "ReadMe.TXT", t.docs + "deleted");
         vortest::WriteText(t.docs + "descript.ion", "ReadMe.TXT listed\r\n");
       },
       "", false, TDescSource::None},
      {"bare name", [&] { Store("ReadMe.TXT", "bare"); }, "bare", false, TDescSource::BareName},
      {"descript.ion before files.bbs",
       [&] {
         // The first line belongs to another name, so the parser has to go on to the second.
         vortest::WriteText(t.docs + "descript.ion", "x y\nReadMe.TXT listed\n");
         vortest::WriteText(t.docs + "files.bbs", "ReadMe.TXT bbs\n");
       },
       "listed", false, TDescSource::DescriptIon},
      {"files.bbs", [&] { vortest::WriteText(t.docs + "files.bbs", "ReadMe.TXT bbs\n"); }, "bbs",
       false, TDescSource::FilesBbs},
      {"nothing: the File Info page", [] {}, "", false, TDescSource::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every row starts without database and list files. The database would otherwise keep the
    // items of earlier rows, including the one that closing a changed memo stores.
    rtl::RemoveFile(db);
    rtl::RemoveFile(t.docs + "descript.ion");
    rtl::RemoveFile(t.docs + "files.bbs");
    c.setup();
    auto run = Open(file);
    EXPECT_EQ((*run)->LastSource(), c.source);
    // With no description the form shows the File Info page, whose memo holds file data, so there
    // is no description text to compare.
    if (c.source == TDescSource::None) {
      EXPECT_EQ((*run)->CurrentPage(), pgFileInfo);
      EXPECT_TRUE(run->View.PageButtonDown(pgFileInfo));
    } else {
      EXPECT_EQ((*run)->CurrentPage(), pgDescription);
      EXPECT_EQ(run->View.MemoText(), c.text);
      EXPECT_EQ(run->View.MemoModified(), c.modified);
    }
    EXPECT_TRUE(run->View.Errors.empty());
    (*run)->FormCloseQuery();
  }
}

TEST_F(AppTest, NoArgumentLeavesEverythingEmpty) {
  // A line without a space counts as a text with an empty name, which an empty target name would
  // match. The memo must stay empty all the same.
  vortest::WriteText(dir / "descript.ion", "nospace\r\n");
  auto run = Open(Start("", false));
  EXPECT_EQ((*run)->CurrentPage(), pgFileInfo);
  EXPECT_EQ(run->View.MemoLineCount(), 0);
  EXPECT_TRUE((*run)->IsFolder);
}

// One database goes through a description's whole life, each stage starting from what the last one
// stored. The blocks destroy each form before the next one opens.
TEST_F(AppTest, SavesAddChangeDeleteAndTheMovedDescription) {
  TTree t(dir.path());
  const std::string file = t.docs + "ReadMe.TXT";
  // Add: the description and the name record.
  {
    auto run = Open(file);
    (*run)->btnDescriptionClick();
    run->View.Type("first");
    (*run)->FormCloseQuery();
    EXPECT_TRUE(run->View.Errors.empty());
  }
  // The form stores rich text, so the value is converted back before it is compared.
  EXPECT_EQ(RichToText(Stored(file), PlatformTextCoding()), "first");
  // The name record maps the bare file name to the full key. The move further down relies on it.
  EXPECT_EQ(NameRecord("ReadMe.TXT"), file);
  // Opened again unchanged: nothing is written, the count stays.
  const int changes = Settings()->ReadInteger("Position", "Changes", -1);
  {
    auto run = Open(file);
    EXPECT_FALSE(run->View.MemoModified());
    (*run)->FormCloseQuery();
  }
  EXPECT_EQ(Settings()->ReadInteger("Position", "Changes", -1), changes);
  // The file moves to another folder: shown as changed, stored there.
  const std::string moved = t.docs + "Old" + D + "ReadMe.TXT";
  // The same name in another folder: the full key misses, and the name record leads to the old
  // item.
  vortest::WriteText(moved, "text");
  {
    auto run = Open(moved);
    EXPECT_EQ(run->View.MemoText(), "first");
    // Nobody has typed anything; the flag alone makes the close store the text under the new path.
    EXPECT_TRUE(run->View.MemoModified());
    (*run)->FormCloseQuery();
  }
  EXPECT_EQ(RichToText(Stored(moved), PlatformTextCoding()), "first");
  // Saving also redirects the name record, so a further move would start from this path.
  EXPECT_EQ(NameRecord("ReadMe.TXT"), moved);
  // Change, then empty the memo: the item goes, the name record stays.
  {
    auto run = Open(moved);
    run->View.Type("second");
    (*run)->FormCloseQuery();
  }
  EXPECT_EQ(RichToText(Stored(moved), PlatformTextCoding()), "second");
  {
    auto run = Open(moved);
    // An empty memo that counts as changed deletes the item instead of storing an empty one.
    run->View.Type("");
    (*run)->FormCloseQuery();
    EXPECT_TRUE(run->View.Errors.empty());
  }
  EXPECT_EQ(Stored(moved), "<none>");
  EXPECT_EQ(NameRecord("ReadMe.TXT"), moved);
}

// Deleting the last item must not stop the rest of the close: the change counter and the window
// position are checked because they are still to be written.
TEST_F(AppTest, EmptyingTheOnlyDescriptionStillClosesCleanly) {
  const std::string file = dir / "only.txt";
  vortest::WriteText(file, "x");
  Store(file, "the only one");
  Settings()->WriteInteger("Position", "Changes", 4);
  auto run = Open(file);
  run->View.Type("");
  run->View.Window = {33, 44, 500, 200};
  (*run)->FormCloseQuery();
  EXPECT_TRUE(run->View.Errors.empty()) << run->View.Errors.front();
  EXPECT_EQ(Stored(file), "<none>");
  // A deletion counts as a save, so 4 becomes 5.
  EXPECT_EQ(Settings()->ReadInteger("Position", "Changes", -1), 5);
  EXPECT_EQ(Settings()->ReadInteger("Position", "Left", -1), 33);
}

TEST_F(AppTest, TheThirtyFirstSavePacksAcrossRuns) {
  const std::string file = dir / "a.txt";
  vortest::WriteText(file, "x");
  // The counter lives in the settings, so it carries over from one run to the next: 29 becomes 30
  // in the first run, and the second run's save packs and resets it to 0.
  Settings()->WriteInteger("Position", "Changes", 29);
  // Saves 30 and 31 in two runs; each change leaves unreferenced bytes
  // behind until the pack.
  const std::string big(4000, 'b');
  for (int i = 0; i < 2; ++i) {
    auto run = OpenToEdit(file);
    // The digit in the middle tells the two versions apart. Each is 8001 characters long.
    run->View.Type(big + char('0' + i) + big);
    (*run)->FormCloseQuery();
    EXPECT_EQ(Settings()->ReadInteger("Position", "Changes", -1), i == 0 ? 30 : 0);
  }
  // The limit is 9500 bytes: enough for one version of 8001 characters and its overhead, too
  // little for the two versions' 16002.
  EXPECT_LT(vortest::ReadBytes(db).size(), 2 * big.size() + 1500);
  // The pack must have kept the newer version.
  EXPECT_NE(Stored(file).find(big + "1"), std::string::npos);
}

// Follows one form through its pages. Text shown on the other pages shares the memo with the
// description, so it must not be stored as one.
TEST_F(AppTest, PageSwitchingAndSavePoints) {
  const std::string file = dir / "a.txt";
  vortest::WriteText(file, "x");
  Store(file, "stored");
  auto run = Open(file);
  TfrmVor& f = *run->Form;
  // Leaving the Description page saves a modified memo.
  run->View.Type("edited");
  // This click is the save point. The edited text has to reach the database before the memo is
  // filled with the file data.
  f.btnFileInfoClick();
  EXPECT_EQ(f.CurrentPage(), pgFileInfo);
  EXPECT_TRUE(run->View.MemoIsReadOnly);
  const std::string info = run->View.MemoText();
  EXPECT_NE(info.find("File:              " + file), std::string::npos);
  // The File Info page is built once; the pages 1 and 4 are never saved.
  run->View.MemoAddLine("marker");
  // A second click on the page already shown: the marker survives because the memo is not filled
  // again.
  f.btnFileInfoClick();
  EXPECT_NE(run->View.MemoText().find("marker"), std::string::npos);
  // Forces the flag while file data is in the memo. Leaving the page must ignore it, or that data
  // would replace the description.
  run->View.SetMemoModified(true);
  f.btnArchiveListClick();
  EXPECT_EQ(f.CurrentPage(), pgArchiveList);
  EXPECT_TRUE(run->View.ZipIsVisible);
  EXPECT_FALSE(run->View.MemoIsVisible);
  f.btnDescriptionClick();
  EXPECT_EQ(f.CurrentPage(), pgDescription);
  // The text is back from the database, which shows that the save on leaving worked and that
  // nothing overwrote it since.
  EXPECT_EQ(run->View.MemoText(), "edited");
  // Freshly loaded text counts as unchanged, so the close below has nothing to write.
  EXPECT_FALSE(run->View.MemoModified());
  EXPECT_FALSE(run->View.MemoIsReadOnly);
  f.FormCloseQuery();
  EXPECT_EQ(RichToText(Stored(file), PlatformTextCoding()), "edited");
  EXPECT_TRUE(run->View.Errors.empty());
}

TEST_F(AppTest, ClosingWritesTheSettings) {
  for (bool maximized : {false, true}) {
    SCOPED_TRACE(maximized);
    // The first pass stores a size of 400 by 300; without erasing it the second would not see the
    // defaults of 450 by 160.
    Settings()->EraseAll();
    auto run = Open(dir / "none.txt");
    EXPECT_EQ(run->View.Window.Width, 450);
    EXPECT_EQ(run->View.Window.Height, 160);
    EXPECT_EQ(run->View.Color, TfrmVor::kDefaultMemoColor);
    EXPECT_TRUE(run->View.AutoLoadDown);
    EXPECT_FALSE(run->View.LockDown);
    run->View.Window = {20, 30, 400, 300};
    run->View.IsMaximized = maximized;
    run->View.Color = 0x123456;
    (*run)->FontName = "Courier New";
    (*run)->FormCloseQuery();
    auto s = Settings();
    // A default of -1 shows whether the value exists. A maximized window leaves its size and
    // position unwritten, so the screen-filling bounds do not become the normal ones; the other
    // settings are written in both cases.
    EXPECT_EQ(s->ReadInteger("Position", "Width", -1), maximized ? -1 : 400);
    EXPECT_EQ(s->ReadInteger("Position", "Top", -1), maximized ? -1 : 30);
    EXPECT_EQ(s->ReadString("Font", "Name", ""), "Courier New");
    // The size was not touched: defaults are written out along with the changed font name.
    EXPECT_EQ(s->ReadInteger("Font", "Size", -1), 8);
    EXPECT_EQ(s->ReadInteger("Font", "Color", 0), TfrmVor::kWindowTextColor);
    EXPECT_EQ(s->ReadInteger("Memo", "Color", -1), 0x123456);
    EXPECT_EQ(s->ReadInteger("Position", "Changes", -1), 0);
  }
  // Stored as strings, "0x" accepted on reading.
  Settings()->WriteString("Memo", "Color", "0x02F0FFFF");
  Settings()->WriteString("Pix", "AutoLoad", "0");
  auto run = Open(dir / "none.txt");
  // 0x02F0FFFF is 2 * 16777216 + 15794175 = 49348607, so the prefix and all eight digits were
  // read.
  EXPECT_EQ(run->View.Color, 49348607);
  EXPECT_FALSE(run->View.AutoLoadDown);
}

// Losing the focus saves and closes the window unless the lock or KeepOpen holds it.
TEST_F(AppTest, DeactivationAndTheLock) {
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked);
    const std::string file = dir / "a.txt";
    vortest::WriteText(file, "x");
    Settings()->WriteBool("Options", "Lock", locked);
    auto run = OpenToEdit(file);
    EXPECT_EQ(run->View.LockDown, locked);
    run->View.Type(locked ? "kept open" : "closed and saved");
    (*run)->FormDeactivate();
    // Locked, the window stays open with its text; unlocked, it closes, and the text must then be
    // in the database.
    EXPECT_EQ((*run)->Closed(), !locked);
    if (!locked) {
      EXPECT_EQ(RichToText(Stored(file), PlatformTextCoding()), "closed and saved");
    }
    // The lock button stores its state at each click.
    run->View.LockDown = !locked;
    (*run)->btnLockClick();
    // The default passed is the opposite of the expected value, so a missing entry would fail the
    // check.
    EXPECT_EQ(Settings()->ReadBool("Options", "Lock", locked), !locked);
  }
  // The last pass left the lock stored as off, so KeepOpen is what holds this window open.
  auto run = Open(dir / "b.txt");
  (*run)->KeepOpen = true;
  (*run)->FormDeactivate();
  EXPECT_FALSE((*run)->Closed());
}

// F1 works with any modifiers in the table, whereas the letters need exactly theirs: Alt+C cleans,
// but Alt+Shift+C does nothing. The three commands are replaced by recorders, so no real help,
// cleaning or search runs.
TEST_F(AppTest, KeyboardTable) {
  struct Case {
    int key;
    unsigned shift;
    const char* expected;  // the command run, "" none
  };
  const Case cases[] = {
      {vkF1, 0, "help"},
      {vkF1, ssShift | ssCtrl, "help"},
      {'H', ssAlt, "help"},
      {'C', ssAlt, "clean"},
      {'C', ssAlt | ssShift, ""},
      {'C', ssCtrl, ""},
      {'F', ssCtrl, "search"},
      {'F', ssCtrl | ssAlt, ""},
      {'S', ssAlt, "search"},
      {'S', ssCtrl, ""},
      {'H', 0, ""},
      {vkEscape, ssAlt, ""},
  };
  auto run = Open(dir / "none.txt");
  std::string ran;
  (*run)->OnCallHelp = [&] { ran = "help"; };
  (*run)->OnClean = [&] { ran = "clean"; };
  (*run)->OnCerca = [&] { ran = "search"; };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << "/" << c.shift);
    // Without this, a row that expects no command would see the one left by the row before.
    ran.clear();
    (*run)->FormKeyUp(c.key, c.shift);
    EXPECT_EQ(ran, c.expected);
  }
  // Esc closes on its key-down only: the key-up of the Esc that closed a
  // message box leaves the window open.
  (*run)->FormKeyUp(vkEscape, 0);
  EXPECT_FALSE((*run)->Closed());
  (*run)->FormKeyDown(vkEscape, ssShift);
  // Shift is held here, and the key-down closes the window all the same.
  EXPECT_TRUE((*run)->Closed());
}

TEST_F(AppTest, PlacementOnTheWorkArea) {
  struct Case {
    TRect stored, area, expected;
  };
  // A window too far left or up goes 1 inside the edge; one that sticks out right or below ends 5
  // before it: 640 - 600 - 5 = 35, and 480 - 160 - 5 = 315. The edges are the area's own, so with
  // an area starting at -1280 the left becomes -1279. A window larger than the area is cut to fill
  // it exactly.
  const Case cases[] = {
      {{-200, 5, 450, 160}, {0, 0, 640, 480}, {1, 5, 450, 160}},
      {{100, 5, 600, 160}, {0, 0, 640, 480}, {35, 5, 600, 160}},
      {{10, -7, 450, 160}, {0, 0, 640, 480}, {10, 1, 450, 160}},
      {{10, 400, 450, 160}, {0, 0, 640, 480}, {10, 315, 450, 160}},
      // Saved on a larger screen: size first, so the title bar stays visible.
      {{1500, 900, 1800, 1000}, {0, 0, 1024, 738}, {0, 0, 1024, 738}},
      // A second monitor to the left, with a task bar at its top.
      {{-1500, 10, 450, 160}, {-1280, 40, 1280, 984}, {-1279, 41, 450, 160}},
  };
  for (const Case& c : cases) {
    auto s = Settings();
    s->WriteInteger("Position", "Left", c.stored.Left);
    s->WriteInteger("Position", "Top", c.stored.Top);
    s->WriteInteger("Position", "Width", c.stored.Width);
    s->WriteInteger("Position", "Height", c.stored.Height);
    // Built by hand instead of through Open, because the work area has to be set before FormCreate
    // places the window.
    auto run = std::make_unique<TRun>();
    run->View.Area = c.area;
    run->Form = std::make_unique<TfrmVor>(run->View, Start(dir / "none.txt"));
    run->Form->FormCreate();
    const TRect r = run->View.Window;
    SCOPED_TRACE(testing::Message() << c.stored.Left << "," << c.stored.Top);
    EXPECT_EQ(r.Left, c.expected.Left);
    EXPECT_EQ(r.Top, c.expected.Top);
    EXPECT_EQ(r.Width, c.expected.Width);
    EXPECT_EQ(r.Height, c.expected.Height);
  }
}

// The pack lets messages through, so the user can close the window in the middle of it. The
// request has to wait until the database is whole again, then run once.
TEST_F(AppTest, CloseDuringThePackRunsAfterIt) {
  const std::string file = dir / "a.txt";
  vortest::WriteText(file, "x");
  // The next save is then the 31st, the one that packs.
  Settings()->WriteInteger("Position", "Changes", 30);
  auto run = OpenToEdit(file);
  run->View.Type("packed");
  bool closedInside = false, called = false;
  TKVX::ProcessMessages = [&] {
    // The hook may be called many times during a pack, and also from within the calls below.
    // Setting the flag before them keeps the requests to one round.
    if (called) return;
    called = true;
    (*run)->FormKeyDown(vkEscape, 0);
    (*run)->FormDeactivate();
    // Read while the pack is still running; afterwards the window is closed and the difference
    // could not be seen.
    closedInside = (*run)->Closed();
  };
  (*run)->btnFileInfoClick();  // the save point: the 31st save packs
  // The hook is static and refers to this test's local variables, so it must not outlive them.
  TKVX::ProcessMessages = nullptr;
  EXPECT_TRUE(called);
  EXPECT_FALSE(closedInside);
  EXPECT_TRUE((*run)->Closed());
  // Esc and the deactivation both asked to close, yet the view gets a single request.
  EXPECT_EQ(run->View.CloseRequests, 1);
  EXPECT_EQ(Settings()->ReadInteger("Position", "Changes", -1), 0);
  EXPECT_EQ(RichToText(Stored(file), PlatformTextCoding()), "packed");
}

TEST_F(AppTest, AnotherWindowsSaveSendsOursToTheOneDotName) {
  const std::string file = dir / "a.txt";
  vortest::WriteText(file, "x");
  Store(file, "v1");
  // Both windows load v1 before either saves, so the second holds an outdated state once the first
  // has closed.
  auto first = OpenToEdit(file);
  auto second = OpenToEdit(file);
  first->View.Type("from the first");
  (*first)->FormCloseQuery();
  second->View.Type("from the second");
  (*second)->FormCloseQuery();
  // The second window must not write over the first one's save. Its text goes to a database beside
  // the usual one, with "1." before the name.
  const std::string other = dir / "1.Vor.KVX";
  EXPECT_EQ((*second)->SavedElsewhere(), other);
  // Stops the test if no message appeared, since the next line reads the first box. The message
  // must name the file, or the user could not find the text.
  ASSERT_EQ(second->View.Boxes.size(), 1u);
  EXPECT_NE(second->View.Boxes[0].Text.find(other), std::string::npos);
  EXPECT_TRUE(rtl::FileExists(other));
}

TEST_F(AppTest, ReadOnlyDatabaseLeavesTheMemoReadOnly) {
  const std::string file = dir / "a.txt";
  vortest::WriteText(file, "x");
  Store(file, "kept");
  // Set after Store, which has to write to the file.
  rtl::FileSetAttr(db, rtl::faReadOnly);
  // Compared with the bytes after the close: opening, showing and closing must not change a single
  // one.
  const auto before = vortest::ReadBytes(db);
  {
    auto run = Open(file);
    EXPECT_EQ(run->View.MemoText(), "kept");
    EXPECT_TRUE(run->View.MemoIsReadOnly);
    EXPECT_FALSE(run->View.Boxes.empty());
    (*run)->FormCloseQuery();
    EXPECT_TRUE(run->View.Errors.empty());
  }
  EXPECT_EQ(vortest::ReadBytes(db), before);
  // Writable again, so that the scratch folder can be removed.
  rtl::FileSetAttr(db, 0);
}

TEST_F(AppTest, LongPathsAreStoredUnderTheirFirst255Characters) {
  // The name has 294 characters, so the path and the bare name both exceed 255 and are cut
  // separately.
  const std::string name = std::string(290, 'n') + ".txt";
  const std::string path = dir / name;  // need not exist
  {
    auto run = OpenToEdit(path);
    run->View.Type("long");
    (*run)->FormCloseQuery();
    EXPECT_TRUE(run->View.Errors.empty());
  }
  // The cut counts from the start of the whole path, folder included, so the key holds fewer
  // characters of the name than the name record's key does.
  EXPECT_EQ(RichToText(Stored(path.substr(0, 255)), PlatformTextCoding()), "long");
  // The name record's value, the full key, is not cut.
  EXPECT_EQ(NameRecord(name.substr(0, 255)), path);
  // Opening cuts the path in the same way, so the item is found directly and not through the name
  // record.
  auto run = Open(path);
  EXPECT_EQ(run->View.MemoText(), "long");
  EXPECT_EQ((*run)->LastSource(), TDescSource::FullKey);
}

// The preview is loaded while painting, not on creation. The table counts the loads after several
// paints, then the loaded rows go through full window and back.
TEST_F(AppTest, PreviewLoadsOnceAndTogglesFullWindow) {
  const std::string data = vortest::SourceDir() + "tests" + D + "app" + D + "data" + D;
  struct Case {
    std::string file;  // in tests/app/data
    bool autoLoad, loadFails;
    int loadsAfterPaints;
    bool loaded;
  };
  const Case cases[] = {
      {"jfif_40x24.jpg", true, false, 1, true},       {"bmp_24.bmp", true, false, 1, true},
      {"gif_640x480_256.gif", true, false, 0, false},  // summary only, no preview
      {"jfif_40x24.jpg", false, false, 0, false},      // until the button is pressed
      {"jfif_40x24.jpg", true, true, 1, false},        // a failed load is not retried
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Written for each row, since a loaded row ends with the setting stored as off.
    Settings()->WriteBool("Pix", "AutoLoad", c.autoLoad);
    auto run = std::make_unique<TRun>();
    // Set before the form exists, so that the first load already meets it.
    run->View.PreviewLoadsFail = c.loadFails;
    run->Form = std::make_unique<TfrmVor>(run->View, Start(data + c.file));
    TfrmVor& f = *run->Form;
    f.FormCreate();
    // Repeated paints show that one attempt is made at most: a loaded picture is kept, and a
    // failed one is not tried again.
    for (int i = 0; i < 3; ++i) f.FormPaint();
    EXPECT_EQ(int(run->View.PreviewLoads.size()), c.loadsAfterPaints);
    EXPECT_EQ(f.ImageLoaded, c.loaded);
    if (c.loaded) {
      // The preview takes half of the memo's width and is scaled to fit, so its ratio lies between
      // 1 and 100 percent.
      EXPECT_EQ(run->View.PreviewW, run->View.MemoW / 2);
      EXPECT_GE(run->View.ScaleRatio, 1);
      EXPECT_LE(run->View.ScaleRatio, 100);
      // Full window at actual size, then back to the former width.
      const int width = run->View.PreviewW;
      f.imgVor2DblClick();
      EXPECT_TRUE(run->View.IsMaximized);
      EXPECT_FALSE(run->View.PreviewFits);
      // Full window shows the picture unscaled, which is 100 percent.
      EXPECT_EQ(run->View.ScaleRatio, 100);
      f.imgVor2DblClick();
      EXPECT_FALSE(run->View.IsMaximized);
      EXPECT_TRUE(run->View.PreviewFits);
      // The second double click must restore the width from before the first one.
      EXPECT_EQ(run->View.PreviewW, width);
      // Releasing the button hides the preview; it is stored at each click.
      run->View.AutoLoadDown = false;
      f.btnAutoLoadClick();
      EXPECT_EQ(run->View.PreviewW, 0);
      // The default is true, so the check passes only if false was really stored.
      EXPECT_FALSE(Settings()->ReadBool("Pix", "AutoLoad", true));
    }
  }
}
