// Every fixture archive of the manifest, listed and compared with its
// expected listing (names, sizes, CRCs and method codes, in order). The
// expected listings describe the archives; where the listing defines a
// field its own way the comparison says so below.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "rtl/FileSys.h"
#include "tests/archive/ListTestUtil.h"

namespace {

using listtest::AsListed;
using listtest::ExpectedMethod;
using listtest::Family;
using listtest::TExpected;

// Archives that the listing must refuse, with the message it fails with.
const std::map<std::string, int> kRefused = {
    {"arc/TESTFREE.ARC", 25202},                                  // not an ARC archive
    {"rar/testfile.rar5.rar", 25139},                             // RAR 5: another layout
    {"sfx/lharc113_sfx.com", 25202},                              // no executable header
    {"sfx/lhmelt_sfx_winsfx32_213.exe", 25202},                   // archive far from the DOS image
    {"sfx/testfile.rar3.dos_sfx.exe", 25202},                     // likewise
    {"tar/test_read_format_tar_empty_with_gnulabel.tar", 25202},  // a label only
};

// How far a listed date may be from the expected one, in seconds; -1: not
// compared. HA entries carry the time of the listing; RAR references show
// the exact second where the DOS field keeps even ones.
int DateTolerance(const std::string& Path) {
  const std::string family = Family(Path);
  if (family == "ha") return -1;
  return family == "rar" ? 1 : 0;
}

TEST(ListFixtures, EveryArchiveListsItsExpectedEntries) {
  // Unix times then read as UTC, as the expected listings show them.
  SetTimeZoneBias(0);
  int archives = 0, entries = 0;
  for (const std::string& path : listtest::ManifestArchives()) {
    const std::string tsv = vortest::Fixture(path + ".expected.tsv");
    if (!rtl::FileExists(tsv)) continue;  // later volumes of a set
    SCOPED_TRACE(path);
    listtest::TSetup setup;
    // Its ZIP comment is longer than the default end-record window.
    if (path == "sfx/sh_pe_zip_longcomment.exe") setup.ZipCmntBufSize = 1000;
    listtest::TRun run = listtest::List(vortest::Fixture(path), setup);
    ++archives;
    auto refused = kRefused.find(path);
    if (refused != kRefused.end()) {
      EXPECT_FALSE(run.Ok);
      ASSERT_FALSE(run.Errors.empty());
      EXPECT_EQ(run.Errors.back(), refused->second);
      EXPECT_TRUE(run.Rows.empty());
      continue;
    }
    EXPECT_TRUE(run.Ok);
    EXPECT_TRUE(run.Errors.empty());
    std::vector<TExpected> want = AsListed(path, listtest::ReadExpected(tsv));
    ASSERT_EQ(run.Rows.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      const listtest::TRow& got = run.Rows[i];
      const TExpected& w = want[i];
      SCOPED_TRACE(w.Name);
      EXPECT_EQ(got.Name, w.Name);
      EXPECT_EQ(got.Unpacked, w.Unpacked);
      if (Family(path) == "lha" && w.Note("level") == "1") {
        // A level-1 packed size counts the extended headers as well.
        EXPECT_GE(got.Packed, w.Packed);
        EXPECT_LT(got.Packed, w.Packed + 1024);
      } else {
        EXPECT_EQ(got.Packed, w.Packed);
      }
      EXPECT_EQ(got.Crc, w.Crc);
      if (int m = ExpectedMethod(w); m >= 0 && Family(path) != "gzip") {
        EXPECT_EQ(got.Method, m);
      }
      int64_t want_s;
      if (DateTolerance(path) >= 0 && listtest::ParseDateTime(w.DateTime, want_s)) {
        int64_t got_s = int64_t(std::llround(got.Date * 86400.0));
        EXPECT_LE(std::llabs(got_s - want_s), DateTolerance(path)) << w.DateTime;
      }
      EXPECT_EQ(got.Filenum, int32_t(i + 1));
      ++entries;
    }
    EXPECT_EQ(run.TotalFiles, int32_t(want.size()));
  }
  EXPECT_GT(archives, 100);
  EXPECT_GT(entries, 250);
}

}  // namespace
