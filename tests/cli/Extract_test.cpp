// vorcli extract: the lines it prints, the files it writes, and its exit
// code, over the fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#ifdef __linux__
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "tests/cli/TarFile.h"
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

// True when every line of Want is among the lines of Text.
::testing::AssertionResult HasLines(const std::string& Text, const std::vector<std::string>& Want) {
  std::vector<std::string> got = Lines(Text);
  for (const std::string& w : Want)
    if (std::find(got.begin(), got.end(), w) == got.end())
      return ::testing::AssertionFailure() << "no line \"" << w << "\" in:\n" << Text;
  return ::testing::AssertionSuccess();
}

TEST(CliExtract, ArchivesOfEachFamily) {
  struct Case {
    std::vector<std::string> args;  // after "extract ARCHIVE DIR"
    const char* archive;
    int rc;
    std::vector<std::string> out;  // standard output, exactly
    std::vector<std::string> err;  // lines standard error must hold
  } cases[] = {
      {{},
       "zip/sh_infozip_mixed.zip",
       0,
       {"ok README.TXT", "ok DATA.BIN", "ok EMPTY.DAT", "ok LARGE.TXT", "ok " + N("SUB/NOTE.TXT"),
        "ok " + N("SUB/DEEP/LEAF.TXT")},
       {}},
      {{"--stored-dirs", "--filespec", "*LEAF*"},
       "zip/sh_infozip_mixed.zip",
       0,
       {"ok " + N("SUB/DEEP/LEAF.TXT")},
       {}},
      {{"--flat", "--filespec", "*LEAF*"}, "zip/sh_infozip_mixed.zip", 0, {"ok LEAF.TXT"}, {}},
      {{"--filespec", "*.bin"}, "zip/sh_infozip_mixed.zip", 0, {"ok DATA.BIN"}, {}},
      {{"--password", "wrong", "--password=fixture", "--filespec", "R*"},
       "zip/sh_infozip_encrypted.zip",
       0,
       {"ok README.TXT"},
       {}},
      // A wrong password ends the run: the entries after it are named too.
      {{},
       "zip/sh_infozip_encrypted.zip",
       1,
       {},
       {"vorcli: README.TXT: Password failed: wrong or no password (--password P gives one)",
        "vorcli: LARGE.TXT: not extracted: the run ended before this entry",
        "vorcli: " + N("SUB/DEEP/LEAF.TXT") + ": not extracted: the run ended before this entry"}},
      {{}, "gzip/sh_gzip_named.gz", 0, {"ok LARGE.TXT"}, {}},
      {{},
       "tar/sh_gnutar_ustar.tar",
       0,
       {"ok README.TXT", "ok DATA.BIN", "ok EMPTY.DAT", "ok " + N("SUB/NOTE.TXT"),
        "ok " + N("SUB/DEEP/LEAF.TXT")},
       {}},
      {{"--filespec", "*large*"}, "cab/sh_gcab_mszip.cab", 0, {"ok LARGE.TXT"}, {}},
      // The Quantum folder is not decoded: its entry is named, exit 1.
      {{},
       "cab/mszip_lzx_qtm.cab",
       1,
       {"ok mszip.txt", "ok lzx.txt"},
       {"vorcli: qtm.txt: Unsupported compression method"}},
      // An entry whose data starts in an earlier cabinet of the set is
      // passed over by the extractor: named all the same, exit 1.
      {{},
       "cab/test_read_format_cab_multi.p2.cab",
       1,
       {},
       {"vorcli: ones: not extracted: skipped by the extractor (method Stored not decoded, or "
        "data in another part of the set)"}},
      {{},
       "arj/sh_arj_methods.arj",
       0,
       {"ok EMPTY.DAT", "ok LARGE.TXT", "ok README.TXT", "ok " + N("SUB/NOTE.TXT"),
        "ok " + N("SUB/DEEP/LEAF.TXT")},
       {}},
      {{"--filespec", "*.txt", "--flat"},
       "zoo/SHLZW.ZOO",
       0,
       {"ok LARGE.TXT", "ok README.TXT", "ok NOTE.TXT"},
       {}},
      {{}, "lha/sh_jlha_lh6.lzh", 1, {}, {"vorcli: LARGE.TXT: Unsupported compression method"}},
      {{}, "gzip/sh_compress.Z", 1, {}, {"vorcli: sh_compress: Unsupported compression method"}},
      {{"--verbose"},
       "gzip/sh_compress.Z",
       1,
       {},
       {"vorcli: sh_compress: Unsupported compression method (25200)"}},
      {{"--filespec", "nothing.here"},
       "zip/sh_infozip_mixed.zip",
       1,
       {},
       {"vorcli: " + vortest::Fixture("zip/sh_infozip_mixed.zip") +
        ": no entry matches the file spec nothing.here"}},
      {{"-q"}, "tar/sh_gnutar_ustar.tar", 0, {}, {}},
      {{}, "zip/HWSHRINK.ZIP", 0, {"ok TESTDAT1.TXT", "ok TESTDAT2.TXT", "ok TESTDAT3.TXT"}, {}},
      {{}, "arc/SHSQUAS.ARC", 0, {"ok LARGE.TXT", "ok README.TXT"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive + (" " + testing::PrintToString(c.args)));
    ScratchDir out;
    std::vector<std::string> args = {"extract", vortest::Fixture(c.archive), Arg(out)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string so, se;
    EXPECT_EQ(vortest::RunCli(args, &so, &se), c.rc) << so << se;
    EXPECT_EQ(Lines(so), c.out) << se;
    EXPECT_TRUE(HasLines(se, c.err));
    if (c.rc == 0) {
      EXPECT_EQ(se, "");
    }
  }
  // The unsupported entries are named with the decoder's message, and no
  // output that looks extracted stays.
  ScratchDir out;
  std::string so, se;
  vortest::RunCli({"extract", vortest::Fixture("zip/sh_7z_bzip2_unsupported.zip"), Arg(out)}, &so,
                  &se);
  EXPECT_NE(se.find(": Unsupported compression method"), std::string::npos) << se;
  EXPECT_EQ(so, "");
}

// Two entries of one output name: the second is not written over the
// first, and both the skip and the exit code say so; with the folders kept
// both are written.
TEST(CliExtract, NameCollisions) {
  ScratchDir d;
  clitest::WriteTar(d / "same.tar", {{"a/same.txt", "first"}, {"b/same.txt", "second"}});
  struct Case {
    std::vector<std::string> args;
    int rc;
    std::vector<std::string> out, err;
  } cases[] = {
      {{}, 0, {"ok " + N("a/same.txt"), "ok " + N("b/same.txt")}, {}},
      {{"--flat"},
       1,
       {"ok same.txt"},
       {"vorcli: same.txt: not extracted: an entry of the same output name was extracted before "
        "it (--flat)"}},
      {{"--flat", "--overwrite"},
       1,
       {"ok same.txt"},
       {"vorcli: same.txt: not extracted: an entry of the same output name was extracted before "
        "it (--flat)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ScratchDir out;
    std::vector<std::string> args = {"extract", d / "same.tar", Arg(out)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string so, se;
    EXPECT_EQ(vortest::RunCli(args, &so, &se), c.rc) << so << se;
    EXPECT_EQ(Lines(so), c.out);
    EXPECT_TRUE(HasLines(se, c.err));
  }
  ScratchDir out;
  vortest::RunCli({"extract", d / "same.tar", Arg(out), "--flat"});
  EXPECT_EQ(vortest::ReadText(out / "same.txt"), "first");
}

// An archive cut short inside a header: the entries before it are written,
// and the run says where the archive breaks off and exits 1.
TEST(CliExtract, CutShortHeaderFails) {
  ScratchDir d, out;
  const std::vector<uint8_t> tar = vortest::ReadBytes(vortest::Fixture("tar/sh_gnutar_ustar.tar"));
  // README.TXT's header, its 2300 bytes of data in 5 blocks, then 200 bytes
  // of the next header.
  vortest::WriteBytes(d / "cut.tar", tar.data(), 3072 + 200);
  std::string so, se;
  EXPECT_EQ(vortest::RunCli({"extract", d / "cut.tar", Arg(out)}, &so, &se), 1);
  EXPECT_EQ(Lines(so), std::vector<std::string>{"ok README.TXT"});
  EXPECT_EQ(Lines(se), std::vector<std::string>{"vorcli: " + d / "cut.tar" +
                                                ": the file is cut short inside the header at "
                                                "offset 3072, nothing after it is extracted"});
  EXPECT_EQ(vortest::ReadBytes(out / "README.TXT"),
            vortest::ReadBytes(vortest::Fixture("inputs_generated/README.TXT")));
}

#ifdef __linux__
// A large file that does not fit on a memory file system (where it is
// filled by several threads through a mapping) fails as a write to a full
// disk does: named, and removed at the end (the next file meets the full
// disk too), the exit code 1; no signal ends the process. Needs a private mount of a 4 MiB memory
// file system (root, unshare).
TEST(CliExtract, AFullMemoryFileSystemFailsTheLargeFileAsAWrite) {
  const char* vorcli = std::getenv("VORCLI");
  ASSERT_NE(vorcli, nullptr);
  if (::geteuid() != 0 || std::system("command -v unshare > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs root and unshare to mount a small memory file system";
  ScratchDir d, out;
  std::string big(size_t(9) << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 131 + i / 4096);
  clitest::WriteTar(d / "big.tar", {{"big.bin", big}, {"c.txt", "cee"}});
  const std::string mount =
      "unshare -m --propagation private sh -c 'mount -t tmpfs -o size=4m "
      "vortest \"$0\" && exec \"$@\"' '" +
      Arg(out) + "' ";
  if (std::system((mount + "true > /dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "no private mount can be made here";
  const int status = std::system((mount + "'" + vorcli + "' extract '" + d / "big.tar" + "' '" +
                                  Arg(out) + "' > '" + d / "so" + "' 2> '" + d / "se" + "'")
                                     .c_str());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(vortest::ReadText(d / "so"), "");
  EXPECT_EQ(Lines(vortest::ReadText(d / "se")),
            (std::vector<std::string>{
                "vorcli: big.bin: Error writing to file", "vorcli: c.txt: Error writing to file",
                "vorcli: big.bin: removed, it did not extract intact (--keep-broken keeps it)",
                "vorcli: c.txt: removed, it did not extract intact (--keep-broken keeps it)"}));
}
#endif

// From a middle volume of an ARJ set: the file begun in an earlier volume
// is named as skipped, once and with the reason, the file that goes on into
// the next volume is written whole, and the exit code says not all were.
TEST(CliExtract, ArjSetFromAMiddleVolume) {
  ScratchDir out;
  std::string so, se;
  EXPECT_EQ(vortest::RunCli({"extract", vortest::Fixture("arj/SHMULTI.A01"), Arg(out)}, &so, &se),
            1);
  EXPECT_EQ(Lines(so), (std::vector<std::string>{"ok DATA.BIN", "ok README.TXT"}));
  EXPECT_EQ(Lines(se), std::vector<std::string>{"vorcli: LARGE.TXT: Skipped File: it begins in an "
                                                "earlier volume of the set (extract from the "
                                                "first one)"});
  EXPECT_EQ(vortest::ReadBytes(out / "DATA.BIN"),
            vortest::ReadBytes(vortest::Fixture("inputs_generated/DATA.BIN")));
  EXPECT_FALSE(rtl::FileExists(out / "LARGE.TXT"));

  // The whole set, named in lower case as archivers write it where letter
  // case counts.
  ScratchDir set, all;
  for (const char* ext : {"ARJ", "A01", "A02"}) {
    const std::vector<uint8_t> b =
        vortest::ReadBytes(vortest::Fixture("arj/SHMULTI." + std::string(ext)));
    std::string lower = std::string("shmulti.") + ext;
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    vortest::WriteBytes(set / lower, b.data(), b.size());
  }
  EXPECT_EQ(vortest::RunCli({"extract", set / "shmulti.arj", Arg(all)}, &so, &se), 0) << se;
  EXPECT_EQ(Lines(so), (std::vector<std::string>{"ok LARGE.TXT", "ok DATA.BIN", "ok README.TXT"}));
}

// Many entries: a collision of two entries far apart in the archive, and a
// second run into the same folder, are each told once per entry, and no
// entry is named as not reached.
TEST(CliExtract, ManyEntriesFarApart) {
  ScratchDir d;
  std::vector<std::pair<std::string, std::string> > entries = {{"a/same.txt", "first"}};
  for (int i = 0; i < 40; ++i) entries.push_back({"f" + std::to_string(i) + ".txt", "x"});
  entries.push_back({"b/same.txt", "second"});
  clitest::WriteTar(d / "many.tar", entries);
  auto count = [](const std::string& Text, const std::string& Part) {
    size_t n = 0;
    for (const std::string& l : Lines(Text)) n += l.find(Part) != std::string::npos;
    return n;
  };
  ScratchDir out;
  std::string so, se;
  EXPECT_EQ(vortest::RunCli({"extract", d / "many.tar", Arg(out), "--flat"}, &so, &se), 1);
  EXPECT_EQ(Lines(so).size(), 41u) << se;
  EXPECT_EQ(Lines(se),
            std::vector<std::string>{"vorcli: same.txt: not extracted: an entry of the "
                                     "same output name was extracted before it (--flat)"});
  EXPECT_EQ(vortest::ReadText(out / "same.txt"), "first");
  // Again into the same folder: every file exists now.
  EXPECT_EQ(vortest::RunCli({"extract", d / "many.tar", Arg(out), "--flat"}, &so, &se), 1);
  EXPECT_EQ(so, "");
  EXPECT_EQ(count(se, ": not extracted: the file exists"), 42u) << se;
  EXPECT_EQ(count(se, "the run ended"), 0u) << se;
  EXPECT_EQ(
      vortest::RunCli({"extract", d / "many.tar", Arg(out), "--flat", "--skip-existing"}, &so, &se),
      0)
      << se;
  EXPECT_EQ(count(so, "skipped "), 42u) << so;
}

// Enough small files for their writing to go to worker threads, failures
// among them: every line in archive order, as entry after entry would give.
TEST(CliExtract, ManySmallFilesKeepTheirOrder) {
  ScratchDir d, out;
  std::vector<std::pair<std::string, std::string> > entries;
  std::vector<std::string> ok;
  for (int i = 0; i < 150; ++i) {
    std::string name = "d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".txt";
    if (i == 60) name = "exists.txt";
    if (i == 90 || i == 91) name = "twice.txt";
    entries.push_back({name, std::string(size_t(i * 53 % 2000), char('a' + i % 26))});
    if (i != 60 && i != 91 && i != 149) ok.push_back("ok " + N(name));
  }
  clitest::WriteTar(d / "many.tar", entries);
  // The archive ends inside the last file's data.
  std::vector<uint8_t> t = vortest::ReadBytes(d / "many.tar");
  t.resize(t.size() - 1024 - 512 - 512);
  vortest::WriteBytes(d / "many.tar", t.data(), t.size());
  vortest::WriteText(out / "exists.txt", "mine");
  std::string so, se;
  EXPECT_EQ(vortest::RunCli({"extract", d / "many.tar", Arg(out)}, &so, &se), 1);
  EXPECT_EQ(Lines(so), ok);
  EXPECT_EQ(Lines(se), (std::vector<std::string>{
                           "vorcli: exists.txt: not extracted: the file exists (--overwrite "
                           "replaces it, --skip-existing skips it)",
                           "vorcli: twice.txt: not extracted: an entry of the same output name was "
                           "extracted before it",
                           "vorcli: " + N("d2/f149.txt") + ": Error writing to file",
                           "vorcli: " + N("d2/f149.txt") +
                               ": removed, it did not extract intact (--keep-broken keeps it)",
                       }));
  EXPECT_EQ(vortest::ReadText(out / "exists.txt"), "mine");
  EXPECT_EQ(vortest::ReadText(out / N("d1/f148.txt")), entries[148].second);
  EXPECT_FALSE(rtl::FileExists(out / N("d2/f149.txt")));
}

// A file whose create ends the run (a folder holds its name) among many
// small files: what is left and what is said are what entry after entry
// gives. The existing file a later entry would replace keeps its bytes,
// no file of a later entry stays, and each later entry is named.
TEST(CliExtract, RunEndedAmongSmallFilesLeavesWhatASerialRunDoes) {
  ScratchDir d, out;
  std::vector<std::pair<std::string, std::string> > entries;
  std::vector<std::string> ok;
  for (int i = 0; i < 120; ++i) {
    std::string name = "d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".txt";
    if (i == 60) name = "block";
    if (i == 80) name = "exists.txt";
    entries.push_back({name, std::string(size_t(i * 53 % 2000), char('a' + i % 26))});
    if (i < 60) ok.push_back("ok " + N(name));
  }
  clitest::WriteTar(d / "many.tar", entries);
  ASSERT_TRUE(rtl::ForceFolders(out / "block"));
  vortest::WriteText(out / "exists.txt", "mine");
  std::string so, se;
  EXPECT_EQ(vortest::RunCli({"extract", d / "many.tar", Arg(out), "--overwrite"}, &so, &se), 1);
  EXPECT_EQ(Lines(so), ok);
  // The failed create ends the run by its error, which leaves the command.
  std::vector<std::string> err = Lines(se);
  ASSERT_EQ(err.size(), 2u) << se;
  EXPECT_EQ(err[0].rfind("vorcli: " + d / "many.tar" + ": Error opening file", 0), 0u) << err[0];
  EXPECT_EQ(err[1], "vorcli: Error opening file");
  EXPECT_EQ(vortest::ReadText(out / "exists.txt"), "mine");
  for (int i = 61; i < 120; ++i) {
    if (i == 80) continue;
    EXPECT_FALSE(rtl::FileExists(out / N(entries[size_t(i)].first))) << i;
  }
}

// Control characters in names never reach the terminal raw (Windows makes
// them "_" in the file names themselves).
TEST(CliExtract, NamesShownEscaped) {
  ScratchDir d, out;
  clitest::WriteTar(d / "odd.tar", {{"tab\there", "1"}, {"esc\x1b[1m", "2"}});
  std::string so, se;
  ASSERT_EQ(vortest::RunCli({"extract", d / "odd.tar", Arg(out)}, &so, &se), 0) << se;
  const std::vector<std::string> want =
      rtl::kWindows ? std::vector<std::string>{"ok tab_here", "ok esc_[1m"}
                    : std::vector<std::string>{"ok tab\\there", "ok esc\\x1b[1m"};
  EXPECT_EQ(Lines(so), want);
}

// Output that did not end intact is removed unless --keep-broken, and the
// run says which.
TEST(CliExtract, BrokenOutputRemovedUnlessKept) {
  ScratchDir d;
  std::vector<uint8_t> zip = vortest::ReadBytes(vortest::Fixture("zip/sh_infozip_mixed.zip"));
  // DATA.BIN is stored: one byte of its data changed fails its CRC only.
  const std::string data = "DATA.BIN";
  auto at = std::search(zip.begin(), zip.end(), data.begin(), data.end());
  ASSERT_NE(at, zip.end());
  zip[size_t(at - zip.begin()) + data.size() + 100] ^= 0x55;
  vortest::WriteBytes(d / "bad.zip", zip.data(), zip.size());
  struct Case {
    std::vector<std::string> args;
    bool kept;
    const char* said;
  } cases[] = {
      {{}, false, "vorcli: DATA.BIN: removed, it did not extract intact (--keep-broken keeps it)"},
      {{"--keep-broken"}, true, "vorcli: DATA.BIN: kept although it is not intact (--keep-broken)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    ScratchDir out;
    std::vector<std::string> args = {"extract", d / "bad.zip", Arg(out), "--filespec", "DATA*"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string so, se;
    EXPECT_EQ(vortest::RunCli(args, &so, &se), 1) << so << se;
    EXPECT_TRUE(HasLines(se, {"vorcli: DATA.BIN: File fails CRC check", c.said}));
    EXPECT_EQ(rtl::FileExists(out / "DATA.BIN"), c.kept);
  }
}

// A gzip file of several members extracts all of them; bytes after the
// last that start no member are ignored with a warning, zero padding
// silently; a later member cut short fails the output, which is removed.
TEST(CliExtract, GzipMembersAndWhatFollows) {
  const std::vector<uint8_t> a = vortest::ReadBytes(vortest::Fixture("gzip/sh_gzip_noname.gz")),
                             b = vortest::ReadBytes(vortest::Fixture("gzip/t.txt.gz"));
  ScratchDir one;
  ASSERT_EQ(vortest::RunCli({"extract", vortest::Fixture("gzip/sh_gzip_noname.gz"), Arg(one)}), 0);
  ASSERT_EQ(vortest::RunCli({"extract", vortest::Fixture("gzip/t.txt.gz"), Arg(one)}), 0);
  std::vector<uint8_t> both = vortest::ReadBytes(one / "sh_gzip_noname");
  const std::vector<uint8_t> tail = vortest::ReadBytes(one / "t.txt");
  both.insert(both.end(), tail.begin(), tail.end());
  auto cat = [&](std::vector<uint8_t> Second, const std::string& After) {
    std::vector<uint8_t> f = a;
    f.insert(f.end(), Second.begin(), Second.end());
    f.insert(f.end(), After.begin(), After.end());
    return f;
  };
  const std::string members = std::to_string(a.size() + b.size());
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int rc;
    std::vector<std::string> err;
  } cases[] = {
      {"two members", cat(b, ""), 0, {}},
      {"zero padding", cat(b, std::string(600, '\0')), 0, {}},
      {"garbage",
       cat(b, "junk"),
       0,
       {"vorcli: ARCHIVE: warning: trailing garbage ignored (4 bytes at offset " + members +
        ", after the last member)"}},
      {"later member cut",
       cat({b.begin(), b.begin() + 15}, ""),
       1,
       {"vorcli: m: File fails CRC check",
        "vorcli: m: removed, it did not extract intact (--keep-broken keeps it)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir d;
    vortest::WriteBytes(d / "m.gz", c.file.data(), c.file.size());
    std::string so, se;
    EXPECT_EQ(vortest::RunCli({"extract", d / "m.gz", Arg(d)}, &so, &se), c.rc) << se;
    std::vector<std::string> want = c.err;
    for (std::string& l : want)
      if (size_t at = l.find("ARCHIVE"); at != std::string::npos) l.replace(at, 7, d / "m.gz");
    EXPECT_EQ(Lines(se), want);
    if (c.rc == 0) {
      EXPECT_EQ(Lines(so), std::vector<std::string>{"ok m"});
      EXPECT_TRUE(vortest::ReadBytes(d / "m") == both);
    } else {
      EXPECT_FALSE(rtl::FileExists(d / "m"));
    }
  }
}

TEST(CliExtract, ExistingFilesAndDates) {
  ScratchDir out;
  const std::string arc = vortest::Fixture("zip/sh_infozip_mixed.zip");
  vortest::WriteText(out / "README.TXT", "mine");
  std::string so, se;
  EXPECT_EQ(vortest::RunCli({"extract", arc, Arg(out), "--filespec", "R*"}, &so, &se), 1);
  EXPECT_EQ(so, "");
  EXPECT_TRUE(HasLines(se, {"vorcli: README.TXT: not extracted: the file exists (--overwrite "
                            "replaces it, --skip-existing skips it)"}));
  EXPECT_EQ(vortest::ReadText(out / "README.TXT"), "mine");
  EXPECT_EQ(
      vortest::RunCli({"extract", arc, Arg(out), "--filespec", "R*", "--skip-existing"}, &so, &se),
      0)
      << se;
  EXPECT_EQ(Lines(so), std::vector<std::string>{"skipped README.TXT (file exists)"});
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
  EXPECT_NE(se.find("vorcli: " + d / "missing.zip" + ": no such file or folder"), std::string::npos)
      << se;
  EXPECT_EQ(vortest::RunCli({"extract", d / "notes.txt", "--flat", "--stored-dirs"}, &so, &se), 2);
  // A file where a folder of the archive must go: the entries below it
  // fail with the system's reason.
  ScratchDir blocked;
  vortest::WriteText(blocked / "SUB", "in the way");
  EXPECT_EQ(vortest::RunCli({"extract", vortest::Fixture("zip/sh_infozip_mixed.zip"), Arg(blocked),
                             "--filespec", "*NOTE*"},
                            &so, &se),
            1);
  EXPECT_EQ(se.rfind("vorcli: " + N("SUB/NOTE.TXT") + ": Error opening file", 0), 0u) << se;
  EXPECT_EQ(vortest::RunCli({"extract"}, &so, &se), 2);
  EXPECT_EQ(vortest::RunCli({"extract", "a", "b", "c"}, &so, &se), 2);
  EXPECT_EQ(vortest::RunCli({"extract", "a", "--frob"}, &so, &se), 2);
  // A folder that does not exist yet is made, with the stored folders.
  EXPECT_EQ(vortest::RunCli({"extract", vortest::Fixture("zip/sh_infozip_mixed.zip"),
                             d / N("new/deeper"), "--filespec", "*LEAF*"},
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
