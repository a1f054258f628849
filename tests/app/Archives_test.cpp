// The Archive File List page and the description found inside archives of
// every extractable family, on the shared fixtures.
#include <gtest/gtest.h>

#include "extract/Extractors.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "tests/app/FakeView.h"

using namespace apptest;

namespace {

// Drops the CR of each CR LF pair and all line feeds at the end, so that texts differing only in
// line ends compare equal: "a\r\nb\r\n" becomes "a\nb". A CR without a following LF stays and
// still shows as a difference.
std::string Normalised(std::string S) {
  std::string out;
  for (size_t i = 0; i < S.size(); ++i)
    if (!(S[i] == '\r' && i + 1 < S.size() && S[i + 1] == '\n')) out += S[i];
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace

// Pins how an entry name is scored as a description. Letter case and the folder part do not
// matter, and a drive colon ends the folder part too ("c:readme" gives 9). The last extension
// decides, so "x.txt.gz" gives 0, and "txt" alone is a name without an extension, also 0.
TEST(Archives, Ranks) {
  struct Case {
    const char* name;
    int rank;
  };
  const Case cases[] = {
      {"vendinfo.diz", 11},
      {"FILE_ID.DIZ", 10},
      {"FileID.diz", 10},
      {"readme", 9},
      {"Read_Me.1st", 9},
      {"README.TXT", 9},
      {"WhatsNew.txt", 8},
      {"notes.txt", 7},
      {"manual.doc", 6},
      {"proj.dpr", 5},
      {"index.html", 4},
      {"DEFAULT.HTM", 4},
      {"setup.inf", 3},
      {"page.html", 1},
      {"x.h", 1},
      {"x.cpp", 1},
      {"x.pas", 1},
      {"x.c", 1},
      {"prog.exe", 0},
      {"pic.jpg", 0},
      {"txt", 0},
      {"x.txt.gz", 0},
      {"dir\\sub\\readme.1st", 9},
      {"c:readme", 9},
  };
  for (const Case& c : cases) EXPECT_EQ(DescriptionRank(c.name), c.rank) << c.name;
}

class ArchiveLookup : public AppTest {};

// Opens every fixture that is present with a temporary folder and checks which entry became the
// description, that its text matches the input file, and that neither the temporary folder nor the
// database has changed afterwards.
TEST_F(ArchiveLookup, TheBestTextOfEveryFamily) {
  if (vortest::FixturesDir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* fixture;
    const char* shown;  // the entry whose text is shown, "" none
    const char* input;  // the input file it was made from, to compare
  };
  const Case cases[] = {
      {"zip/sh_infozip_mixed.zip", "README.TXT", "inputs_generated/README.TXT"},
      {"zip/sh_infozip_levels.zip", "README.TXT", "inputs_generated/README.TXT"},
      {"zip/sh_infozip_streamed.zip", "README.TXT", "inputs_generated/README.TXT"},
      {"zip/sh_infozip_encrypted.zip", "", ""},     // no password: not shown
      {"zip/sh_7z_bzip2_unsupported.zip", "", ""},  // a method not decoded
      {"sfx/sh_pe_zip_appended.exe", "README.TXT", "inputs_generated/README.TXT"},
      {"gzip/sh_gzip_named.gz", "LARGE.TXT", "inputs_generated/LARGE.TXT"},
      {"gzip/sh_pigz_comment.gz", "README.TXT", "inputs_generated/README.TXT"},
      {"gzip/sh_gzip_noname.gz", "", ""},
      {"tar/sh_gnutar_ustar.tar", "README.TXT", "inputs_generated/README.TXT"},
      {"tar/BSDTAR37.TAR", "TESTDAT1.TXT", "inputs_TESTDAT/TESTDAT1.TXT"},
      {"cab/sh_gcab_mszip.cab", "README.TXT", "inputs_generated/README.TXT"},
      {"cab/sh_gcab_stored.cab", "README.TXT", "inputs_generated/README.TXT"},
      {"arj/sh_arj_comment.arj", "README.TXT", "inputs_generated/README.TXT"},
      {"lha/sh_jlha_lh5_lv2.lzh", "README.TXT", "inputs_generated/README.TXT"},
      {"arc/SHSTORE.ARC", "README.TXT", "inputs_generated/README.TXT"},
      {"zoo/SHSTORE.ZOO", "README.TXT", "inputs_generated/README.TXT"},
      {"rar/RAR250.RAR", "", ""},  // listed, never looked into
      {"ha/SHCPY.HA", "", ""},
  };
  const std::string temp = dir / "temp" + rtl::PathDelim;
  rtl::ForceFolders(dir / "temp");
  // A file of a chosen entry's name in the temporary folder is untouched.
  vortest::WriteText(temp + "README.TXT", "not ours");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string path = vortest::Fixture(c.fixture);
    // A fixture missing from the set is passed over, not failed.
    if (!rtl::FileExists(path)) continue;
    TArkvue probe;
    probe.SetArchiveFile(path);
    // The expectation follows the program's own type detection: an archive type without an
    // extractor must show nothing, even where the table names an entry.
    const bool extractable = HasExtractor(probe.ArcType());
    TVorStart s = Start(path);
    s.TempFolder = temp;
    auto run = Open(s);
    TfrmVor& f = *run->Form;
    if (!extractable || !*c.shown) {
      EXPECT_EQ(f.LastSource(), TDescSource::None);
      EXPECT_EQ(f.CurrentPage(), pgFileInfo);
    } else {
      EXPECT_EQ(f.LastSource(), TDescSource::ArchiveEntry);
      EXPECT_EQ(f.SourceDetail(), c.shown);
      EXPECT_EQ(f.CurrentPage(), pgDescription);
      // Text filled in from an archive must not count as an edit; the check after closing relies
      // on the same rule.
      EXPECT_FALSE(run->View.MemoModified());
      EXPECT_EQ(Normalised(run->View.MemoText()),
                Normalised(vortest::ReadText(vortest::Fixture(c.input))));
    }
    // Nothing is left behind, and nothing of others is touched.
    int entries = 0;
    rtl::ForEachEntry(temp + "*", [&](const rtl::TSearchRec&) { return ++entries, true; });
    // The planted README.TXT is the one entry allowed, so an extracted file left behind would
    // raise the count to 2.
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(vortest::ReadText(temp + "README.TXT"), "not ours");
    f.FormCloseQuery();
    EXPECT_EQ(Stored(path), "<none>");  // nothing is stored unless edited
  }
}

// A gzip file of several members: the lookup reads all of them, as the
// extraction does.
TEST_F(ArchiveLookup, GzipMembersAllRead) {
  if (vortest::FixturesDir().empty()) GTEST_SKIP() << "no fixtures";
  std::vector<uint8_t> two = vortest::ReadBytes(vortest::Fixture("gzip/sh_pigz_comment.gz"));
  const std::vector<uint8_t> second =
      vortest::ReadBytes(vortest::Fixture("gzip/sh_gzip_noname.gz"));
  // Gzip members may simply follow one another, so joining the bytes of two files gives a valid
  // file of two members. The named one goes first; the unnamed one alone yields no description, as
  // the table above shows.
  two.insert(two.end(), second.begin(), second.end());
  const std::string path = dir / "two.gz";
  vortest::WriteBytes(path, two.data(), two.size());
  TVorStart s = Start(path);
  rtl::ForceFolders(dir / "temp");
  s.TempFolder = dir / "temp" + rtl::PathDelim;
  auto run = Open(s);
  EXPECT_EQ((*run)->LastSource(), TDescSource::ArchiveEntry);
  const std::string readme = vortest::ReadText(vortest::Fixture("inputs_generated/README.TXT"));
  // Both members hold the same text, so it must appear twice; a reader that stops after the first
  // member would give one copy.
  EXPECT_EQ(Normalised(run->View.MemoText()), Normalised(readme + readme));
}

// The same archive gives README.TXT in the table above; here only UseTempFolder differs, so the
// missing description comes from that setting.
TEST_F(ArchiveLookup, NoTemporaryFolderNoLookup) {
  if (vortest::FixturesDir().empty()) GTEST_SKIP() << "no fixtures";
  TVorStart s = Start(vortest::Fixture("zip/sh_infozip_mixed.zip"));
  s.UseTempFolder = false;
  auto run = Open(s);
  EXPECT_EQ((*run)->LastSource(), TDescSource::None);
}

// By rank alone README.TXT would win, 9 against 7 for NOTES.TXT. Its declared size of 5 << 20 =
// 5242880 bytes is above the limit of 4194304, so the choice must fall to the next best entry
// instead of to none.
TEST_F(ArchiveLookup, AnEntryDeclaringMoreThanFourMebibytesIsNotChosen) {
  // A stored ZIP entry README.TXT whose headers declare 5 MiB (its data are
  // 5 bytes), then NOTES.TXT, a genuine 4-byte entry of lower rank.
  auto le16 = [](std::string& S, uint32_t V) {
    S += char(V & 0xFF);
    S += char((V >> 8) & 0xFF);
  };
  // Low half first, each half low byte first, whatever the byte order of the host: 5 << 20 is
  // 0x00500000 and is written as 00 00 50 00.
  auto le32 = [&](std::string& S, uint32_t V) {
    le16(S, V & 0xFFFF);
    le16(S, V >> 16);
  };
  struct TEntry {
    std::string name, data;
    uint32_t crc, declared;
  };
  // The crc values are constants, not computed from data, so changing an entry's text means
  // changing its crc as well.
  const TEntry entries[] = {{"README.TXT", "hello", 0x3610a686, 5u << 20},
                            {"NOTES.TXT", "note", 0xcfbdfa14, 4}};
  std::string zip, central;
  for (const TEntry& e : entries) {
    // Taken before anything is appended, because the central record must point at the start of the
    // local header. The first entry gets 0, the second 45: 30 header bytes, 10 of name and 5 of
    // data.
    const uint32_t offset = uint32_t(zip.size());
    // The local header and the central record share most fields in the same order, so one pass
    // writes both. The parts under c exist only in the central record, and the data follow only
    // the local header.
    for (std::string* s : {&zip, &central}) {
      const bool c = s == &central;
      le32(*s, c ? 0x02014b50 : 0x04034b50);
      if (c) le16(*s, 20);
      le16(*s, 10);
      le16(*s, 0);
      le16(*s, 0);
      le32(*s, 0x2A210000);
      le32(*s, e.crc);
      // The packed size is the true one; only the unpacked size on the next line is false, and it
      // is equally false in both headers.
      le32(*s, uint32_t(e.data.size()));
      le32(*s, e.declared);
      le16(*s, uint16_t(e.name.size()));
      le16(*s, 0);
      if (c) {
        le16(*s, 0);
        le16(*s, 0);
        le16(*s, 0);
        le32(*s, 0);
        le32(*s, offset);
      }
      *s += e.name;
      if (!c) *s += e.data;
    }
  }
  // The end record needs the place where the central directory starts, so it is noted before the
  // directory is appended: 45 + 43 = 88 here.
  const uint32_t centralAt = uint32_t(zip.size());
  zip += central;
  le32(zip, 0x06054b50);
  le32(zip, 0);
  // The entry count, written twice as the ZIP end record requires; it must be kept equal to the
  // size of the entries array.
  le16(zip, 2);
  le16(zip, 2);
  le32(zip, uint32_t(central.size()));
  le32(zip, centralAt);
  le16(zip, 0);
  const std::string path = dir / "liar.zip";
  vortest::WriteText(path, zip);
  auto run = Open(path);
  EXPECT_EQ((*run)->LastSource(), TDescSource::ArchiveEntry);
  EXPECT_EQ((*run)->SourceDetail(), "NOTES.TXT");
  EXPECT_EQ(run->View.MemoText(), "note");
}

TEST_F(ArchiveLookup, TheArchivePageRowsInOrder) {
  if (vortest::FixturesDir().empty()) GTEST_SKIP() << "no fixtures";
  auto run = Open(vortest::Fixture("zip/sh_infozip_mixed.zip"));
  TfrmVor& f = *run->Form;
  // The second click must refill the list, not extend it; without clearing there would be 12 rows
  // instead of 6.
  for (int twice = 0; twice < 2; ++twice) {
    f.btnArchiveListClick();
    EXPECT_EQ(f.CurrentPage(), pgArchiveList);
    // The listing gives stored names with "\\" on every platform.
    const std::string D = "\\";
    std::vector<std::string> got;
    for (const TZipRow& r : run->View.ZipRows) got.push_back(r.Name + "|" + r.Size + "|" + r.Path);
    // The rows run by bare name, not by path: LEAF.TXT from SUB\DEEP stands before NOTE.TXT from
    // SUB. A path ends with its separator and is empty for entries at the top.
    const std::vector<std::string> expected = {
        "DATA.BIN|10000|",      "EMPTY.DAT|0|",
        "LARGE.TXT|100000|",    "LEAF.TXT|1500|SUB" + D + "DEEP" + D,
        "NOTE.TXT|440|SUB" + D, "README.TXT|2300|",
    };
    EXPECT_EQ(got, expected);
  }
  // Row 5 is README.TXT, whose 2300 bytes are packed to 621; the index depends on the order
  // checked above.
  EXPECT_EQ(run->View.ZipRows[5].Packed, "621");
  // Not an archive: an empty list, no message.
  const std::string text = dir / "plain.txt";
  vortest::WriteText(text, "just text");
  auto other = Open(text);
  (*other)->btnArchiveListClick();
  EXPECT_TRUE(other->View.ZipRows.empty());
  EXPECT_TRUE(other->View.Errors.empty());
  EXPECT_TRUE(other->View.Boxes.empty());
}
