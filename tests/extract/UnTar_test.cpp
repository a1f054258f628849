// TUnTAR: every TAR fixture against the reference extractor's hashes, and
// small archives written here for the entry kinds, names and failures no
// fixture shows.
#include "extract/UnTar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "rtl/Fault.h"
#include "rtl/LinkSafe.h"
#include "tests/extract/CabTarBuild.inc"

namespace {

using vortest::ScratchDir;

// Extracts Archive into Dir and records the events; returns the message of
// an E_RAISE that left Extract ("" when none did).
std::string RunTar(Recorder& r, const std::string& Archive, const std::string& Dir,
                   const std::string& Pattern = "*.*", bool StoredDirs = true) {
  TUnTAR u;
  r.dir = Dir;
  r.Attach(u);
  u.SetArchiveFile(Archive);
  EXPECT_EQ(u.ArcType(), atTAR) << Archive;
  u.SetExtractDir(Dir);
  u.SetUseStoredDirs(StoredDirs);
  u.SetFileSpec(Pattern);
  try {
    u.Extract();
  } catch (const E_RAISE& e) {
    return e.what();
  }
  return "";
}

std::string WriteTar(const ScratchDir& Dir, const std::vector<TarEntry>& Entries,
                     const std::string& Name = "t.tar") {
  Bytes t = BuildTar(Entries);
  vortest::WriteBytes(Dir / Name, t.data(), t.size());
  return Dir / Name;
}

TarEntry File(const std::string& Name, const std::string& Data, char Type = '0') {
  TarEntry e;
  e.name = Name;
  e.type = Type;
  e.data = ToBytes(Data);
  return e;
}

TEST(UnTAR, FixturesExtractLikeTheReference) {
  auto names = FixtureNames("tar", ".tar");
  ASSERT_FALSE(names.empty()) << "no fixtures";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string arc = vortest::Fixture("tar/" + name);
    auto rows = ReadTsv(arc + ".sha256.tsv");
    {
      // A lone volume label with nothing after it is no TAR to detection.
      TUnTAR probe;
      probe.SetArchiveFile(arc);
      if (probe.ArcType() != atTAR && rows.empty()) continue;
    }
    ScratchDir out;
    Recorder r;
    EXPECT_EQ(RunTar(r, arc, out.path()), "");
    EXPECT_TRUE(r.errors.empty());
    std::set<std::string> expected;
    for (auto& row : rows) {
      expected.insert(row[0]);
      EXPECT_EQ(Sha256Hex(vortest::ReadBytes(out / Native(row[0]))), row.at(2)) << row[0];
      EXPECT_EQ(r.Pass(row[0]), 1) << row[0];
    }
    // Only the regular entries become files: no volume label, no pax header.
    EXPECT_EQ(ListFiles(out.path()), expected);
    EXPECT_EQ(r.begins.size(), expected.size());
  }
}

TEST(UnTAR, EntryKindsAndNames) {
  TarEntry pax = File("PaxHeader/x", "");
  pax.type = 'x';
  pax.data = PaxRecords({{"mtime", "1.5"}, {"path", "pax/named.txt"}});
  TarEntry longName = File("././@LongLink", "gnu/" + std::string(120, 'n') + ".txt");
  longName.data.push_back(0);
  longName.type = 'L';
  TarEntry prefixed = File("leaf.txt", "P");
  prefixed.prefix = "pre/fix";
  TarEntry link = File("b.txt", "", '1');
  link.link = "a.txt";
  TarEntry dangling = File("c.txt", "", '1');
  dangling.link = "missing.txt";
  TarEntry odd = File("odd", std::string(700, 'z'), 'Z');
  ScratchDir dir;
  std::string arc = WriteTar(dir, {
                                      File("a.txt", "first"),
                                      pax,
                                      File("cut-short-name", "by pax"),
                                      longName,
                                      File("gnu-cut", "by L"),
                                      prefixed,
                                      link,
                                      dangling,
                                      File("sym", "", '2'),
                                      File("LABEL", "", 'V'),
                                      odd,
                                      File("dir/", "", '5'),
                                      File("contig.txt", "seven", '7'),
                                      File("typenul.txt", "nul", '\0'),
                                  });
  ScratchDir out;
  Recorder r;
  EXPECT_EQ(RunTar(r, arc, out.path()), "");
  std::string gnu = "gnu\\" + std::string(120, 'n') + ".txt";
  EXPECT_EQ(ListFiles(out.path()),
            (std::set<std::string>{"a.txt", "pax\\named.txt", gnu, "pre\\fix\\leaf.txt", "b.txt",
                                   "contig.txt", "typenul.txt"}));
  EXPECT_TRUE(rtl::DirectoryExists(out / "dir"));
  EXPECT_EQ(vortest::ReadText(out / Native("pax\\named.txt")), "by pax");
  EXPECT_EQ(vortest::ReadText(out / Native(gnu)), "by L");
  EXPECT_EQ(vortest::ReadText(out / "b.txt"), "first");
  EXPECT_EQ(vortest::ReadText(out / "typenul.txt"), "nul");
  EXPECT_EQ(r.Codes(), std::vector<int>{msgSkippedFile});
  EXPECT_TRUE(r.HasError("c.txt", msgSkippedFile));
  EXPECT_EQ(r.recNums, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(UnTAR, NothingIsWrittenOutsideExtractDir) {
  ScratchDir dir;
  std::string arc = WriteTar(dir, {File("../up.txt", "1"), File("a/../../up2.txt", "2"),
                                   File("/abs.txt", "3"), File("..", "4"), File("x/", "5")});
  for (bool stored : {true, false}) {
    std::string out = dir / "out";
    out += rtl::PathDelim;
    rtl::ForceFolders(out);
    Recorder r;
    EXPECT_EQ(RunTar(r, arc, out, "*.*", stored), "");
    // Names without a file part are no files.
    EXPECT_EQ(r.Codes(), (std::vector<int>{msgSkippedFile, msgSkippedFile}));
    EXPECT_EQ(ListFiles(out).size(), 3u);
    EXPECT_EQ(ListFiles(dir.path()).count("up.txt"), 0u);
    EXPECT_EQ(ListFiles(dir.path()).count("up2.txt"), 0u);
    for (auto& f : ListFiles(dir.path()))
      EXPECT_TRUE(f == "t.tar" || f.rfind("out\\", 0) == 0) << f;
    vortest::RemoveTree(out);
  }
}

TEST(UnTAR, FailedOrShortCopiesNeverPass) {
  ScratchDir dir;
  std::string big(1000, 'q');
  std::string arc = WriteTar(dir, {File("a.txt", big), File("b.txt", "bee")});
  // Disk full while a.txt is written: 25114, CRC_PASS false; b.txt goes on.
  {
    ScratchDir out;
    Recorder r;
    rtl::FaultHook old = rtl::FailNth(rtl::FaultPoint::Write, 1);
    EXPECT_EQ(RunTar(r, arc, out.path()), "");
    rtl::SetFaultHook(old);
    EXPECT_TRUE(r.HasError("a.txt", msgWriteError));
    EXPECT_EQ(r.Pass("a.txt"), 0);
    EXPECT_EQ(r.Pass("b.txt"), 1);
    EXPECT_EQ(vortest::ReadText(out / "b.txt"), "bee");
  }
  // The archive ends inside a.txt's data.
  {
    Bytes t = vortest::ReadBytes(arc);
    t.resize(512 + 600);
    std::string cut = dir / "cut.tar";
    vortest::WriteBytes(cut, t.data(), t.size());
    ScratchDir out;
    Recorder r;
    EXPECT_EQ(RunTar(r, cut, out.path()), "");
    EXPECT_EQ(r.Codes(), std::vector<int>{msgWriteError});
    EXPECT_EQ(r.Pass("a.txt"), 0);
    EXPECT_EQ(vortest::ReadText(out / "a.txt"), big.substr(0, 600));
  }
}

TEST(UnTAR, LargeMembersCopyWholeOrFailAsSmallOnes) {
  // Members past the run's input buffer and past one step of the copy
  // between files: the bytes, the date and every percentage; a disk that
  // stays full, an archive that ends inside the data, memory output. Each
  // also filled in parallel into a memory file system, where one is: the
  // same events, files and percentages.
  ScratchDir dir;
  std::string big(size_t(9) * 1024 * 1024 + 123, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char((i * 131 + i / 4096) & 0xFF);
  const std::string mid(40000, 'm');
  TarEntry b = File("big.bin", big);
  b.mtime = 1000000000;
  const std::string arc = WriteTar(dir, {b, File("mid.txt", mid), File("c.txt", "cee")});
  Bytes cutTar = vortest::ReadBytes(arc);
  const size_t cutAt = size_t(8) * 1024 * 1024 + 700;
  cutTar.resize(512 + cutAt);
  vortest::WriteBytes(dir / "cut.tar", cutTar.data(), cutTar.size());
  struct Case {
    const char* what;
    std::string archive;
    const char* fullDisk;  // writes to this file fail
    bool memory;
    std::vector<std::pair<std::string, bool>> ends;
    std::vector<int> codes;
    std::string bigLeft;  // big.bin's bytes afterwards
  } cases[] = {
      {"whole",
       arc,
       nullptr,
       false,
       {{"big.bin", true}, {"mid.txt", true}, {"c.txt", true}},
       {},
       big},
      {"disk full",
       arc,
       "big.bin",
       false,
       {{"big.bin", false}, {"mid.txt", true}, {"c.txt", true}},
       {msgWriteError},
       ""},
      {"disk full in a middle-sized one",
       arc,
       "mid.txt",
       false,
       {{"big.bin", true}, {"mid.txt", false}, {"c.txt", true}},
       {msgWriteError},
       big},
      {"cut inside the data",
       dir / "cut.tar",
       nullptr,
       false,
       {{"big.bin", false}},
       {msgWriteError},
       big.substr(0, cutAt)},
      {"to memory",
       arc,
       nullptr,
       true,
       {{"big.bin", true}, {"mid.txt", true}, {"c.txt", true}},
       {},
       ""},
  };
  for (const bool parallel : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(parallel ? "parallel fill" : "written");
#ifdef _WIN32
      if (parallel) break;  // Windows has no memory file system to fill
#else
      if (parallel && vortest::MemoryFolder().empty()) {
        ADD_FAILURE() << "no memory file system: the parallel fill is not tried";
        break;
      }
#endif
      ScratchDir out(parallel ? vortest::MemoryFolder() : std::string());
      const char* full = c.fullDisk;
      rtl::FaultHook old = rtl::SetFaultHook([full](rtl::FaultPoint P, const std::string& Path) {
        return full && P == rtl::FaultPoint::Write && Path.size() >= std::strlen(full) &&
               Path.compare(Path.size() - std::strlen(full), std::string::npos, full) == 0;
      });
      TUnTAR u;
      Recorder r;
      r.dir = out.path();
      r.Attach(u);
      std::vector<int> percents;
      std::string memBig;
      u.OnProgress = [&](TObject*, const std::string& fn, uint8_t p) {
        if (Rel(fn, out.path()) == "big.bin") percents.push_back(p);
      };
      if (c.memory) {
        u.SetMemoryOutput(size_t(64) << 20);
        r.end = [&](const std::string& fn, bool) {
          if (Rel(fn, out.path()) == "big.bin") memBig = u.MemoryOutput();
        };
      }
      u.SetArchiveFile(c.archive);
      u.SetExtractDir(out.path());
      if (parallel) u.SetParallelFill(4);
      EXPECT_NO_THROW(u.Extract());
      rtl::SetFaultHook(old);
      // Only a member the archive holds whole, written to a file, is filled.
      const bool bigFails = c.fullDisk && std::strcmp(c.fullDisk, "big.bin") == 0;
      EXPECT_EQ(u.FilledInParallel(), parallel && !c.memory && !bigFails && c.archive == arc);
      EXPECT_EQ(r.ends, c.ends);
      std::vector<int> codes;
      for (const auto& e : r.errors) codes.push_back(e.second);
      EXPECT_EQ(codes, c.codes);
      if (c.memory) {
        EXPECT_TRUE(memBig == big);
        continue;
      }
      EXPECT_EQ(vortest::ReadText(out / "c.txt"), c.archive == arc ? "cee" : "");
      // What a full disk leaves of a file is the system's.
      if (c.fullDisk && std::strcmp(c.fullDisk, "big.bin") == 0) continue;
      std::vector<int> all;
      const int last = c.archive == arc ? 100 : int(cutAt * 100 / big.size());
      for (int p = 1; p <= last; ++p) all.push_back(p);
      EXPECT_EQ(percents, all);
      EXPECT_TRUE(vortest::ReadText(out / "big.bin") == c.bigLeft);
      if (c.archive != arc) continue;
      TFileTime written = 0;
      int64_t size = 0;
      ASSERT_TRUE(rtl::FileStamp(out / "big.bin", written, size));
      EXPECT_EQ(written, rtl::UnixTimeToFileTime(1000000000));
      EXPECT_EQ(vortest::ReadText(out / "mid.txt"), c.fullDisk ? "" : mid);
    }
}

TEST(UnTAR, HostChoicesAndTheSingleEntrySpec) {
  ScratchDir dir;
  TarEntry a = File("a.txt", "one");
  a.mtime = 1000000000;  // 2001-09-09 01:46:40 UTC
  std::string arc = WriteTar(dir, {a, File("b.txt", "two"), File("a.txt", "again")});
  {
    ScratchDir out;
    vortest::WriteText(out / "b.txt", "keep");
    Recorder r;
    r.exists = [](const std::string& n, bool& accept) { accept = n != "b.txt"; };
    EXPECT_EQ(RunTar(r, arc, out.path()), "");
    EXPECT_EQ(vortest::ReadText(out / "b.txt"), "keep");
    EXPECT_EQ(vortest::ReadText(out / "a.txt"), "again");
    EXPECT_EQ(r.Pass("b.txt"), -1);
  }
  {
    // Declined in OnBegin: skipped, and the next entry is still found.
    ScratchDir out;
    Recorder r;
    r.begin = [](const std::string& n, bool& x) { x = n != "a.txt"; };
    EXPECT_EQ(RunTar(r, arc, out.path()), "");
    EXPECT_EQ(ListFiles(out.path()), std::set<std::string>{"b.txt"});
    EXPECT_EQ(r.recNums, (std::vector<int32_t>{1, 1, 2}));
  }
  {
    // A pattern without "*" extracts the first entry it matches, and no more.
    ScratchDir out;
    Recorder r;
    EXPECT_EQ(RunTar(r, arc, out.path(), out / "a.txt"), "");
    EXPECT_EQ(vortest::ReadText(out / "a.txt"), "one");
    EXPECT_EQ(r.ends.size(), 1u);
    TFileTime written = 0;
    int64_t size = 0;
    ASSERT_TRUE(rtl::FileStamp(out / "a.txt", written, size));
    EXPECT_EQ(written, rtl::UnixTimeToFileTime(1000000000));
  }
}

TEST(UnTAR, StoredDataReportsEveryPercentage) {
  ScratchDir dir;
  std::string arc = WriteTar(dir, {File("p.txt", std::string(100000, 'p'))});
  TUnTAR u;
  std::vector<int> seen;
  u.OnProgress = [&](TObject*, const std::string&, uint8_t p) { seen.push_back(p); };
  u.SetArchiveFile(arc);
  u.SetExtractDir(dir / "out");
  u.Extract();
  std::vector<int> all;
  for (int p = 1; p <= 100; ++p) all.push_back(p);
  EXPECT_EQ(seen, all);
}

TEST(UnTAR, NeverWritesOverTheArchive) {
  ScratchDir dir;
  std::string arc = WriteTar(dir, {File("t.tar", "overwrite")});
  Bytes before = vortest::ReadBytes(arc);
  Recorder r;
  EXPECT_EQ(RunTar(r, arc, dir.path()), "Error opening file");
  EXPECT_EQ(vortest::ReadBytes(arc), before);
  EXPECT_EQ(r.Codes(), std::vector<int>{msgOpenError});
  EXPECT_EQ(r.deactivates, 1);
}

// A symbolic link Link -> Target (a folder link when Folder); false where
// the platform or the account cannot make one.
bool MakeSymlink(const std::string& Target, const std::string& Link, bool Folder) {
#ifdef _WIN32
  DWORD flags = (Folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | 0x2;  // unprivileged create
  return ::CreateSymbolicLinkA(Link.c_str(), Target.c_str(), flags) &&
         rtl::EntryKindNoFollow(Link) == rtl::TEntryKind::Link;
#else
  (void)Folder;
  return ::symlink(Target.c_str(), Link.c_str()) == 0;
#endif
}

TEST(UnTAR, LinksInTheOutputFolderAreNeverFollowed) {
  ScratchDir dir;
  std::string arc =
      WriteTar(dir, {File("name.txt", "archive"), File("sub/in.txt", "into"), File("z.txt", "z")});
  struct Case {
    const char* what;
    bool overwrite;
    const char* nameFile;  // expected contents of out/name.txt read as a file ("": a link)
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"without overwrite the link counts as an existing file", false, "", {msgOpenError}},
      {"with overwrite the link itself is replaced", true, "archive", {msgOpenError}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir out, elsewhere;
    vortest::WriteText(elsewhere / "target.txt", "outside");
    if (!MakeSymlink(elsewhere / "target.txt", out / "name.txt", false) ||
        !MakeSymlink(elsewhere.path(), out / "sub", true))
      GTEST_SKIP() << "no symbolic links here";
    Recorder r;
    r.exists = [&](const std::string&, bool& accept) { accept = c.overwrite; };
    EXPECT_EQ(RunTar(r, arc, out.path()), "");
    // Nothing reached the links' targets.
    EXPECT_EQ(vortest::ReadText(elsewhere / "target.txt"), "outside");
    EXPECT_EQ(ListFiles(elsewhere.path()), std::set<std::string>{"target.txt"});
    EXPECT_EQ(rtl::EntryKindNoFollow(out / "name.txt"),
              c.overwrite ? rtl::TEntryKind::File : rtl::TEntryKind::Link);
    if (c.overwrite) {
      EXPECT_EQ(vortest::ReadText(out / "name.txt"), c.nameFile);
    }
    // The linked folder refuses its entry only; the run goes on.
    EXPECT_EQ(r.Codes(), c.codes);
    EXPECT_TRUE(r.HasError("sub\\in.txt", msgOpenError));
    EXPECT_EQ(r.Pass("sub\\in.txt"), 0);
    EXPECT_EQ(r.Pass("z.txt"), 1);
  }
}

// What a run remembers of the file system is only what it made or checked
// itself, and only for that run: a name used twice in a folder it made is
// still an existing file, a folder that was there before is looked at, and
// a folder turned into a link between two runs of one component is refused.
TEST(UnTAR, TheRunRemembersOnlyItsOwnFolders) {
  ScratchDir dir;
  std::string twice = WriteTar(
      dir, {File("new/a.txt", "first"), File("new/a.txt", "second"), File("old/b.txt", "archive")},
      "twice.tar");
  ScratchDir out;
  auto at = [&](const char* Folder, const char* Name) {
    return rtl::IncludeTrailingPathDelimiter(out / Folder) + Name;
  };
  ASSERT_TRUE(rtl::CreateFolder(out / "old"));
  vortest::WriteText(at("old", "b.txt"), "kept");
  Recorder r;
  std::vector<std::string> asked;
  r.exists = [&](const std::string& n, bool& accept) {
    asked.push_back(n);
    accept = false;
  };
  TUnTAR u;
  r.dir = out.path();
  r.Attach(u);
  u.SetArchiveFile(twice);
  u.SetExtractDir(out.path());
  u.SetUseStoredDirs(true);
  u.Extract();
  EXPECT_EQ(asked, (std::vector<std::string>{"new\\a.txt", "old\\b.txt"}));
  EXPECT_EQ(vortest::ReadText(at("new", "a.txt")), "first");
  EXPECT_EQ(vortest::ReadText(at("old", "b.txt")), "kept");

  // The same component again, after its folder became a link elsewhere.
  ScratchDir elsewhere;
  ASSERT_TRUE(rtl::RemoveFile(at("new", "a.txt")));
  ASSERT_TRUE(rtl::RemoveFolder(out / "new"));
  if (!MakeSymlink(elsewhere.path(), out / "new", true)) GTEST_SKIP() << "no symbolic links here";
  Recorder r2;
  r2.dir = out.path();
  r2.Attach(u);
  u.SetArchiveFile(WriteTar(dir, {File("new/c.txt", "through a link")}, "again.tar"));
  u.Extract();
  EXPECT_TRUE(r2.HasError("new\\c.txt", msgOpenError));
  EXPECT_TRUE(ListFiles(elsewhere.path()).empty());
}

TEST(UnTAR, HardLinksLinkToThisRunsOutput) {
  ScratchDir dir;
  auto link = [](const std::string& Name, const std::string& Target) {
    TarEntry e = File(Name, "", '1');
    e.link = Target;
    return e;
  };
  std::string arc =
      WriteTar(dir, {File("a.txt", std::string(5000, 'a')), File("skip.txt", "declined"),
                     link("l1.txt", "a.txt"), link("l2.txt", "a.txt"), link("l3.txt", "skip.txt"),
                     link("l4.txt", "none.txt")});
  ScratchDir out;
  Recorder r;
  r.begin = [](const std::string& n, bool& x) { x = n != "skip.txt"; };
  EXPECT_EQ(RunTar(r, arc, out.path()), "");
  EXPECT_EQ(ListFiles(out.path()), (std::set<std::string>{"a.txt", "l1.txt", "l2.txt"}));
  for (const char* n : {"l1.txt", "l2.txt"}) {
    EXPECT_EQ(vortest::ReadText(out / n), std::string(5000, 'a')) << n;
    EXPECT_EQ(r.Pass(n), 1) << n;
  }
  // A link whose target this run did not write (declined, missing) is skipped.
  EXPECT_EQ(r.Codes(), (std::vector<int>{msgSkippedFile, msgSkippedFile}));
  EXPECT_TRUE(r.HasError("l3.txt", msgSkippedFile));
  EXPECT_TRUE(r.HasError("l4.txt", msgSkippedFile));
#ifndef _WIN32
  // One file with three names: no data were copied.
  struct stat st;
  ASSERT_EQ(::stat((out / "a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 3u);
#endif
}

TEST(UnTAR, PathsDeeperThanTheSystemTakesAreRefusedAlone) {
  // 20,000 folder levels in one pax path: the entry is refused without a
  // folder made; the entry after it is extracted.
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "d/";
  TarEntry pax = File("PaxHeader/x", "");
  pax.type = 'x';
  pax.data = PaxRecords({{"path", deep + "f.txt"}});
  ScratchDir dir;
  std::string arc = WriteTar(dir, {pax, File("cut", "deep"), File("after.txt", "after")});
  ScratchDir out;
  Recorder r;
  EXPECT_EQ(RunTar(r, arc, out.path()), "");
  EXPECT_EQ(ListFiles(out.path()), std::set<std::string>{"after.txt"});
  EXPECT_FALSE(rtl::DirectoryExists(out / "d"));
  EXPECT_EQ(r.Codes(), std::vector<int>{msgOpenError});
  EXPECT_EQ(r.Pass("after.txt"), 1);
  EXPECT_EQ(r.ends.size(), 2u);
}

// Rewrites the checksum of the header block at At: the unsigned sum, or the
// signed one older writers stored.
void Rechecksum(Bytes& T, size_t At, bool Signed) {
  std::memset(&T[At + 148], ' ', 8);
  int sum = 0;
  for (size_t i = 0; i < 512; ++i) sum += Signed ? int(int8_t(T[At + i])) : int(T[At + i]);
  TarOctal(&T[At + 148], 7, uint64_t(sum));
  T[At + 155] = ' ';
}

TEST(UnTAR, DamagedHeadersEndTheWalk) {
  // One bit of the second file's size flipped in a real archive: its
  // checksum no longer holds, so the walk ends there with 25136 instead of
  // extracting a short file and reading its data as headers. (The first
  // header stays intact: detection checks it.)
  Bytes t = vortest::ReadBytes(vortest::Fixture("tar/sh_gnutar_ustar.tar"));
  size_t at = 0;
  int files = 0;
  for (; at + 512 <= t.size();
       at += 512 + (OctalToInt(reinterpret_cast<const char*>(&t[at + 124]), 12) + 511) / 512 * 512)
    if (t[at + 156] == '0' && ++files == 2) break;
  ASSERT_LT(at + 512, t.size());
  t[at + 124 + 10] ^= 0x01;
  ScratchDir dir, out;
  vortest::WriteBytes(dir / "d.tar", t.data(), t.size());
  Recorder r;
  EXPECT_EQ(RunTar(r, dir / "d.tar", out.path()), "");
  EXPECT_EQ(r.Codes(), std::vector<int>{msgHeaderCrc});
  ASSERT_EQ(r.ends.size(), 1u);
  EXPECT_TRUE(r.ends[0].second);
}

TEST(UnTAR, SignedChecksumsAndBase256Sizes) {
  // A byte above 127 (in the owner name) with the checksum summed as signed
  // bytes; a size in base-256 whose data hold what looks like another header.
  TarEntry accented = File("owner.txt", "e");
  Bytes hidden = TarHeader(File("hidden.txt", "x"));
  std::string data(hidden.begin(), hidden.end());
  data += std::string(700, 'd');
  TarEntry big = File("big.bin", data);
  Bytes t = BuildTar({accented, big, File("after.txt", "after")});
  t[265] = 0xE9;
  Rechecksum(t, 0, true);
  const size_t bigAt = 1024;
  std::memset(&t[bigAt + 124], 0, 12);
  t[bigAt + 124] = 0x80;
  t[bigAt + 134] = uint8_t(data.size() >> 8);
  t[bigAt + 135] = uint8_t(data.size());
  Rechecksum(t, bigAt, false);
  ScratchDir dir, out;
  vortest::WriteBytes(dir / "t.tar", t.data(), t.size());
  Recorder r;
  EXPECT_EQ(RunTar(r, dir / "t.tar", out.path()), "");
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(ListFiles(out.path()), (std::set<std::string>{"owner.txt", "big.bin", "after.txt"}));
  EXPECT_EQ(vortest::ReadText(out / "big.bin"), data);
  EXPECT_EQ(vortest::ReadText(out / "after.txt"), "after");
}

// Everything one run told and left: the entries' ends and errors in the
// order they came, the questions asked, the files with their bytes and
// times, and what left Extract.
struct TarRunLog {
  std::vector<std::string> told, asked;
  std::map<std::string, std::string> files;
  std::string raised;
};

TarRunLog LoggedRun(const std::string& Archive, const std::string& Dir, unsigned Workers,
                    const std::function<void(const std::string&, bool&)>& Exists) {
  TarRunLog log;
  TUnTAR u;
  u.SetWriteBehind(Workers, 0);
  u.OnBegin = [&](TObject*, const std::string& fn, int32_t, bool&) {
    log.asked.push_back(Rel(fn, Dir));
  };
  u.OnFileExists = [&](TObject*, const std::string& fn, bool& x) {
    log.asked.push_back("exists " + Rel(fn, Dir));
    Exists(Rel(fn, Dir), x);
  };
  u.OnEnd = [&](TObject* Sender, const std::string& fn, bool pass) {
    // The run's state in OnEnd is the entry's own.
    EXPECT_EQ(static_cast<TUnBase*>(Sender)->FileName(), fn);
    EXPECT_EQ(static_cast<TUnBase*>(Sender)->Outcome() == TEntryOutcome::eoOk, pass);
    log.told.push_back("end " + Rel(fn, Dir) + (pass ? " ok" : " failed"));
  };
  u.OnError = [&](TObject*, const std::string& fn, const std::string&, int32_t code) {
    log.told.push_back("error " + Rel(fn, Dir) + " " + std::to_string(code));
  };
  u.SetArchiveFile(Archive);
  u.SetExtractDir(Dir);
  u.SetUseStoredDirs(true);
  try {
    u.Extract();
  } catch (const E_RAISE& e) {
    log.raised = e.what();
  }
  for (const std::string& f : ListFiles(Dir)) {
    TFileTime written = 0;
    int64_t size = 0;
    EXPECT_TRUE(rtl::FileStamp(Dir + Native(f), written, size)) << f;
    log.files[f] = vortest::ReadText(Dir + Native(f)) + "@" + std::to_string(written);
  }
  return log;
}

TEST(UnTAR, WrittenBehindTellsAndLeavesWhatASerialRunDoes) {
  // Entries of every kind of outcome mixed among many small files, each
  // run once by the run's thread alone and several times with workers
  // writing the small files: the same events in the same order, the same
  // files with the same bytes and dates.
  auto many = [](const std::string& Folder, int N, uint32_t Time) {
    std::vector<TarEntry> v;
    for (int i = 0; i < N; ++i) {
      TarEntry e = File(Folder + "/f" + std::to_string(i) + ".txt",
                        std::string(size_t(i * 37 % 3000), char('a' + i % 26)));
      e.mtime = Time + uint32_t(i);
      v.push_back(e);
    }
    return v;
  };
  auto link = [](const std::string& Name, const std::string& Target) {
    TarEntry e = File(Name, "", '1');
    e.link = Target;
    return e;
  };
  auto join = [](std::vector<std::vector<TarEntry>> Parts) {
    std::vector<TarEntry> all;
    for (auto& p : Parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "d/";
  TarEntry deepPax = File("PaxHeader/x", "");
  deepPax.type = 'x';
  deepPax.data = PaxRecords({{"path", deep + "f.txt"}});
  struct Case {
    const char* what;
    std::vector<TarEntry> entries;
    size_t cutTo = 0;          // archive bytes kept (0: all)
    bool damageLast = false;   // the last header's checksum broken
    bool compareAsked = true;  // false: later entries are asked before a failure ends the run
  } cases[] = {
      {"links, a name twice, a large entry among small ones",
       join({many("a", 30, 1000000000),
             {File("big.bin", std::string(1536 * 1024, 'B'))},
             many("b", 30, 1100000000),
             {link("l1.txt", "a/f3.txt"), File("b/f29.txt", "again"), link("l2.txt", "b/f29.txt"),
              File("last.txt", "z")}})},
      {"a file, then a folder of its name", join({many("a", 30, 1000000000),
                                                  {File("x", "file"), File("x/y.txt", "below")},
                                                  many("b", 10, 1100000000)})},
      {"declined, skipped, refused, a write failure, a link to nothing, a damaged header",
       join({many("a", 20, 1000000000),
             {File("keep.txt", "new"), File("x/..", "nothing left"), deepPax,
              File("cut", "too deep"), File("fail.txt", std::string(2000, 'F')),
              link("l.txt", "none.txt")},
             many("b", 20, 1200000000),
             {File("never.txt", "n")}}),
       0, true},
      {"cut inside the last entry's data",
       join({many("a", 40, 1000000000), {File("cut.txt", std::string(3000, 'c'))}}), 0},
      {"a create the system refuses ends the run",
       join({many("a", 20, 1000000000), {File("nocreate.txt", "n")}, many("b", 20, 1300000000)}), 0,
       false, false},
      // The run ends at a file still being written: an existing file that a
      // later entry replaces keeps its bytes, new files made for the later
      // entries (small ones behind, a large one by the run's thread) go.
      {"a create that ends the run, then an existing file replaced",
       join({many("a", 20, 1000000000),
             {File("nocreate.txt", "n"), File("over.txt", "new")},
             many("b", 5, 1300000000)}),
       0, false, false},
      {"a create that ends the run, then new files small and large, then an existing file",
       join({many("a", 20, 1000000000),
             {File("nocreate.txt", "n")},
             many("b", 20, 1300000000),
             {File("big2.bin", std::string(1536 * 1024, 'G')), File("c/new.txt", "c"),
              File("over.txt", "new")},
             many("d", 5, 1400000000)}),
       0, false, false},
  };
  cases[2].cutTo = BuildTar(cases[2].entries, false).size() - 512 - 1024;
  rtl::FaultHook old = SetBehindRefusals();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    Bytes t = BuildTar(c.entries);
    if (c.damageLast) {
      const size_t at = BuildTar(c.entries, false).size() - 512 - 512;
      t[at + 124 + 10] ^= 0x01;
    }
    if (c.cutTo) t.resize(c.cutTo);
    vortest::WriteBytes(dir / "t.tar", t.data(), t.size());
    auto exists = [](const std::string& Name, bool& Accept) { Accept = Name != "keep.txt"; };
    auto prepare = [](const std::string& Out) {
      for (const char* name : {"keep.txt", "over.txt"}) {
        vortest::WriteText(Out + name, "old");
        rtl::FileSetTimes(Out + name, 0, 0, rtl::UnixTimeToFileTime(900000000));
      }
    };
    ScratchDir serialOut;
    prepare(serialOut.path());
    const TarRunLog serial = LoggedRun(dir / "t.tar", serialOut.path(), 0, exists);
    EXPECT_FALSE(serial.told.empty());
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(round);
      ScratchDir out;
      prepare(out.path());
      const TarRunLog behind = LoggedRun(dir / "t.tar", out.path(), 3, exists);
      EXPECT_EQ(behind.told, serial.told);
      EXPECT_EQ(behind.raised, serial.raised);
      if (c.compareAsked) {
        EXPECT_EQ(behind.asked, serial.asked);
      }
      EXPECT_EQ(behind.files.size(), serial.files.size());
      for (const auto& [name, stamp] : serial.files) {
        auto it = behind.files.find(name);
        EXPECT_TRUE(it != behind.files.end() && it->second == stamp) << name;
      }
    }
  }
  rtl::SetFaultHook(old);
}

}  // namespace
