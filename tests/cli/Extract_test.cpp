// vorcli extract: the lines it prints, the files it writes, and its exit
// code, over the fixtures.
#include <gtest/gtest.h>

#include <sstream>

#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "tests/common/TestUtil.h"

namespace {

using vortest::ScratchDir;

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> out;
  std::istringstream in(Text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

std::string N(const std::string& Rel) { return rtl::ArchiveNameToPath(Rel); }

// A folder argument without its trailing delimiter (a quoted "C:\x\" would
// escape its closing quote on Windows).
std::string Arg(const ScratchDir& D) { return rtl::ExcludeTrailingPathDelimiter(D.path()); }

TEST(CliExtract, ArchivesOfEachFamily) {
  struct Case {
    std::vector<std::string> args;  // after "extract ARCHIVE DIR"
    const char* archive;
    int rc;
    std::vector<std::string> lines;
  } cases[] = {
      {{"--stored-dirs"},
       "zip/sh_infozip_mixed.zip",
       0,
       {"ok README.TXT", "ok DATA.BIN", "ok EMPTY.DAT", "ok LARGE.TXT", "ok " + N("SUB/NOTE.TXT"),
        "ok " + N("SUB/DEEP/LEAF.TXT")}},
      {{"--filespec", "*.bin"}, "zip/sh_infozip_mixed.zip", 0, {"ok DATA.BIN"}},
      {{"--password", "wrong", "--password=fixture", "--filespec", "R*"},
       "zip/sh_infozip_encrypted.zip",
       0,
       {"ok README.TXT"}},
      {{"--filespec", "R*"},
       "zip/sh_infozip_encrypted.zip",
       1,
       {"error 26522 Password failed: README.TXT"}},
      {{}, "gzip/sh_gzip_named.gz", 0, {"ok LARGE.TXT"}},
      {{"--stored-dirs"},
       "tar/sh_gnutar_ustar.tar",
       0,
       {"ok README.TXT", "ok DATA.BIN", "ok EMPTY.DAT", "ok " + N("SUB/NOTE.TXT"),
        "ok " + N("SUB/DEEP/LEAF.TXT")}},
      {{"--filespec", "*large*"}, "cab/sh_gcab_mszip.cab", 0, {"ok LARGE.TXT"}},
      {{"--stored-dirs"},
       "arj/sh_arj_methods.arj",
       0,
       {"ok EMPTY.DAT", "ok LARGE.TXT", "ok README.TXT", "ok " + N("SUB/NOTE.TXT"),
        "ok " + N("SUB/DEEP/LEAF.TXT")}},
      {{"--filespec", "*.txt"},
       "zoo/SHLZW.ZOO",
       0,
       {"ok LARGE.TXT", "ok README.TXT", "ok NOTE.TXT"}},
      {{},
       "lha/sh_jlha_lh6.lzh",
       1,
       {"error 25200 Unsupported compression method: LARGE.TXT",
        "error 25117 File fails CRC check: LARGE.TXT", "failed LARGE.TXT"}},
      {{},
       "gzip/sh_compress.Z",
       1,
       {"error 25200 Unsupported compression method: sh_compress",
        "error 25117 File fails CRC check: sh_compress", "failed sh_compress"}},
      {{}, "zip/sh_7z_bzip2_unsupported.zip", 1, {}},
      {{}, "zip/HWSHRINK.ZIP", 0, {"ok TESTDAT1.TXT", "ok TESTDAT2.TXT", "ok TESTDAT3.TXT"}},
      {{}, "arc/SHSQUAS.ARC", 0, {"ok LARGE.TXT", "ok README.TXT"}},
      {{"--filespec", "nothing.here"}, "zip/sh_infozip_mixed.zip", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    ScratchDir out;
    std::vector<std::string> args = {"extract", vortest::Fixture(c.archive), Arg(out)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string so, se;
    EXPECT_EQ(vortest::RunCli(args, &so, &se), c.rc) << so << se;
    if (c.lines.empty()) {
      EXPECT_NE(so.find("error "), std::string::npos) << so;
    } else {
      EXPECT_EQ(Lines(so), c.lines) << se;
    }
  }
  // The unsupported entries are named as failed, with the decoder's message.
  ScratchDir out;
  std::string so;
  vortest::RunCli({"extract", vortest::Fixture("zip/sh_7z_bzip2_unsupported.zip"), Arg(out)}, &so);
  EXPECT_NE(so.find("message Unsupported compression method: "), std::string::npos) << so;
  EXPECT_NE(so.find("\nfailed "), std::string::npos) << so;
}

TEST(CliExtract, ExistingFilesAndDates) {
  ScratchDir out;
  const std::string arc = vortest::Fixture("zip/sh_infozip_mixed.zip");
  vortest::WriteText(out / "README.TXT", "mine");
  std::string so, se;
  EXPECT_EQ(vortest::RunCli({"extract", arc, Arg(out), "--filespec", "R*"}, &so, &se), 1);
  EXPECT_EQ(Lines(so),
            (std::vector<std::string>{"skipped README.TXT (file exists; --overwrite replaces it)",
                                      "error 26999 Nothing to do: " + arc}));
  EXPECT_EQ(vortest::ReadText(out / "README.TXT"), "mine");

  EXPECT_EQ(vortest::RunCli(
                {"extract", arc, Arg(out), "--filespec", "R*", "--overwrite", "--current-date"},
                &so, &se),
            0)
      << so << se;
  EXPECT_EQ(vortest::ReadBytes(out / "README.TXT").size(), 2300u);
  EXPECT_GE(rtl::FileAge(out / "README.TXT") >> 25, 2020 - 1980);

  // Without --current-date the stored date, 2001-02-03 04:05:06.
  EXPECT_EQ(vortest::RunCli({"extract", arc, Arg(out), "--filespec", "R*", "--overwrite"}, &so), 0);
  EXPECT_EQ(uint32_t(rtl::FileAge(out / "README.TXT")), 0x2A4320A3u);
}

TEST(CliExtract, DefaultFolderAndRefusals) {
  ScratchDir d;
  vortest::WriteText(d / "notes.txt", "just text, no archive at all");
  std::string so, se;
  EXPECT_EQ(vortest::RunCli({"extract", d / "notes.txt", d / "out"}, &so, &se), 1);
  EXPECT_NE(se.find("not an archive of a known type"), std::string::npos) << se;
  EXPECT_EQ(vortest::RunCli({"extract", d / "missing.zip"}, &so, &se), 1);
  EXPECT_NE(se.find("cannot be read"), std::string::npos) << se;
  EXPECT_EQ(vortest::RunCli({"extract"}, &so, &se), 2);
  EXPECT_EQ(vortest::RunCli({"extract", "a", "b", "c"}, &so, &se), 2);
  EXPECT_EQ(vortest::RunCli({"extract", "a", "--frob"}, &so, &se), 2);
  // A folder that does not exist yet is made, with the stored folders.
  EXPECT_EQ(vortest::RunCli({"extract", vortest::Fixture("zip/sh_infozip_mixed.zip"),
                             d / N("new/deeper"), "--stored-dirs", "--filespec", "*LEAF*"},
                            &so, &se),
            0)
      << so << se;
  EXPECT_EQ(vortest::ReadBytes(d / N("new/deeper/SUB/DEEP/LEAF.TXT")).size(), 1500u);
  // PAK shares ARC's header but none of its packers: refused by type.
  EXPECT_EQ(vortest::RunCli({"extract", vortest::Fixture("pak/PAK100.PAK"), d / "pak"}, &so, &se),
            1);
  EXPECT_NE(se.find("PAK archives cannot be extracted"), std::string::npos) << se;
}

}  // namespace
