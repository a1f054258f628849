// The File Info page: labels, attribute order, dates, folders, exact
// lookups, and the version lines of real executables.
#include <gtest/gtest.h>

#include <cstdlib>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <regex>
#include <string>
#include <vector>

#include "app/FileInfo.h"
#include "rtl/DateTime.h"
#include "rtl/FileSys.h"
#include "rtl/Locale.h"
#include "rtl/Paths.h"
#include "tests/app/PicData.h"
#include "tests/common/TestUtil.h"

namespace {

using Lines = std::vector<std::string>;

// Builds the local time the tests compare against. A TDateTime is a number of days with the time
// of day as its fraction, so date and time can simply be added; milliseconds are fixed at 0.
TDateTime Local(int Y, int Mo, int D, int H, int Mi, int S) {
  return rtl::EncodeDate(Y, Mo, D) + rtl::EncodeTime(H, Mi, S, 0);
}
// Converts a local time to the UTC file time the code under test receives. Expected texts are made
// from the same local value, so the tests do not depend on the machine's time zone.
TFileTime Utc(TDateTime LocalTime) {
  return rtl::LocalToUtcFileTime(rtl::DateTimeToFileTime(LocalTime));
}

// The result and the text are checked apart: a missing date (zero, or the year 1601) succeeds with
// an empty text, while a time outside the range fails. A time of exactly midnight drops the time
// part.
TEST(FileInfo, DecodificaData) {
  TDateTime morning = Local(2021, 3, 4, 10, 20, 30), midnight = Local(2021, 3, 4, 0, 0, 0);
  struct Case {
    const char* name;
    TFileTime time;
    bool ok;
    std::string text;
  } cases[] = {
      {"zero: no date", 0, true, ""},
      {"year 1601: no date", Utc(Local(1601, 6, 1, 12, 0, 0)), true, ""},
      {"date and time", Utc(morning), true,
       rtl::DateToStr(morning) + " " + rtl::TimeToStr(morning)},
      {"midnight: date alone", Utc(midnight), true, rtl::DateToStr(midnight)},
      {"beyond file times", -1, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A leftover value, so the rows that expect an empty text prove that it was cleared, on
    // failure too.
    std::string text = "stale";
    EXPECT_EQ(DecodificaData(c.time, text), c.ok);
    EXPECT_EQ(text, c.text);
  }
}

// The search may start at position 0 and nowhere else, which makes it a prefix test.
bool HasLabel(const std::string& Line, const char* Label) { return Line.rfind(Label, 0) == 0; }

TEST(FileInfo, PageOfAFileWithReadOnlyHiddenAndArchive) {
  vortest::ScratchDir dir;
  std::string path = dir / ".Notes.txt";  // hidden on POSIX by its name
  vortest::WriteText(path, "hello");
  // The access time is midnight on purpose: its line must then show the date alone, while the
  // update line shows date and time.
  TDateTime written = Local(2021, 3, 4, 10, 20, 30), accessed = Local(2019, 12, 31, 0, 0, 0);
  ASSERT_TRUE(rtl::FileSetTimes(path, 0, Utc(accessed), Utc(written)));
  ASSERT_TRUE(rtl::FileSetAttr(path, rtl::faArchive | rtl::faHidden | rtl::faReadOnly));
  Lines page = FileInfoLines(path);
  rtl::FileSetAttr(path, rtl::faArchive);  // so that the folder can go

  // Six labelled lines and the closing empty one. It has to be an ASSERT, since the indexing below
  // would run past a shorter page.
  ASSERT_EQ(page.size(), 7u);
  EXPECT_EQ(page[0], "File:              " + path);
  EXPECT_EQ(page[1], "Size:              5");
  // Each attribute word is followed by a space, the last one included.
  EXPECT_EQ(page[2], "Attributes:        ARCHIVE HIDDEN READONLY ");
  // Creation: whatever the file system recorded (POSIX cannot set it).
  EXPECT_TRUE(HasLabel(page[3], "Creation Date:     ")) << page[3];
  // The label fills 19 columns, so a longer line carries a date after it.
  EXPECT_GT(page[3].size(), 19u);
  EXPECT_EQ(page[4],
            "Last Update Date:  " + rtl::DateToStr(written) + " " + rtl::TimeToStr(written));
  EXPECT_EQ(page[5], "Last Access Date:  " + rtl::DateToStr(accessed));
  EXPECT_EQ(page[6], "");
}

TEST(FileInfo, FoldersMissingPathsAndWildcards) {
  vortest::ScratchDir dir;
  // The page repeats the path as given, so the delimiter is taken off before both the call and the
  // comparison.
  std::string folder = rtl::ExcludeTrailingPathDelimiter(dir.path());
  Lines page = FileInfoLines(folder);
  ASSERT_EQ(page.size(), 7u);
  EXPECT_EQ(page[0], "File:              " + folder);
  EXPECT_EQ(page[1], "Size:              0");
  EXPECT_EQ(page[2], "Attributes:        DIRECTORY ");
  EXPECT_EQ(page[6], "");

#ifndef _WIN32
  // A pipe is shown without waiting for a writer to read its header.
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(FileInfoLines(dir / "pipe").size(), 7u);
#endif

  vortest::WriteText(dir / "abc.txt", "x");
  // The three patterns all match abc.txt, so an empty page shows that a wildcard is not expanded
  // to an existing file.
  for (const char* name : {"missing.txt", "a*.txt", "a?c.txt", "*"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(FileInfoLines(dir / name).empty());
  }
}

// The lines after the empty one: the version resource's.
Lines VersionLines(const Lines& Page) {
  // The first empty line divides the page. When it is also the last line, the range is empty and
  // so is the result, as for a page without any empty line.
  for (size_t i = 0; i < Page.size(); ++i)
    if (Page[i].empty()) return Lines(Page.begin() + i + 1, Page.end());
  return {};
}

// Checks the column layout: label, colon and padding fill exactly 19 characters, as in "Size:"
// plus 14 spaces. The length is tested first because substr would return a shorter piece that
// could still match.
void ExpectLabelsOf19(const Lines& Page) {
  static const std::regex label("[A-Z][A-Za-z ]*: *");
  for (const std::string& line : Page) {
    if (line.empty()) continue;
    EXPECT_TRUE(line.size() >= 19 && std::regex_match(line.substr(0, 19), label)) << line;
  }
}

TEST(FileInfo, VersionLinesOfARealSelfExtractor) {
  if (vortest::FixturesDir().empty()) GTEST_SKIP() << "no fixtures";
  Lines page = FileInfoLines(vortest::Fixture("sfx/lhmelt_sfx_winsfx32_213.exe"));
  ExpectLabelsOf19(page);
  ASSERT_GE(page.size(), 7u);
  EXPECT_EQ(page[1], "Size:              38811");
  // Its CompanyName is stored empty: only that line is missing.
  EXPECT_EQ(VersionLines(page), (Lines{
                                    "Product Name:      WinSFX32 for Win32",
                                    "File Description:  WinSFX32 Self Extractor for Win32",
                                    "Product Version:   2.20.0.1",
                                    "Internal Name:     LZHSFX32",
                                    "Original Filename: LZHSFX32.EXE",
                                    "File Version:      2.20.0.1",
                                    "Copyright:         (C)Micco 1997-2010 All rights reserved.",
                                }));
  // An executable without a version resource ends with the empty line.
  page = FileInfoLines(vortest::Fixture("sfx/lha213_sfx.exe"));
  // Calling back() on an empty vector is undefined, so the test must stop here if there is no
  // page.
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page.back(), "");
}

TEST(FileInfo, VersionLinesOfOurOwnWindowsBuild) {
  const char* cli = std::getenv("VORCLI");
  if (!rtl::kWindows || !cli) GTEST_SKIP() << "vorcli.exe carries a version resource on Windows";
  Lines page = FileInfoLines(vortest::HostPath(cli));
  ExpectLabelsOf19(page);
  Lines version = VersionLines(page);
  ASSERT_EQ(version.size(), 8u);
  EXPECT_EQ(version[0], "Company Name:      Halvane");
  EXPECT_EQ(version[1], "Product Name:      Vorendo?");
  EXPECT_EQ(version[2], "File Description:  Vorendo? command line");
  EXPECT_TRUE(std::regex_match(version[3], std::regex("Product Version:   \\d+\\.\\d+\\.\\d+\\.0")))
      << version[3];
  EXPECT_EQ(version[4], "Internal Name:     vorcli.exe");
  EXPECT_EQ(version[5], "Original Filename: vorcli.exe");
  // The first 19 characters of version[3] are its label; the rest is the number. Both versions
  // must agree, whatever the build's number is.
  EXPECT_EQ(version[6], "File Version:      " + version[3].substr(19));
  EXPECT_EQ(version[7], "Copyright:         Copyright (C) Halvane");
}

TEST(FileInfo, PictureLine) {
  Lines page = FileInfoLines(PicData("gif_640x480_256.gif"));
  // One more line than for a plain file: the picture line comes before the closing empty line,
  // which moves from index 6 to 7.
  ASSERT_EQ(page.size(), 8u);
  EXPECT_EQ(page[6], "GIF File:          640x480 256 colors");
  EXPECT_EQ(page[7], "");
}

}  // namespace
