// vorcli list: the line format, the totals line, --filespec, --blank-dirs,
// --page, and a failing run. One archive per family is checked against its
// expected listing (the whole fixture table runs in archive_tests).
#include <gtest/gtest.h>

#include <algorithm>

#include "rtl/Paths.h"
#include "tests/archive/ExpectedListing.h"
#include "tests/cli/TarFile.h"
#include "tests/common/TestUtil.h"

namespace {

// Splits the output into lines and each line at its tabs. The line end after the last line starts
// no extra row, and a last line without one still counts: "a\tb\nc\n" gives the rows {a, b} and
// {c}.
std::vector<std::vector<std::string>> Lines(const std::string& Out) {
  std::vector<std::vector<std::string>> rows;
  size_t p = 0;
  while (p < Out.size()) {
    size_t q = Out.find('\n', p);
    if (q == std::string::npos) q = Out.size();
    rows.push_back(listtest::SplitTabs(Out.substr(p, q - p)));
    p = q + 1;
  }
  return rows;
}

// Ratios are the saved share in percent, cut down to a whole number. In the totals, 2300 + 100000
// + 440 = 102740 shrinks to 27758, a saving of 72.98 percent shown as 72. The last column is 1 for
// an encrypted entry.
TEST(CliList, LinesAndTotals) {
  std::string out, err;
  ASSERT_EQ(vortest::RunCli({"list", vortest::Fixture("zip/sh_infozip_levels.zip")}, &out, &err), 0)
      << err;
  EXPECT_EQ(out,
            "README.TXT\t2001-02-03 04:05:06\t2300\t2300\t0\tStored\t0\t1fc74d9c\t0\n"
            "LARGE.TXT\t2001-02-03 04:05:06\t100000\t25429\t74\tDeflateF\t8\tbe9c2cee\t0\n"
            "SUB\\NOTE.TXT\t2001-02-03 04:05:06\t440\t29\t93\tDeflateX\t8\t48aaaffd\t0\n"
            "total\t3\t102740\t27758\t72\n");
  EXPECT_EQ(err, "");
  // The file spec ignores case, and the totals count just the entries it lets through. Traditional
  // ZIP encryption puts 12 bytes before the data, so an empty file has a packed size of 12. Its
  // ratio stays 0 and is neither negative nor a division by zero.
  ASSERT_EQ(vortest::RunCli(
                {"list", vortest::Fixture("zip/sh_infozip_encrypted.zip"), "--filespec", "*.dat"},
                &out, &err),
            0);
  EXPECT_EQ(out,
            "EMPTY.DAT\t2001-02-03 04:05:06\t0\t12\t0\tStored\t0\t00000000\t1\n"
            "total\t1\t0\t12\t0\n");
}

TEST(CliList, OneArchivePerFamilyAsExpected) {
  // An archive added here needs its listing beside it, under the same name with ".expected.tsv"
  // appended.
  const char* archives[] = {
      "zip/sh_infozip_mixed.zip",
      "gzip/sh_dictzip_fextra.gz",
      "tar/sh_gnutar_ustar.tar",
      "cab/sh_gcab_mszip.cab",
      "arj/SHMULTI.ARJ",
      "lha/sh_jlha_lh5_lv2.lzh",
      "arc/SHAUTO.ARC",
      "pak/PAK100.PAK",
      "zoo/SHLZH.ZOO",
      "ha/SHDIRS.HA",
      "rar/rar15-comment.rar",
      "sfx/sh_pe_strres_zip.exe",
  };
  for (const char* a : archives) {
    SCOPED_TRACE(a);
    std::string out, err;
    ASSERT_EQ(vortest::RunCli({"list", vortest::Fixture(a)}, &out, &err), 0) << err;
    auto want = listtest::AsListed(
        a, listtest::ReadExpected(vortest::Fixture(std::string(a) + ".expected.tsv")));
    auto rows = Lines(out);
    // One row more than the entries, for the totals line. ASSERT leaves the whole test, which
    // protects the indexing below but also means that later archives are not looked at.
    ASSERT_EQ(rows.size(), want.size() + 1);
    int64_t unpacked = 0;
    for (size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(rows[i].size(), 9u);
      EXPECT_EQ(rows[i][0], want[i].Name);
      EXPECT_EQ(std::stoll(rows[i][2]), want[i].Unpacked);
      EXPECT_EQ(std::stoll(rows[i][3]), want[i].Packed);
      // The sum is compared as a number and its width apart from that, so a value with leading
      // zeros must be padded to eight digits.
      EXPECT_EQ(std::stoul(rows[i][7], nullptr, 16), want[i].Crc);
      EXPECT_EQ(rows[i][7].size(), 8u);
      // The total is added up from the expected sizes, not from the printed rows, so an error in a
      // row cannot hide itself in the sum.
      unpacked += want[i].Unpacked;
    }
    EXPECT_EQ(rows.back()[0], "total");
    EXPECT_EQ(rows.back()[1], std::to_string(want.size()));
    EXPECT_EQ(std::stoll(rows.back()[2]), unpacked);
  }
}

// Nine rows are six files, two folder entries and the totals line. Without the option the same
// archive lists its six files alone, as the tests of --page and --json show.
TEST(CliList, BlankDirs) {
  std::string out;
  ASSERT_EQ(
      vortest::RunCli({"list", vortest::Fixture("zip/sh_infozip_mixed.zip"), "--blank-dirs"}, &out),
      0);
  auto rows = Lines(out);
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[4][0], "SUB\\");
  EXPECT_EQ(rows[6][0], "SUB\\DEEP\\");
}

TEST(CliList, PageColumnsSortedByName) {
  std::string out, err;
  ASSERT_EQ(
      vortest::RunCli({"list", vortest::Fixture("zip/sh_infozip_mixed.zip"), "--page"}, &out, &err),
      0)
      << err;
  auto rows = Lines(out);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"File Name", "Date", "Size", "Packed", "Path"}));
  const char* names[] = {"DATA.BIN", "EMPTY.DAT", "LARGE.TXT",
                         "LEAF.TXT", "NOTE.TXT",  "README.TXT"};
  const char* paths[] = {"", "", "", "SUB\\DEEP\\", "SUB\\", ""};
  for (size_t i = 0; i < 6; ++i) {
    ASSERT_EQ(rows[i + 1].size(), 5u);
    EXPECT_EQ(rows[i + 1][0], names[i]);
    EXPECT_EQ(rows[i + 1][4], paths[i]);
    // The date must be present, but its format is left open here.
    EXPECT_FALSE(rows[i + 1][1].empty());
  }
  // Row 0 is the heading, so row 1 is DATA.BIN with its size in column 2, and row 3 is LARGE.TXT
  // with its packed size in column 3.
  EXPECT_EQ(rows[1][2], "10000");
  EXPECT_EQ(rows[3][3], "18771");
}

// Each reason for failing has its own message, so a file too short to identify is told apart from
// an unknown type: "abc" has 3 bytes, the note 17. The file missing.zip must not be created here.
TEST(CliList, FailingRuns) {
  vortest::ScratchDir dir;
  vortest::WriteText(dir / "notes.txt", "HAVE A NICE DAY\r\n");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  std::vector<Case> cases = {
      {{"list", dir / "notes.txt"}, "notes.txt: not an archive of a known type"},
      {{"list", dir / "short.txt"},
       "short.txt: cannot be read as an archive (too short or unreadable)"},
      {{"list", dir / "missing.zip"}, "missing.zip: no such file or folder"},
      {{"list", rtl::ExcludeTrailingPathDelimiter(dir.path())}, ": is a folder"},
      {{"list", dir / "empty.zip"}, "empty.zip: empty file"},
  };
  // These two files are named in the table above but written here. That is early enough, since
  // nothing runs before the loop.
  vortest::WriteText(dir / "empty.zip", "");
  vortest::WriteText(dir / "short.txt", "abc");
  // A file spec that matches nothing is a failure, not a listing with a total of 0.
  cases.push_back({{"list", vortest::Fixture("zip/SHRUNK.ZIP"), "--filespec", "*.none"},
                   "SHRUNK.ZIP: no entry matches the file spec *.none"});
  cases.push_back({{"list", vortest::Fixture("rar/testfile.rar5.rar")},
                   "Invalid or unsupported archive type for this operation"});
  for (const Case& c : cases) {
    std::string out, err;
    EXPECT_EQ(vortest::RunCli(c.args, &out, &err), 1) << c.args[1];
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(err.rfind("vorcli: ", 0), 0u) << err;
    // A failed run must not end in a totals line, which a script could take for a complete
    // listing.
    EXPECT_EQ(out.find("total"), std::string::npos);
  }
  // The first list is spelled out as a vector because the element type is deduced from it, which
  // the nested braces after it cannot provide. The cases are no archive, two archives, an option
  // without its value and two styles at once.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"list"},
                                               {"list", "a", "b"},
                                               {"list", "a", "--filespec"},
                                               {"list", "a", "--tsv", "--json"}}) {
    EXPECT_EQ(vortest::RunCli(args), 2);
  }
}

// Names holding a tab, a line end or an escape stay on their line, in
// every style; the JSON carries every property under its own name.
TEST(CliList, StylesAndEscapedNames) {
  vortest::ScratchDir dir;
  // The three sizes are 1, 2 and 0 bytes, which gives the "3 files, 3 bytes" of the table. The
  // empty file also shows that a size of 0 yields a ratio of 0%.
  clitest::WriteTar(dir / "odd.tar", {{"tab\there", "1"}, {"line\nend", "22"}, {"esc\x1b[1m", ""}});
  struct Case {
    const char* style;
    std::string out;
  } cases[] = {
      {"--tsv", "tab\\there\t2001-02-03 04:05:06\t1\t1\t0\tStored\t0\t" + std::string(8, '?') +
                    "\t0\nline\\nend\t"},
      {"--json",
       "{\"FileName\":\"tab\\there\",\"FileDate\":\"2001-02-03 04:05:06\","
       "\"UnpackedSize\":1,\"PackedSize\":1,\"Ratio\":0,\"MethodName\":\"Stored\","
       "\"Method\":0,\"CRC\":\""},
      {"--table",
       "Name        Size  Packed  Ratio  Date              Method  CRC\n"
       "tab\\there      1       1     0%  2001-02-03 04:05  Stored  -\n"
       "line\\nend      2       2     0%  2001-02-03 04:05  Stored  -\n"
       "esc\\x1b[1m     0       0     0%  2001-02-03 04:05  Stored  -\n"
       "3 files, 3 bytes, 3 packed, 0%\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    std::string out, err;
    ASSERT_EQ(vortest::RunCli({"list", dir / "odd.tar", c.style}, &out, &err), 0) << err;
    // A raw escape byte could steer the terminal, so none may reach the output in any of the
    // styles.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\x1b'), 0);
    // The eight '?' accept whatever the output has at their position, and all other characters
    // must match exactly. For this the text before them has to have the same length in both
    // strings.
    std::string want = c.out;
    // The TAR header sum stands in the CRC column of the lines.
    if (size_t q = want.find("????????"); q != std::string::npos)
      want.replace(q, 8, out.substr(q, 8));
    // Compares the beginning of the output. The --tsv and --json texts stop partway through the
    // listing, while the table text runs to its closing line.
    EXPECT_EQ(out.substr(0, want.size()), want);
  }
  std::string out;
  ASSERT_EQ(vortest::RunCli({"list", vortest::Fixture("zip/sh_infozip_mixed.zip"), "--json"}, &out),
            0);
  // JSON comes as one object per line and without a totals line, so six files give six rows.
  auto rows = Lines(out);
  ASSERT_EQ(rows.size(), 6u);
  for (const char* key : {"\"FileName\":\"README.TXT\"", "\"ExternalAttr\":", "\"VersionMadeBy\":",
                          "\"Encrypted\":false", "\"FileComment\":\"comment for first file\""})
    EXPECT_NE(out.find(key), std::string::npos) << key;
}

// A listing whose walk stopped at an archive cut short says so and exits
// 1; the entries before the cut are still listed.
TEST(CliList, CutShortArchivesFail) {
  // The cut falls inside the data of the named entry, whose header is still whole, so the entry
  // itself is listed too. In the TAR the second header starts at 3072, as the next test shows, so
  // 1800 is within the data of README.TXT.
  vortest::ScratchDir dir;
  struct Case {
    const char* fixture;
    size_t keep;
    const char* entry;
  } cases[] = {
      {"tar/sh_gnutar_ustar.tar", 1800, "README.TXT"},
      {"arj/sh_arj_methods.arj", 2000, "LARGE.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    std::vector<uint8_t> b = vortest::ReadBytes(vortest::Fixture(c.fixture));
    // The fixture must be longer than the cut, or the copy would be complete and the run would
    // rightly succeed.
    ASSERT_GT(b.size(), c.keep);
    // The copy keeps the extension of its fixture, so the cases become cut.tar and cut.arj.
    const std::string cut = dir / ("cut" + rtl::ExtractFileExt(c.fixture));
    vortest::WriteBytes(cut, b.data(), c.keep);
    std::string out, err;
    EXPECT_EQ(vortest::RunCli({"list", cut}, &out, &err), 1);
    EXPECT_NE(out.find(c.entry), std::string::npos) << out;
    EXPECT_NE(err.find(std::string("the archive ends inside the data of ") + c.entry +
                       ": the file is cut short"),
              std::string::npos)
        << err;
  }
}

// A walk that stops at a header cut short or damaged names its offset,
// after the entries before it; so does a cabinet whose first data block is
// cut away (reported, nothing listed).
TEST(CliList, CutOrDamagedHeadersFail) {
  vortest::ScratchDir dir;
  // Writes a copy of at most Keep bytes and returns its path. A Keep beyond the size, such as 1 <<
  // 30, keeps the whole file. Flip 0 means no damage, so byte 0 cannot be chosen, and Flip must
  // lie within the kept bytes. Two cases need a different Keep or extension, as these form the
  // name, for instance c3272.tar.
  auto cut = [&](const char* Fixture, size_t Keep, size_t Flip = 0) {
    std::vector<uint8_t> b = vortest::ReadBytes(vortest::Fixture(Fixture));
    b.resize(std::min(b.size(), Keep));
    if (Flip) b[Flip] ^= 0x55;
    const std::string path = dir / ("c" + std::to_string(Keep) + rtl::ExtractFileExt(Fixture));
    vortest::WriteBytes(path, b.data(), b.size());
    return path;
  };
  // The TAR keeps 200 bytes of the 512-byte header at 3072. The ZIP is whole but for the byte at
  // 27935, the very offset the message names. The gzip file has 9 bytes, one fewer than the fixed
  // part of its header.
  struct Case {
    std::string archive;
    std::vector<std::string> listed;
    std::string said;  // after "vorcli: ARCHIVE: "
  } cases[] = {
      {cut("tar/sh_gnutar_ustar.tar", 3072 + 200),
       {"README.TXT"},
       "the file is cut short inside the header at offset 3072, the listing is incomplete"},
      {cut("zip/sh_infozip_levels.zip", 1 << 30, 27935),
       {"README.TXT"},
       "damaged header at offset 27935 (Bad file header), the listing is incomplete"},
      {cut("gzip/t.txt.gz", 9),
       {},
       "the file is cut short inside the header at offset 0, the listing is incomplete"},
      {cut("cab/sh_gcab_mszip.cab", 70), {}, "Error reading file or unexpected end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    std::string out, err;
    EXPECT_EQ(vortest::RunCli({"list", c.archive, "--tsv"}, &out, &err), 1);
    // The totals line is filtered out, so the test leaves open whether a broken walk prints one. A
    // cabinet that lists nothing must give an empty list.
    std::vector<std::string> names;
    for (const auto& row : Lines(out))
      if (row[0] != "total") names.push_back(row[0]);
    EXPECT_EQ(names, c.listed);
    // The whole of standard error is compared, so the message must appear once and with nothing
    // around it.
    EXPECT_EQ(err, "vorcli: " + c.archive + ": " + c.said + (rtl::kWindows ? "\r\n" : "\n"));
  }
}

// The table for people: what the format does not store is "-", names have
// "/" on POSIX, comments show (the archive's above, a file's under it).
TEST(CliList, TableCells) {
  // Cells are separated by two spaces or more.
  auto cells = [](const std::string& Row) {
    // A single space stays inside its cell, which keeps "2001-02-03 04:05" in one piece. Spaces at
    // the end of a row add no empty cell.
    std::vector<std::string> out;
    size_t p = 0;
    while (p < Row.size()) {
      size_t q = Row.find("  ", p);
      if (q == std::string::npos) q = Row.size();
      out.push_back(Row.substr(p, q - p));
      p = Row.find_first_not_of(' ', q);
      if (p == std::string::npos) break;
    }
    return out;
  };
  struct Case {
    const char* fixture;
    size_t row;  // 1: the first entry
    std::vector<std::string> want;
  } cases[] = {
      {"gzip/sh_gzip_noname.gz",
       1,
       {"sh_gzip_noname", "2300", "631", "72%", "-", "Deflate", "1fc74d9c"}},
      {"ha/SHDIRS.HA",
       1,
       {rtl::ArchiveNameToPath("SUB/NOTE.TXT"), "440", "31", "92%", "-", "HSC", "48aaaffd"}},
      {"cab/sh_gcab_mszip.cab", 1, {}},
      {"zip/sh_infozip_mixed.zip",
       1,
       {"README.TXT", "2300", "621", "73%", "2001-02-03 04:05", "DeflateN", "1fc74d9c"}},
      {"zip/sh_infozip_mixed.zip", 2, {"    comment for first file"}},
  };
  // The length of want selects the check: one string is compared with the whole line, an empty
  // list looks at the last cell alone, and a longer list is compared cell by cell. The comment
  // line needs the whole comparison because its indent would split off as an empty cell.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    std::string out, err;
    ASSERT_EQ(vortest::RunCli({"list", vortest::Fixture(c.fixture), "--table"}, &out, &err), 0)
        << err;
    std::vector<std::string> rows;
    for (size_t p = 0, q; p < out.size(); p = q + 1) {
      q = out.find('\n', p);
      rows.push_back(out.substr(p, q - p));
    }
    // Comment lines of the archive come above the header.
    while (!rows.empty() && rows[0].rfind("Name ", 0) != 0) rows.erase(rows.begin());
    // Once the comment lines are gone, row 0 is the heading and c.row counts from there. The check
    // also keeps the indexing below in range.
    ASSERT_GT(rows.size(), c.row);
    EXPECT_EQ(cells(rows[0]), (std::vector<std::string>{"Name", "Size", "Packed", "Ratio", "Date",
                                                        "Method", "CRC"}));
    if (c.want.size() == 1) {
      EXPECT_EQ(rows[c.row], c.want[0]);
    } else if (c.want.empty()) {
      EXPECT_EQ(cells(rows[c.row]).back(), "-") << rows[c.row];  // a cabinet keeps no CRC
    } else {
      EXPECT_EQ(cells(rows[c.row]), c.want) << rows[c.row];
    }
  }
  std::string out;
  ASSERT_EQ(vortest::RunCli({"list", vortest::Fixture("arj/sh_arj_comment.arj"), "--table"}, &out),
            0);
  // Further lines of the archive comment are indented by nine spaces, the length of "Comment: ",
  // so that they line up under the first. The heading follows directly after them.
  EXPECT_EQ(out.rfind("Comment: ARJ archive comment (shared set).\n"
                      "         Second line.\n"
                      "Name ",
                      0),
            0u)
      << out;
}

}  // namespace
