// The extraction frame: output paths (and the traversal they must refuse),
// progress steps, the run skeleton's preconditions, events and catch
// levels, the output writer under faults, dates and attributes. A small
// extractor defined here drives the frame over a plain file.
#include "extract/UnBase.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "rtl/Fault.h"
#include "tests/extract/CabTarBuild.inc"

namespace {

using vortest::ScratchDir;

// An extractor over any unrecognised file: its walk is the test's.
class TUnTest : public TUnBase {
 public:
  // The traits parameter lets a test copy kTraits, change one field and run the same frame under
  // another rule.
  explicit TUnTest(const TExtractTraits& T = kTraits) : TUnBase(nullptr, T) {}
  static const TExtractTraits kTraits;
  // Runs inside the frame after OnActivate, in place of a format's own walk over its entries. Left
  // unset, the run only activates and deactivates.
  std::function<void(TUnTest&)> walk;

  using TUnBase::ApplyAttributes;
  using TUnBase::AskHost;
  using TUnBase::BuildOutputPath;
  using TUnBase::CloseOutput;
  using TUnBase::CopyStored;
  using TUnBase::CreateOutput;
  using TUnBase::FinishEntry;
  using TUnBase::FireActivate;
  using TUnBase::MakeOutputFolder;
  using TUnBase::NoteExtracted;
  using TUnBase::ResetCrc;
  using TUnBase::UpdateCrc;
  using TUnBase::Wanted;
  using TUnBase::WriteOutput;

 protected:
  // FireActivate is called inside the frame's callback, so an exception thrown by an OnActivate
  // handler or by the walk passes through RunFrame. That is where the catch level applies and
  // OnDeactivate is fired.
  void DoExtract() override {
    RunFrame([this] {
      FireActivate();
      if (walk) walk(*this);
    });
  }
};
// The baseline the tests vary. Types admits only atUnknown, so a file whose format is recognised
// is refused with 25139 before the walk starts.
const TExtractTraits TUnTest::kTraits = {
    .RunName = "test extraction",
    .Types = ArcTypeBit(atUnknown),
    .SpecTarget = TSpecTarget::OutputPath,
    .SpecNamesOnly = false,
    .HostOrder = THostOrder::FileExistsFirst,
    .RecNum = TRecNumRule::Candidates,
    .Crc = TCrcKind::Crc32,
    .Dates = TDateSource::EntryHeader,
    .Catch = TRunCatch::ArchiveErrors,
};

// A plain file the detection calls atUnknown, holding Content.
std::string PlainArchive(const ScratchDir& Dir, const std::string& Content) {
  // Content must not resemble a known archive format. Otherwise detection gives another type and
  // Extract stops before the walk.
  std::string p = Dir / "plain.dat";
  vortest::WriteText(p, Content);
  return p;
}

// OutputPathFor takes the platform as an argument, so the Windows rows and the others are checked
// on whichever system runs the test. A ".." is dropped rather than resolved: "a/./b/../../c.txt"
// becomes "a/b/c.txt", where resolving it would give "c.txt". A part of dots and spaces vanishes
// under Windows rules, while "..." remains an ordinary name elsewhere.
TEST(UnBaseOutputPath, StoredNamesStayInsideTheFolder) {
  struct Case {
    const char* name;
    bool stored, windows;
    const char* dir;
    const char* expected;
  } cases[] = {
      // The system's own rules.
      {"C:\\docs/readme.txt", true, true, "C:\\Out\\", "C:\\Out\\docs\\readme.txt"},
      {"C:\\docs/readme.txt", false, true, "C:\\Out\\", "C:\\Out\\readme.txt"},
      {"sub/deep/leaf.txt", true, false, "/o/", "/o/sub/deep/leaf.txt"},
      {"sub\\deep\\leaf.txt", false, false, "/o/", "/o/leaf.txt"},
      {"dir/", true, false, "/o/", "/o/dir/"},
      // Traversal: "..", ".", roots and drives never lead out.
      {"../../etc/passwd", true, false, "/o/", "/o/etc/passwd"},
      {"../../etc/passwd", false, false, "/o/", "/o/passwd"},
      {"a/./b/../../c.txt", true, false, "/o/", "/o/a/b/c.txt"},
      {"/abs/x", true, false, "/o/", "/o/abs/x"},
      {"//srv/share/x", true, false, "/o/", "/o/srv/share/x"},
      {"..\\..\\win.ini", true, true, "C:\\Out\\", "C:\\Out\\win.ini"},
      {"\\\\srv\\share\\x", true, true, "C:\\Out\\", "C:\\Out\\srv\\share\\x"},
      {"D:..\\x", true, true, "C:\\Out\\", "C:\\Out\\x"},
      {"a/..", true, false, "/o/", "/o/a/"},
      {"..", false, false, "/o/", "/o/"},
      {"x/. ./.../y", true, true, "C:\\Out\\", "C:\\Out\\x\\y"},
      {"x/.../y", true, false, "/o/", "/o/x/.../y"},
      // Windows device names, streams and control characters.
      {"CON", false, true, "C:\\Out\\", "C:\\Out\\_CON"},
      {"sub/aux.txt", true, true, "C:\\Out\\", "C:\\Out\\sub\\_aux.txt"},
      {"lpt9.x.y", false, true, "C:\\Out\\", "C:\\Out\\_lpt9.x.y"},
      {"nul/x", true, true, "C:\\Out\\", "C:\\Out\\_nul\\x"},
      {"COM0", false, true, "C:\\Out\\", "C:\\Out\\COM0"},
      {"CONSOLE.TXT", false, true, "C:\\Out\\", "C:\\Out\\CONSOLE.TXT"},
      {"a/b:c/d.txt", true, true, "C:\\Out\\", "C:\\Out\\b_c\\d.txt"},  // 2 dropped for the ":"
      {"ab/c:d/e.txt", true, true, "C:\\Out\\", "C:\\Out\\c_d\\e.txt"},
      {"d.txt:stream", false, true, "C:\\Out\\", "C:\\Out\\stream"},
      {"tab\there", false, true, "C:\\Out\\", "C:\\Out\\tab_here"},
      {"CON", false, false, "/o/", "/o/CON"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TUnBase::OutputPathFor(c.name, c.dir, c.stored, c.windows), c.expected)
        << c.name << " stored=" << c.stored << " windows=" << c.windows;
}

// Stored folders are off until switched on, so "x/y.txt" first maps to "y.txt" and later to the
// nested path. An empty stored name must clear FileName instead of leaving the bare folder or the
// previous entry's path.
TEST(UnBaseOutputPath, ExtractDirRules) {
  ScratchDir d;
  TUnTest u;
  u.SetArchiveFile(PlainArchive(d, "plain text, nothing archived"));
  u.SetExtractDir("");  // the archive's folder
  EXPECT_EQ(u.ExtractDir(), d.path());
  u.BuildOutputPath("x/y.txt");
  EXPECT_EQ(u.FileName(), d / "y.txt");
  u.SetUseStoredDirs(true);
  u.BuildOutputPath("x/y.txt");
  EXPECT_EQ(u.FileName(), d / Native("x\\y.txt"));
  u.BuildOutputPath("");
  EXPECT_EQ(u.FileName(), "");
}

// Simulates the decoders' test after every packed byte and checks that the
// pieces TPackedInput cuts report exactly the same percentages.
TEST(UnBaseProgress, StepsAndCutPointsAgree) {
  // With always set, a change of the whole percentage is due whatever the step: 7 bytes give
  // 1*100/7 = 14, then 28, 42 and so on. Otherwise multiples of step count, so step 15 ends at 90
  // because 105 is out of reach. A total of 1 jumps straight to 100.
  struct Case {
    int step;
    bool always;
    int64_t total;
    std::vector<int> expected;  // empty: only compared with the per-byte run
  } cases[] = {
      {15, false, 1000, {15, 30, 45, 60, 75, 90}},
      {10, false, 1000, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
      {25, false, 3, {}},
      {5, true, 7, {14, 28, 42, 57, 71, 85, 100}},
      {20, false, 1, {100}},
      {5, false, 123457, {}},
      {10, true, 250, {}},
  };
  for (const Case& c : cases) {
    std::vector<int> perByte, perCut;
    // ProgressDue reads this as the last reported percentage and stores the new one when a report
    // is due, which is why it is pushed right after the call. It must return to 0 before the
    // second walk, or that walk would start as if already finished.
    uint8_t last = 0;
    for (int64_t d = 1; d <= c.total; ++d)
      if (TUnBase::ProgressDue(c.always, c.step, last, c.total, d)) perByte.push_back(last);
    last = 0;
    // Jumps from cut to cut as a decoder reading in pieces would. A cut point placed too late
    // would skip or alter a percentage and make perCut differ from perByte.
    for (int64_t d = 0; d < c.total;) {
      int64_t next = TUnBase::NextProgressPoint(c.always, c.step, c.total, d);
      // Without progress beyond d this loop would never end, so the assertion stops the test
      // instead of letting it hang.
      ASSERT_GT(next, d);
      d = next;
      if (TUnBase::ProgressDue(c.always, c.step, last, c.total, d)) perCut.push_back(last);
    }
    EXPECT_EQ(perCut, perByte) << "step " << c.step << " total " << c.total;
    if (!c.expected.empty()) {
      EXPECT_EQ(perByte, c.expected) << "total " << c.total;
    }
  }
  // A total of 0 has no percentage to compute, and 0 of 10 bytes is no change from the starting 0,
  // so neither is due even with always set.
  uint8_t last = 0;
  EXPECT_FALSE(TUnBase::ProgressDue(true, 5, last, 0, 0));
  EXPECT_FALSE(TUnBase::ProgressDue(true, 5, last, 10, 0));
  // Sizes far beyond 32 bits do not overflow.
  EXPECT_TRUE(TUnBase::ProgressDue(false, 10, last, int64_t(1) << 40, int64_t(1) << 39));
  // Half of 2^40 is 50 percent. Multiplying 2^39 by 100 needs 46 bits, so a 32-bit step in the
  // calculation would show here.
  EXPECT_EQ(last, 50);
}

// These failures are found before the frame activates: they arrive through OnError, Extract
// returns normally, and the host gets neither OnActivate nor OnDeactivate.
TEST(UnBaseRun, PreconditionsReportWithoutActivating) {
  ScratchDir d;
  struct Case {
    std::string archive;
    int code;
  } cases[] = {
      {"", 25140}, {vortest::Fixture("gzip/t.txt.gz"), 25139},  // not the test type
  };
  for (const Case& c : cases) {
    TUnTest u;
    Recorder rec;
    rec.Attach(u);
    u.SetArchiveFile(c.archive);
    u.Extract();
    EXPECT_EQ(rec.Codes(), std::vector<int>{c.code}) << c.archive;
    EXPECT_EQ(rec.activates + rec.deactivates, 0);
  }
  // A file that vanished after detection cannot be opened: 25134.
  TUnTest u;
  Recorder rec;
  rec.Attach(u);
  u.SetArchiveFile(PlainArchive(d, "plain text, nothing archived"));
  // The order matters: the file has to exist while SetArchiveFile runs and be gone by Extract, so
  // that opening it is what fails.
  ASSERT_TRUE(rtl::RemoveFile(u.ArchiveFile()));
  u.Extract();
  EXPECT_EQ(rec.Codes(), std::vector<int>{25134});
  EXPECT_EQ(rec.activates + rec.deactivates, 0);
}

// The level decides only whether the exception leaves Extract. ArchiveErrors absorbs the
// extractor's own errors and passes foreign ones on, Everything absorbs the foreign one too, and
// Nothing lets even an archive error out. Closing the output and firing OnDeactivate once must
// happen in each case.
TEST(UnBaseRun, CatchLevelsAndCleanUp) {
  ScratchDir d;
  std::string arc = PlainArchive(d, "plain text, nothing archived");
  struct Case {
    TRunCatch level;
    bool raiseArchiveError;  // else a foreign exception
    bool leaves;
  } cases[] = {
      {TRunCatch::ArchiveErrors, true, false},
      {TRunCatch::ArchiveErrors, false, true},
      {TRunCatch::Everything, false, false},
      {TRunCatch::Nothing, true, true},
  };
  for (const Case& c : cases) {
    // Declared before the extractor, so the traits outlive it even if the base keeps a reference
    // to them.
    TExtractTraits t = TUnTest::kTraits;
    t.Catch = c.level;
    TUnTest u(t);
    Recorder rec;
    rec.Attach(u);
    u.SetArchiveFile(arc);
    u.SetExtractDir(d.path());
    // A failed ASSERT in a walk returns from the lambda only. The frame then finishes the run
    // normally and the checks after Extract still execute.
    u.walk = [&](TUnTest& x) {
      x.BuildOutputPath("half.txt");
      ASSERT_TRUE(x.AskHost());
      ASSERT_TRUE(x.CreateOutput());  // left open: the frame must close it
      if (c.raiseArchiveError) x.RaiseArchiveError(x.FileName(), 25109);
      throw std::runtime_error("foreign");
    };
    bool left = false;
    try {
      u.Extract();
    } catch (const std::exception&) {
      left = true;
    }
    EXPECT_EQ(left, c.leaves) << int(c.level);
    EXPECT_EQ(rec.activates, 1);
    EXPECT_EQ(rec.deactivates, 1);
    // Removing the file also resets the shared folder, so the next row does not meet an existing
    // half.txt in AskHost.
    EXPECT_TRUE(rtl::RemoveFile(d / "half.txt"));  // closed, so removable everywhere
  }
}

// One run may be active at a time across extractors, not per object. The inner one has no archive
// set, yet the result is EArchiveBusy and not a reported 25140, so the busy check comes first. The
// exception passes through the outer frame, which must still deactivate once and release the run.
TEST(UnBaseRun, SecondRunFromAnEventFailsLoudly) {
  ScratchDir d;
  TUnTest outer, inner;
  outer.SetArchiveFile(PlainArchive(d, "plain text, nothing archived"));
  int deactivated = 0;
  outer.OnDeactivate = [&](TObject*) { ++deactivated; };
  outer.OnActivate = [&](TObject*) { inner.Extract(); };
  EXPECT_THROW(outer.Extract(), EArchiveBusy);
  EXPECT_EQ(deactivated, 1);
  EXPECT_FALSE(TArchiveRun::Active());
}

// CopyStored over the archive's own bytes: progress on every change, the
// CRC, the stored date, disk full, and the archive itself as the output.
TEST(UnBaseRun, CopyStoredWritesChecksAndReports) {
  ScratchDir d;
  std::string content(4000, '\0');
  // Repeating letters keep the content unrecognised by detection, and 4000 bytes make one percent
  // exactly 40 bytes.
  for (size_t i = 0; i < content.size(); ++i) content[i] = char('a' + i % 26);
  std::string arc = PlainArchive(d, content);
  const uint32_t crc = Crc32(content.data(), content.size());
  // DOS packing: years since 1980, month and day in the high word, then hours, minutes and seconds
  // halved, so 3 stands for 6 seconds. The result is 0x2A4320A3.
  const uint32_t dos = (uint32_t(2001 - 1980) << 25) | (2u << 21) | (3u << 16) | (4u << 11) |
                       (5u << 5) | 3u;  // 2001-02-03 04:05:06

  // The row named plain.dat aims the output at the archive being read. CreateOutput must refuse
  // it, and FinishEntry then fails the entry without adding a checksum error, hence 25134 alone.
  // The full disk gives two codes: the write error, then the failed check.
  struct Case {
    const char* name;
    bool failWrite;
    uint32_t storedCrc;
    bool pass;
    std::vector<int> codes;
  } cases[] = {
      {"copy.txt", false, crc, true, {}},
      {"bad-crc.txt", false, crc ^ 1, false, {25117}},
      {"full.txt", true, crc, false, {25114, 25117}},
      {"plain.dat", false, crc, false, {25134}},  // the archive itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TUnTest u;
    Recorder rec;
    rec.dir = d.path();
    rec.Attach(u);
    std::vector<int> steps;
    u.OnProgress = [&](TObject*, const std::string&, uint8_t p) { steps.push_back(p); };
    u.SetArchiveFile(arc);
    u.SetExtractDir(d.path());
    // A step of 25 would give at most four reports. The 100 expected below show that CopyStored
    // does not follow this setting.
    u.SetProgressNotify(TwentyFive);
    u.walk = [&](TUnTest& x) {
      x.BuildOutputPath(c.name);
      ASSERT_TRUE(x.AskHost());
      if (!x.CreateOutput()) {
        x.ReportArchiveError(x.FileName(), "0", 25134);
        return x.FinishEntry(c.storedCrc);
      }
      // The copy's writes are counted; a failing one is its first.
      int writes = 0;
      // Returning true makes the write fail. The counter is incremented before failWrite is
      // tested, so writes are counted in the passing rows too.
      rtl::FaultHook old = rtl::SetFaultHook([&](rtl::FaultPoint p, const std::string&) {
        if (p != rtl::FaultPoint::Write) return false;
        return ++writes == 1 && c.failWrite;
      });
      // Catching here turns the write error into a report and lets the walk go on to remove the
      // hook, close the output and finish the entry.
      try {
        x.CopyStored(int64_t(content.size()), TCrcKind::Crc32);
      } catch (const E_RAISE& e) {
        x.ReportArchiveError(x.FileName(), "0", e.Code());
      }
      // The hook refers to locals of this walk, so it must be replaced before they go out of
      // scope. Doing it before CloseOutput also keeps the closing out of the write count.
      rtl::SetFaultHook(old);
      // Whole pieces go out, however often the percentage changes.
      EXPECT_EQ(writes, 1);
      x.CloseOutput(dos);
      x.FinishEntry(c.storedCrc);
    };
    u.Extract();
    EXPECT_EQ(rec.Codes(), c.codes);
    ASSERT_EQ(rec.ends.size(), 1u);
    EXPECT_EQ(rec.ends[0].second, c.pass);
    EXPECT_EQ(vortest::ReadText(arc), content);  // never overwritten
    if (c.pass) {
      EXPECT_EQ(vortest::ReadText(d / c.name), content);
      EXPECT_EQ(uint32_t(rtl::FileAge(d / c.name)), dos);
      EXPECT_EQ(steps.size(), 100u);  // a stored copy reports every change
      EXPECT_EQ(steps.back(), 100);
    }
  }
}

// An entry written to memory: its bytes, no folder or file made (not even
// one named like the archive), attributes and dates ignored; an entry
// longer than the limit fails as a write to a full disk does.
TEST(UnBaseRun, MemoryOutputHoldsTheEntryAndMakesNoFile) {
  ScratchDir d;
  std::string content(4000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = char('a' + i % 26);
  std::string arc = PlainArchive(d, content);
  const uint32_t crc = Crc32(content.data(), content.size());
  // The limits sit on both sides of the boundary: an entry exactly as long as the limit passes,
  // and one byte less room fails it.
  struct Case {
    const char* name;
    size_t limit;
    bool pass;
  } cases[] = {
      {"copy.txt", content.size(), true},
      {"plain.dat", content.size() + 1, true},  // named like the archive
      {"long.txt", content.size() - 1, false},
      {"sub/nested.txt", 1u << 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TUnTest u;
    u.SetArchiveFile(arc);
    // The division binds first, so the delimiter is appended to the finished path. The folder does
    // not exist, and its absence is checked after the run.
    u.SetExtractDir(d / "out" + rtl::PathDelim);
    u.SetUseStoredDirs(true);
    u.SetMemoryOutput(c.limit);
    std::string shown;
    // The bytes are copied out during the event. A failing entry leaves shown empty, which is what
    // the row with the short limit expects.
    u.OnEnd = [&](TObject*, const std::string&, bool Pass) {
      if (Pass) shown = u.MemoryOutput();
    };
    u.walk = [&](TUnTest& x) {
      x.BuildOutputPath(c.name);
      ASSERT_TRUE(x.AskHost());
      x.MakeOutputFolder();
      ASSERT_TRUE(x.CreateOutput());
      // The error is swallowed without a report, and the correct CRC is passed below. FinishEntry
      // must still fail the entry because the copy was cut short.
      try {
        x.CopyStored(int64_t(content.size()), TCrcKind::Crc32);
      } catch (const E_RAISE&) {
      }
      x.CloseOutput(0x2A000000u);
      x.ApplyAttributes(1);
      x.FinishEntry(crc);
    };
    u.Extract();
    EXPECT_EQ(shown, c.pass ? content : "");
    EXPECT_FALSE(rtl::DirectoryExists(d / "out"));
    EXPECT_EQ(vortest::ReadText(arc), content);
  }
}

TEST(UnBaseRun, CurrentDateAndDosAttributes) {
  ScratchDir d;
  std::string arc = PlainArchive(d, "plain text, nothing archived");
  TUnTest u;
  u.SetArchiveFile(arc);
  u.SetExtractDir(d.path());
  u.SetSetDateTo(CurDate);
  u.walk = [&](TUnTest& x) {
    for (const char* n : {"ro.txt", "rw.txt"}) {
      x.BuildOutputPath(n);
      ASSERT_TRUE(x.AskHost());
      ASSERT_TRUE(x.CreateOutput());
      ASSERT_TRUE(x.WriteOutput("x", 1));
      x.CloseOutput(0x2A000000u);  // 2001, ignored with CurDate
      // A Unix-made archive: a permission mode in the high word (0100444,
      // read-only for everyone) is not an attribute; only the low byte is.
      x.ApplyAttributes(std::string(n) == "ro.txt" ? 0x81240001u : 0x81240020u);
    }
  };
  u.Extract();
  u.SetSetDateTo(OrigDate);
  EXPECT_TRUE(rtl::FileGetAttr(d / "ro.txt") & rtl::faReadOnly);
  EXPECT_FALSE(rtl::FileGetAttr(d / "rw.txt") & rtl::faReadOnly);
  int32_t age = rtl::FileAge(d / "rw.txt");
  // Shifting by 25 leaves the years since 1980. The stored date would give 21, for 2001, which is
  // below the 40 required here.
  EXPECT_GE(age >> 25, 2020 - 1980) << "the time of writing was kept";
  // Windows refuses to delete a read-only file, so the bit is cleared once it has been checked.
  rtl::FileSetAttr(d / "ro.txt", 0);
}

// Closing with attributes: the date and the read-only bit reach the file
// (through the handle where the platform can) and stay once it is closed.
TEST(UnBaseRun, CloseOutputWithAttributes) {
  ScratchDir d;
  std::string arc = PlainArchive(d, "plain text, nothing archived");
  const uint32_t dos = 0x2A4320A3u;  // 2001-02-03 04:05:06
  struct Case {
    const char* name;
    uint32_t attr;
    bool readOnly;
  };
  // Bit 0x01 is read-only, 0x02 hidden and 0x20 archive, so 0x23 combines the three. Only the
  // read-only bit is compared afterwards.
  const Case cases[] = {
      {"plain.txt", 0x20, false},
      {"ro.txt", 0x21, true},
      {"hidden-ro.txt", 0x23, true},
  };
  TUnTest u;
  u.SetArchiveFile(arc);
  // This folder does not exist yet, so MakeOutputFolder has to create it before CreateOutput can
  // succeed.
  u.SetExtractDir(d / "out");
  u.walk = [&](TUnTest& x) {
    for (const Case& c : cases) {
      x.BuildOutputPath(c.name);
      ASSERT_TRUE(x.AskHost());
      x.MakeOutputFolder();
      ASSERT_TRUE(x.CreateOutput());
      ASSERT_TRUE(x.WriteOutput("data", 4));
      x.CloseOutput(dos, c.attr);
    }
  };
  // The files are inspected only after the run, so a date or attribute that was lost on closing
  // the handle would be noticed.
  u.Extract();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fn = rtl::IncludeTrailingPathDelimiter(d / "out") + c.name;
    EXPECT_EQ(vortest::ReadText(fn), "data");
    EXPECT_EQ(uint32_t(rtl::FileAge(fn)), dos);
    EXPECT_EQ((rtl::FileGetAttr(fn) & rtl::faReadOnly) != 0, c.readOnly);
    rtl::FileSetAttr(fn, 0);
  }
}

// Only exists.txt is on disk, so OnFileExists fires for the second entry alone, before or after
// OnBegin as HostOrder says. With one entry noted as extracted by then, NextExtracted gives 1 + 1
// = 2, Extracted gives 1 and Zero stays 0.
TEST(UnBaseRun, HostOrderAndRecNum) {
  ScratchDir d;
  std::string arc = PlainArchive(d, "plain text, nothing archived");
  vortest::WriteText(d / "exists.txt", "old");
  struct Case {
    THostOrder order;
    TRecNumRule rule;
    std::vector<std::string> expectCalls;
    std::vector<int32_t> recNums;
  } cases[] = {
      {THostOrder::FileExistsFirst,
       TRecNumRule::Candidates,
       {"begin new.txt", "exists exists.txt", "begin exists.txt"},
       {1, 2}},
      {THostOrder::BeginFirst,
       TRecNumRule::NextExtracted,
       {"begin new.txt", "begin exists.txt", "exists exists.txt"},
       {1, 2}},
      {THostOrder::BeginFirst,
       TRecNumRule::Extracted,
       {"begin new.txt", "begin exists.txt", "exists exists.txt"},
       {0, 1}},
      {THostOrder::BeginFirst,
       TRecNumRule::Zero,
       {"begin new.txt", "begin exists.txt", "exists exists.txt"},
       {0, 0}},
  };
  for (const Case& c : cases) {
    TExtractTraits t = TUnTest::kTraits;
    t.HostOrder = c.order;
    t.RecNum = c.rule;
    TUnTest u(t);
    std::vector<std::string> calls;
    std::vector<int32_t> recNums;
    u.OnBegin = [&](TObject*, const std::string& fn, int32_t r, bool&) {
      calls.push_back("begin " + rtl::ExtractFileName(fn));
      recNums.push_back(r);
    };
    u.OnFileExists = [&](TObject*, const std::string& fn, bool&) {
      calls.push_back("exists " + rtl::ExtractFileName(fn));
    };
    u.SetArchiveFile(arc);
    u.SetExtractDir(d.path());
    u.walk = [&](TUnTest& x) {
      for (const char* n : {"new.txt", "exists.txt"}) {
        x.BuildOutputPath(n);
        x.AskHost();
        // Counts the entry as extracted without creating a file. That advances RecNum, yet new.txt
        // remains absent for the following rows, which share the folder.
        x.NoteExtracted();
      }
    };
    u.Extract();
    EXPECT_EQ(calls, c.expectCalls);
    EXPECT_EQ(recNums, c.recNums);
  }
}

}  // namespace
