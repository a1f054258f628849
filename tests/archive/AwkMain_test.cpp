// The archive frame: helpers, the message table, properties and their
// setters, error reporting and the one-run-per-process guard.
#include <gtest/gtest.h>

#include "archive/AwkMain.h"
#include "archive/SharedArchive.h"
#include "rtl/DateTime.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "rtl/ShellIcons.h"
#include "tests/archive/FrameTestUtil.h"
#include "tests/common/TestUtil.h"

namespace {

using frametest::TProbe;

TEST(ArcFrame, ArcTypeNamesKeepTheirOrder) {
  const char* names[] = {
      "atNA",     "atUnsupported", "atFileError", "atUnknown", "atBH",     "atBHExe",  "atZIP",
      "atZipExe", "atZip250",      "atZip250Exe", "atARJ",     "atArjExe", "atARC",    "atArcExe",
      "atCAB",    "atGZip",        "atLHA",       "atLhaExe",  "atLZH",    "atLzhExe", "atTAR",
      "atZOO",    "atHA",          "atPAK",       "atPakExe",  "atRAR",    "atRarExe"};
  // Ties the table to the enum's size: adding a type without a name here stops the build instead
  // of letting the loop read past the table.
  static_assert(sizeof names / sizeof *names == kArcTypeCount);
  // The position in the table is the enumerator's value, so two types that trade places fail here
  // even though the count still fits.
  for (int k = 0; k < kArcTypeCount; ++k) EXPECT_STREQ(ArcTypeName(TArcType(k)), names[k]);
  EXPECT_EQ(int(atRarExe), 26);
  EXPECT_EQ(int(TwentyFive), 4);
  EXPECT_EQ(int(CurDate), 1);
}

TEST(ArcFrame, MessageTable) {
  struct Case {
    int id;
    const char* text;
  } cases[] = {
      {25108, "Bad file header"},
      {25111, "Invalid code incountered"},
      {25115, "Error closing file"},
      {25135, "Error reading file or unexpected end of file"},
      {25139, "Invalid or unsupported archive type for this operation"},
      {25145, "Inconsistant local header"},
      {25192, "Ambiguous Shannon-Fano decode tree encountered"},
      {25302, "Version error"},
      {25904, "Cabinet does not belong with this set"},
      {26900, "Skipped File"},
      {26999, "Nothing to do"},
      {25112, ""},
      {0, ""},
  };
  // The last two ids have no message: an unknown id gives an empty string, not an exception.
  for (auto& c : cases) EXPECT_EQ(ArcMessage(c.id), c.text) << c.id;
  // Counts the ids that have a message, both ends of the range included. A message added or lost
  // anywhere in it changes the total, even one the table above does not list.
  int count = 0;
  for (int id = 25000; id <= 27000; ++id) count += ArcMessageExists(id);
  EXPECT_EQ(count, 36);
}

TEST(ArcFrame, WildcardMatch) {
  struct Case {
    const char* a;
    const char* b;
    bool namesOnly;
    bool match;
  } cases[] = {
      {"*.*", "README.TXT", true, true},
      {"*.*", "README", true, true},  // also names without an extension
      {"*.*", "", true, true},        // and the empty name
      {"*", "README.TXT", true, true},
      {"", "README.TXT", true, false},  // an empty pattern selects nothing
      {"", "", true, false},
      {"readme", "README", true, true},   // any case
      {"README", "readme.", true, true},  // a lone dot
      {"README", "README.TXT", true, false},
      {"*.txt", "NOTES.TXT", true, true},
      {"*.txt", "NOTES.TXT.BAK", true, false},
      {"*.txt", "NOTES", true, false},
      {"R?ADME.TXT", "reADME.txt", true, true},
      {"R?ADME.TXT", "RADME.TXT", true, false},
      {"SUB\\*.TXT", "OTHER\\NOTE.TXT", true, true},  // name parts only
      {"SUB/NOTE.TXT", "SUB\\NOTE.TXT", false, true},
      {"SUB\\*.TXT", "OTHER\\NOTE.TXT", false, false},
      {"*\\NOTE.TXT", "SUB\\DEEP\\NOTE.TXT", false, true},
      {"*.*", "SUB\\", true, false},  // a folder has no name part
      {"*.*", "SUB/", false, true},
      {"A*B*C", "AXXBYYC", true, true},
      {"A*B*C", "AXXBYY", true, false},
      {"*A", "BBA", true, true},
      {"NOTE.TXT", "N*.T?T", true, true},  // wildcards on the name side
      {"N?TE", "NOT*", true, true},
      {"a**X", "ab", true, false},
      {"DATA.BIN", "DATA.BIN", true, true},
      {"data.bi", "DATA.BIN", true, false},
  };
  for (auto& c : cases)
    EXPECT_EQ(WildcardMatch(c.a, c.b, c.namesOnly), c.match)
        << "'" << c.a << "' vs '" << c.b << "' namesOnly=" << c.namesOnly;
}

TEST(ArcFrame, WildcardMatchStaysQuickOnHostileNames) {
  // Stars on both sides force the search to try many splits; the match is
  // bounded and must answer at once.
  std::string name(4000, '*'), pattern = "*a*a*a*a*a*a*a*a*a*a*b";
  // The name is now 4000 stars followed by a.TXT, and since stars work on the name side too, each
  // of them is a place where the search can branch.
  name += "a.TXT";
  std::string many;
  for (int k = 0; k < 200; ++k) many += "*?";
  // The results of these three calls are not compared; what counts is that they return soon. The
  // third pair is 400 characters of alternating * and ? on both sides, differing only in the last
  // letter.
  WildcardMatch(pattern, name, true);
  WildcardMatch(name, pattern, false);
  WildcardMatch(many + "x", many + "y", true);
  // The bound on the search must not cost ordinary long names their match: 60000 plain characters
  // against a single star still have to succeed.
  EXPECT_TRUE(WildcardMatch("*.*", std::string(60000, 'n'), true));
  EXPECT_TRUE(WildcardMatch("*.TXT", std::string(60000, 'n') + ".txt", true));
}

TEST(ArcFrame, PathHelpers) {
  EXPECT_EQ(SlashToBackslash("a/b\\c/"), "a\\b\\c\\");
  // An empty path stays empty, because a lone backslash would turn "no folder" into the root
  // folder.
  EXPECT_EQ(AppendBackslash(""), "");
  EXPECT_EQ(AppendBackslash("C:\\x"), "C:\\x\\");
  EXPECT_EQ(AppendBackslash("C:\\x\\"), "C:\\x\\");
  struct Case {
    const char* in;
    const char* out;
  } strip[] = {
      {"", ""},
      {"\\docs\\a.txt", "docs\\a.txt"},
      {"\\\\server\\a", "\\server\\a"},
      {"C:\\docs\\a.txt", "docs\\a.txt"},
      {"C:a.txt", "a.txt"},
      {"C:", ""},
      {"docs\\a.txt", "docs\\a.txt"},
      {"abc:\\x", ":\\x"},  // three characters go whenever ":\" appears
  };
  // Just one leading backslash goes, so \\server\a keeps its second one. A drive goes with the
  // backslash after it if there is one: C:\docs\a.txt loses three characters, C:a.txt two.
  for (auto& c : strip) EXPECT_EQ(StripDrive(c.in), c.out) << c.in;
}

TEST(ArcFrame, NumberHelpers) {
  EXPECT_EQ(SwapWords(0x12345678u), 0x56781234u);
  // Blanks around the digits are skipped and a field with a wrong digit gives 0, as 8x9 shows.
  // Eleven sevens are 8^11 - 1 = 8589934591, which needs the 64-bit result.
  struct Oct {
    const char* in;
    int64_t out;
  } octal[] = {{"", 0}, {"0000644\0", 420}, {" 17 ", 15}, {"8x9", 0}, {"77777777777", 8589934591}};
  for (auto& c : octal) EXPECT_EQ(OctalToInt(c.in), c.out) << c.in;
  // With the length given, the NUL after the seven digits lies inside the field and must end the
  // number: 6*64 + 4*8 + 4 = 420.
  EXPECT_EQ(OctalToInt("0000644\0", 8), 420);

  // The ratio is the percentage saved, kept within 0 to 99. An unpacked size of 0 gives 0 rather
  // than a division by zero, a file that grew (300 from 200) gives 0 rather than a negative
  // number, and 1 from 1000 shows 99, not 100.
  struct Ratio {
    int32_t packed, unpacked;
    uint8_t ratio;
  } ratios[] = {
      {0, 0, 0},     {10, 0, 0},
      {0, 10, 0},    {999, 1000, 1},
      {50, 200, 75}, {300000, 1000000, 70},
      {200, 200, 0}, {300, 200, 0},
      {1, 1000, 99}, {100000, 200001, 50},
  };
  for (auto& c : ratios)
    EXPECT_EQ(CompressRatio(c.packed, c.unpacked), c.ratio) << c.packed << "/" << c.unpacked;
}

TEST(ArcFrame, NextVolumeName) {
  const std::string dir = std::string("some") + rtl::PathDelim + "dir" + rtl::PathDelim;
  // The counter is passed by reference and raised by each call, so the calls below depend on their
  // order wherever vol is not set again.
  std::string vol = "0";
  EXPECT_EQ(NextVolumeName(dir + "NAME.ARJ", vol), dir + "NAME.A01");
  EXPECT_EQ(vol, "1");
  vol = "9";
  // The base name ends at its first dot, so BACK.UP.ARJ continues as BACK.A10 and not as
  // BACK.UP.A10.
  EXPECT_EQ(NextVolumeName(dir + "BACK.UP.ARJ", vol), dir + "BACK.A10");
  EXPECT_EQ(vol, "10");
  vol = "98";
  EXPECT_EQ(NextVolumeName(dir + "NAME.ARJ", vol), dir + "NAME.A99");
  // The counter stands at 99 from the call before. From 100 on the number fills the whole
  // extension and the letter A is dropped.
  EXPECT_EQ(NextVolumeName(dir + "NAME.ARJ", vol), dir + "NAME.100");
  vol = "998";
  EXPECT_EQ(NextVolumeName("NAME", vol), "NAME.999");  // no folder: beside it, no delimiter
  // After 999 no three-digit extension is left, so the name comes back empty. The counter still
  // moves on to 1000.
  EXPECT_EQ(NextVolumeName(dir + "NAME.ARJ", vol), "");
  EXPECT_EQ(vol, "1000");

  // A set walked from a later volume goes on with the one after it.
  struct Case {
    const char* name;
    const char* number;
  } cases[] = {
      {"NAME.ARJ", "0"},   {"NAME.A01", "1"},   {"name.a42", "42"}, {"NAME.A99", "99"},
      {"NAME.100", "100"}, {"NAME.999", "999"}, {"NAME.A00", "0"},  {"NAME.077", "0"},
      {"NAME.A1", "0"},    {"NAME", "0"},       {"A.B.A07", "7"},
  };
  // A number is taken only from the last extension, as A and two digits or as three digits from
  // 100 up, without leading zeros: A07 gives 7. Other forms, such as 077 or A1, give 0, which is
  // also the number of the set's first file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VolumeNumberOf(dir + c.name), c.number);
  }
  // The two functions fit together: A01 yields 1, and the next name from there is A02.
  vol = VolumeNumberOf(dir + "NAME.A01");
  EXPECT_EQ(NextVolumeName(dir + "NAME.A01", vol), dir + "NAME.A02");
}

TEST(ArcFrame, DateHelpers) {
  TDateTime d1980 = rtl::EncodeDate(1980, 1, 1);
  // A zero stamp has month 0 and day 0, which is no date; it falls back to the first day of the
  // DOS calendar.
  EXPECT_EQ(DosDateToDateTime(0), d1980);
  EXPECT_EQ(DosDateToDateTime(0x00210000u | (13u << 21)), d1980);  // month 13
  // 2001-02-03 04:05:06
  uint32_t dos = (21u << 25) | (2u << 21) | (3u << 16) | (4u << 11) | (5u << 5) | 3u;
  // The year field counts from 1980, so 21 is 2001, and seconds are stored in steps of two, so 3
  // is 6.
  EXPECT_DOUBLE_EQ(DosDateToDateTime(dos),
                   rtl::EncodeDate(2001, 2, 3) + rtl::EncodeTime(4, 5, 6, 0));

  struct Case {
    int bias;  // minutes, positive west of UTC (magnitudes up to 12 are hours)
    int64_t t;
    int y, mo, d, h, mi, s;
  } cases[] = {
      {0, 86400, 1970, 1, 2, 0, 0, 0},       // midnight starts the new day
      {0, 951782400, 2000, 2, 29, 0, 0, 0},  // a leap day
      {0, 981173106, 2001, 2, 3, 4, 5, 6},
      {60, 981173106, 2001, 2, 3, 3, 5, 6},    // one hour west
      {-120, 981173106, 2001, 2, 3, 6, 5, 6},  // two hours east
      {5, 981173106, 2001, 2, 2, 23, 5, 6},    // small biases count in hours
      {0, -981173106, 2001, 2, 3, 4, 5, 6},    // the absolute value is taken
      {0, 4107542400, 2100, 3, 1, 0, 0, 0},    // 2100 is no leap year
      {0, 4294967295, 2106, 2, 7, 6, 28, 15},
  };
  for (auto& c : cases) {
    // The bias is shared state and has to be set before the conversion that uses it. A bias of 5
    // is read as five hours, so 04:05:06 becomes 23:05:06 on the day before.
    SetTimeZoneBias(c.bias);
    TDateTime got;
    ASSERT_TRUE(TryUnixToDateTime(c.t, got)) << c.t;
    int y, mo, d, h, mi, s, ms;
    rtl::DecodeDate(got, y, mo, d);
    rtl::DecodeTime(got, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s}),
              (std::vector<int>{c.y, c.mo, c.d, c.h, c.mi, c.s}))
        << "t=" << c.t << " bias=" << c.bias;
  }
  SetTimeZoneBias(0);
  TDateTime unused;
  // Time 0 means no time: the Try form returns false, and UnixToDateTime throws for the same
  // value. The check comes after the bias is applied, as 3600 with a bias of 60 shows.
  EXPECT_FALSE(TryUnixToDateTime(0, unused));
  SetTimeZoneBias(60);
  EXPECT_FALSE(TryUnixToDateTime(3600, unused));  // shifted to 0
  EXPECT_THROW(UnixToDateTime(0), EConvertError);
  // Later tests in this process would otherwise convert with the bias left over from here.
  SetTimeZoneBias(0);
}

TEST(ArcFrame, PropertySetters) {
  TProbe p;
  EXPECT_EQ(p.ArcType(), atNA);
  EXPECT_FALSE(p.About().empty());
  // The setter accepts a value and drops it, so the text stays what it was.
  p.SetAbout("x");
  EXPECT_NE(p.About(), "x");

  // Values are clamped to 0..32767 rather than refused.
  p.SetZipCmntBufSize(40000);
  EXPECT_EQ(p.ZipCmntBufSize(), 32767);
  p.SetZipCmntBufSize(-5);
  EXPECT_EQ(p.ZipCmntBufSize(), 0);

  p.SetFileSpec("sub/*.txt");
  EXPECT_EQ(p.FileSpec(), "sub\\*.txt");
  p.SetFileSpec("");
  EXPECT_EQ(p.FileSpec(), "");  // at run time an empty pattern stays empty
  // Only the end of loading turns an empty pattern into *.*; the setter itself leaves it empty.
  p.BeginLoading();
  p.EndLoading();
  EXPECT_EQ(p.FileSpec(), "*.*");

  const char D = rtl::PathDelim;
  p.SetExtractDir("out/sub");
  EXPECT_EQ(p.ExtractDir(), std::string("out") + D + "sub" + D);
  p.SetExtractDir("");
  EXPECT_EQ(p.ExtractDir(), "");  // no archive yet
  p.SetArchiveFile("");
  EXPECT_EQ(p.ArcType(), atNA);
  // Each object keeps its own value, and both writing and reading the property copy it to the
  // shared variable. That is why the read below restores CurDate after the shared one was changed.
  p.SetSetDateTo(CurDate);
  EXPECT_EQ(SetDateToShared, CurDate);
  SetDateToShared = OrigDate;
  EXPECT_EQ(p.SetDateTo(), CurDate);  // reading copies it again
  EXPECT_EQ(SetDateToShared, CurDate);
  p.SetSetDateTo(OrigDate);

  TStringList pw;
  pw.Add("one");
  pw.Add("two");
  // The list is copied, so the caller may clear or free its own afterwards.
  p.SetPasswords(pw);
  pw.Clear();
  EXPECT_EQ(p.Passwords().Count(), 2);

  p.BuildOutputPath("dir/name.txt");
  EXPECT_EQ(p.FileName(), "dir\\name.txt");
}

TEST(ArcFrame, ArchiveFileTakesThePlatformFormAndDetects) {
  vortest::ScratchDir dir;
  std::string zip = dir / "a.zip";
  frametest::Bytes z = frametest::MiniZip();
  vortest::WriteBytes(zip, z.data(), z.size());
  std::string given = zip;
  for (char& c : given)
    if (c == rtl::PathDelim) c = '/';
  TProbe p;
  p.SetArchiveFile(given);
  EXPECT_EQ(p.ArchiveFile(), zip);
  EXPECT_EQ(p.ArcType(), atZIP);
  EXPECT_EQ(p.ArcFileSize(), int64_t(z.size()));
  // Once an archive is set, an empty extract folder stands for the archive's own folder.
  p.SetExtractDir("");
  EXPECT_EQ(p.ExtractDir(), dir.path());

  // Writing ArcType re-detects instead of storing the value.
  vortest::WriteText(zip, "MSCF and then some more bytes");
  // The file now starts with the cabinet signature, so detection answers atCAB whatever value is
  // passed in.
  p.SetArcType(atZIP);
  EXPECT_EQ(p.ArcType(), atCAB);
}

TEST(ArcFrame, ErrorsReachOnErrorAndRaise) {
  TProbe p;
  std::vector<std::string> seen;
  p.OnError = [&](TObject* Sender, const std::string& FN, const std::string& Vol, int32_t Code) {
    EXPECT_EQ(Sender, &p);
    seen.push_back(FN + "|" + Vol + "|" + std::to_string(Code));
  };
  p.ReportArchiveError("x.arj", "3", msgNextVolume);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "x.arj|3|25903");
  try {
    // The handler is called first, with volume "0", and the exception follows; ReportArchiveError
    // above only calls the handler and returns.
    p.RaiseArchiveError("y.zip", msgHeaderId);
    FAIL() << "no exception";
  } catch (const E_RAISE& e) {
    EXPECT_STREQ(e.what(), "Header ID error");
    EXPECT_EQ(e.Code(), 25137);
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], "y.zip|0|25137");
  p.OnError = nullptr;
  EXPECT_THROW(p.RaiseArchiveError("", msgInvalidFileName), E_RAISE);  // unassigned: just raises
}

TEST(ArcFrame, OneArchiveRunAtATime) {
  vortest::ScratchDir dir;
  std::string zip = dir / "a.zip";
  frametest::Bytes z = frametest::MiniZip();
  vortest::WriteBytes(zip, z.data(), z.size());

  EXPECT_FALSE(TArchiveRun::Active());
  EXPECT_THROW(SharedArchive().Open(zip), EArchiveBusy);  // outside a run
  {
    TArchiveRun run("a listing");
    EXPECT_TRUE(TArchiveRun::Active());
    // The refused run must leave the first one active. A constructor that throws gets no
    // destructor call, so nothing ends the outer run here.
    EXPECT_THROW(TArchiveRun("an extraction"), EArchiveBusy);
    TProbe p;
    try {
      p.SetArchiveFile(zip);  // as an event handler of the run would
      FAIL() << "detection ran inside a run";
    } catch (const EArchiveBusy& e) {
      EXPECT_NE(std::string(e.what()).find("a listing"), std::string::npos) << e.what();
    }
    ASSERT_TRUE(SharedArchive().Open(zip));
    EXPECT_EQ(SharedArchive().Size(), int64_t(z.size()));
    uint8_t sig[4];
    EXPECT_TRUE(SharedArchive().ReadAt(0, sig, 4));
    EXPECT_EQ(rtl::GetU32(sig), 0x04034B50u);
    // The end of the file itself is a valid position, one byte beyond it is not. Reading at the
    // end gives -1.
    EXPECT_FALSE(SharedArchive().Seek(int64_t(z.size()) + 1));
    EXPECT_FALSE(SharedArchive().Seek(-1));
    EXPECT_TRUE(SharedArchive().Seek(int64_t(z.size())));
    EXPECT_EQ(SharedArchive().ReadByte(), -1);
  }
  EXPECT_FALSE(TArchiveRun::Active());
  EXPECT_FALSE(SharedArchive().IsOpen());  // the run closed it
  TProbe p;
  p.SetArchiveFile(zip);
  EXPECT_EQ(p.ArcType(), atZIP);
  EXPECT_FALSE(TArchiveRun::Active());
  EXPECT_FALSE(SharedArchive().IsOpen());  // detection leaves it closed
}

// A hold keeps the file that detection opened for the runs after it: the
// same name is taken as it stands, another name is opened, and the hold's
// end closes it.
TEST(ArcFrame, AHoldKeepsTheFileOpenBetweenRuns) {
  vortest::ScratchDir dir;
  const std::string zip = dir / "a.zip", other = dir / "b.zip", moved = dir / "moved.zip";
  frametest::Bytes z = frametest::MiniZip();
  vortest::WriteBytes(zip, z.data(), z.size());
  // One byte shorter than the first archive, so the size alone tells which of the two is open.
  vortest::WriteBytes(other, z.data(), z.size() - 1);
  {
    TArchiveHold hold;
    TProbe p;
    p.SetArchiveFile(zip);
    EXPECT_EQ(p.ArcType(), atZIP);
    EXPECT_FALSE(TArchiveRun::Active());
    ASSERT_TRUE(SharedArchive().IsOpen());
    EXPECT_EQ(SharedArchive().FileName(), zip);
    // POSIX: the name may go meanwhile; the open file is still the one read.
    if (!rtl::kWindows) {
      // With the old name gone, the Open below can succeed only by keeping the file that is
      // already open.
      ASSERT_TRUE(rtl::RenameFile(zip, moved));
    }
    {
      TArchiveRun run("an extraction");
      ASSERT_TRUE(SharedArchive().Open(zip));
      // Detection has read from this file, so taking it over must also put the position back to
      // the start.
      EXPECT_EQ(SharedArchive().Position(), 0);
      EXPECT_EQ(SharedArchive().Size(), int64_t(z.size()));
      uint8_t sig[4];
      EXPECT_TRUE(SharedArchive().ReadExact(sig, 4));
      EXPECT_EQ(rtl::GetU32(sig), 0x04034B50u);
    }
    // Without a hold the end of the run would have closed the file, as the test before this one
    // shows.
    EXPECT_TRUE(SharedArchive().IsOpen());
    {
      TArchiveRun run("a listing");
      ASSERT_TRUE(SharedArchive().Open(other));
      EXPECT_EQ(SharedArchive().Size(), int64_t(z.size()) - 1);
    }
  }
  EXPECT_FALSE(SharedArchive().IsOpen());
}

TEST(ArcFrame, IconIndexLooksAtTheNamePartOnly) {
  TProbe p;
  auto icon = [&](const std::string& name) {
    p.SetCurrentName(name);
    return p.IconIndex();
  };
  EXPECT_EQ(icon("SUB\\README.TXT"), icon("readme.txt"));
  EXPECT_EQ(icon("A\\B\\TOOL.EXE"), icon("TOOL.EXE"));
  // Outside Windows the icons are fixed constants that can be compared. On Windows only a valid,
  // non-negative index is asked for.
  if (!rtl::kWindows) {
    EXPECT_EQ(icon("DOCS\\A.TXT"), rtl::siText);
    EXPECT_EQ(icon("TOOL.EXE"), rtl::siProgram);
    EXPECT_EQ(icon("X.ZIP"), rtl::siArchive);
    // A trailing backslash leaves no name part, and that marks a folder.
    EXPECT_EQ(icon("SUB\\"), rtl::siFolder);
    EXPECT_EQ(icon("TXT.UNKNOWNEXT"), rtl::siFile);
    EXPECT_EQ(icon("NOEXT"), rtl::siFile);
  } else {
    EXPECT_GE(icon("A.TXT"), 0);
  }
}

}  // namespace
