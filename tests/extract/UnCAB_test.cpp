// TUnCAB: every cabinet fixture against the reference extractor's hashes,
// damaged copies of fixtures, and small cabinets written here for the cases
// no fixture shows (folder order, overlaps, sets, short data).
#include "extract/UnCAB.h"

#include <gtest/gtest.h>

#include <map>

#include "archive/CabRecords.h"
#include "rtl/Fault.h"
#include "tests/extract/CabTarBuild.inc"

namespace {

using vortest::ScratchDir;

struct CabRun {
  Recorder rec;
  std::vector<std::pair<std::string, std::string>> nextCabs;  // FN, VolumeID
  bool cancel = false;
  std::string archiveAfter;  // ArchiveFile once the run ended
};

// Extracts Archive into Dir (UseStoredDirs on) and records the events.
void RunCab(CabRun& r, const std::string& Archive, const std::string& Dir,
            const std::string& Pattern = "*.*", bool StoredDirs = true) {
  TUnCAB u;
  r.rec.dir = Dir;
  r.rec.Attach(u);
  u.OnNextCabinet = [&r](TObject*, const std::string& fn, const std::string& vol, bool& cancel) {
    r.nextCabs.emplace_back(fn, vol);
    cancel = r.cancel;
  };
  u.SetArchiveFile(Archive);
  ASSERT_EQ(u.ArcType(), atCAB) << Archive;
  u.SetExtractDir(Dir);
  u.SetUseStoredDirs(StoredDirs);
  u.SetFileSpec(Pattern);
  u.Extract();
  r.archiveAfter = u.ArchiveFile();
  EXPECT_EQ(r.rec.activates, 1);
  EXPECT_EQ(r.rec.deactivates, 1);
}

std::string Text(const std::string& Path) { return vortest::ReadText(Path); }

// Cabinets whose files all begin in an earlier cabinet: run alone, nothing
// of them can be written whole.
const std::set<std::string> kContinuedOnly = {"test_read_format_cab_multi.p2.cab"};

TEST(UnCAB, FixturesExtractLikeTheReference) {
  auto names = FixtureNames("cab", ".cab");
  ASSERT_FALSE(names.empty()) << "no fixtures";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string arc = vortest::Fixture("cab/" + name);
    std::map<std::string, std::string> method;
    for (auto& row : ReadTsv(arc + ".expected.tsv")) method[row[0]] = row.at(5);
    ScratchDir out;
    CabRun r;
    RunCab(r, arc, out.path());
    std::set<std::string> expected;
    std::vector<int> errors;
    for (auto& row : ReadTsv(arc + ".sha256.tsv")) {
      const std::string& m = method[row[0]];
      bool decodable =
          (m == "None" || m == "MSZip" || m.starts_with("LZX:")) && !kContinuedOnly.count(name);
      std::string path = out.path() + Native(row[0]);
      if (!decodable) {
        EXPECT_FALSE(rtl::FileExists(path)) << row[0];
        if (kContinuedOnly.count(name)) {
          EXPECT_EQ(r.rec.Pass(row[0]), -1) << row[0];
        } else {
          // A method not decoded (Quantum): reported, failed, no output.
          EXPECT_EQ(r.rec.Pass(row[0]), 0) << row[0];
          EXPECT_TRUE(r.rec.HasError(row[0], msgUnsupportedMethod)) << row[0];
          errors.push_back(msgUnsupportedMethod);
        }
        continue;
      }
      expected.insert(row[0]);
      EXPECT_EQ(Sha256Hex(vortest::ReadBytes(path)), row.at(2)) << row[0];
      EXPECT_EQ(r.rec.Pass(row[0]), 1) << row[0];
    }
    EXPECT_EQ(ListFiles(out.path()), expected);
    EXPECT_EQ(r.rec.Codes(), errors);
  }
}

TEST(UnCAB, FlippedDataByteFailsTheBlockChecksum) {
  ScratchDir dir;
  // One stored block at 151 holds all four files; byte 100 of its data lies
  // in README.TXT.
  Bytes cab = vortest::ReadBytes(vortest::Fixture("cab/sh_gcab_stored.cab"));
  cab.at(151 + 8 + 100) ^= 0x20;
  std::string arc = dir / "flip.cab";
  vortest::WriteBytes(arc, cab.data(), cab.size());
  ScratchDir out;
  CabRun r;
  RunCab(r, arc, out.path());
  for (const char* n : {"README.TXT", "DATA.BIN", "SUB\\NOTE.TXT"}) {
    EXPECT_EQ(r.rec.Pass(n), 0) << n;
    EXPECT_TRUE(r.rec.HasError(n, msgCrcFailed)) << n;
  }
  EXPECT_EQ(r.rec.Pass("EMPTY.DAT"), 1);  // took no byte of the block

  // In an MSZIP block the damage shows as a checksum or a decoding failure;
  // either way no file drawn from it passes.
  cab = vortest::ReadBytes(vortest::Fixture("cab/sh_gcab_mszip.cab"));
  cab.at(157 + 8 + 40) ^= 0x01;
  arc = dir / "flipz.cab";
  vortest::WriteBytes(arc, cab.data(), cab.size());
  ScratchDir out2;
  CabRun z;
  RunCab(z, arc, out2.path());
  EXPECT_NE(z.rec.Pass("README.TXT"), 1);
  EXPECT_FALSE(z.rec.errors.empty());
}

TEST(UnCAB, FileSpecAndStoredDirs) {
  struct Case {
    const char* pattern;
    bool storedDirs;
    std::set<std::string> files;
  } cases[] = {
      {"*.*", true, {"README.TXT", "DATA.BIN", "EMPTY.DAT", "SUB\\NOTE.TXT"}},
      {"*.*", false, {"README.TXT", "DATA.BIN", "EMPTY.DAT", "NOTE.TXT"}},
      {"*.TXT", true, {"README.TXT", "SUB\\NOTE.TXT"}},
      {"*\\SUB\\*", true, {"SUB\\NOTE.TXT"}},
      // The whole output path is compared: a bare name does not match.
      {"README.TXT", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    ScratchDir out;
    CabRun r;
    RunCab(r, vortest::Fixture("cab/sh_gcab_stored.cab"), out.path(), c.pattern, c.storedDirs);
    EXPECT_EQ(ListFiles(out.path()), c.files);
    std::vector<int32_t> recs;
    for (size_t i = 1; i <= c.files.size(); ++i) recs.push_back(int32_t(i));
    EXPECT_EQ(r.rec.recNums, recs);
  }
}

TEST(UnCAB, HostMayDeclineAndSeesFinishedFiles) {
  ScratchDir out;
  rtl::ForceFolders(out / "SUB");
  vortest::WriteText(out / Native("SUB\\NOTE.TXT"), "keep");
  CabRun r;
  r.rec.exists = [](const std::string& n, bool& accept) { accept = n != "SUB\\NOTE.TXT"; };
  r.rec.begin = [](const std::string& n, bool& x) { x = n != "DATA.BIN"; };
  // In OnEnd the file is closed and dated: the host may read and delete it.
  int checked = 0;
  r.rec.end = [&](const std::string& fn, bool) {
    if (rtl::ExtractFileName(fn) != "README.TXT") return;
    EXPECT_EQ(rtl::FileAge(fn), int32_t(0x2A4320A3));  // 2001-02-03 04:05:06
    EXPECT_TRUE(rtl::RemoveFile(fn));
    ++checked;
  };
  RunCab(r, vortest::Fixture("cab/sh_gcab_stored.cab"), out.path());
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(Text(out / Native("SUB\\NOTE.TXT")), "keep");
  EXPECT_EQ(ListFiles(out.path()), (std::set<std::string>{"EMPTY.DAT", "SUB\\NOTE.TXT"}));
  EXPECT_EQ(r.rec.Pass("SUB\\NOTE.TXT"), -1);
  EXPECT_EQ(r.rec.Pass("DATA.BIN"), -1);
}

// --- Cabinets written here -------------------------------------------------

CabBlockSpec Block(const std::string& s, int uncomp = -1) { return {ToBytes(s), uncomp, false}; }

struct Routed {
  const char* what;
  std::vector<CabFolderSpec> folders;
  std::vector<CabFileSpec> files;
  std::map<std::string, std::string> contents;  // expected files
  std::map<std::string, int> pass;              // expected CRC_PASS
  std::vector<int> codes;                       // expected OnError codes
};

TEST(UnCAB, FilesTakeExactlyTheirBytes) {
  const Routed cases[] = {
      {"each file in the folder its record names",
       {{0, {Block("AAABB")}}, {0, {Block("ccc")}}},
       {{"c", 3, 0, 1}, {"a", 3, 0, 0}, {"b", 2, 3, 0}},
       {{"a", "AAA"}, {"b", "BB"}, {"c", "ccc"}},
       {{"a", 1}, {"b", 1}, {"c", 1}},
       {}},
      {"0-byte files shift nothing; records out of offset order",
       {{0, {Block("ABC"), Block("DEF")}}},
       {{"w", 2, 4, 0}, {"x", 0, 0, 0}, {"y", 3, 0, 0}, {"z", 0, 3, 0}, {"e", 0, 6, 0}},
       {{"w", "EF"}, {"x", ""}, {"y", "ABC"}, {"z", ""}, {"e", ""}},
       {{"w", 1}, {"x", 1}, {"y", 1}, {"z", 1}, {"e", 1}},
       {}},
      {"a block longer than it declares fails the rest of its folder",
       {{0, {Block("abcd", 3), Block("efgh")}}, {0, {Block("zz")}}},
       {{"p", 2, 0, 0}, {"q", 4, 2, 0}, {"r", 2, 6, 0}, {"o", 2, 0, 1}},
       {{"p", "ab"}, {"q", "c"}, {"o", "zz"}},
       {{"p", 1}, {"q", 0}, {"r", 0}, {"o", 1}},
       {msgBadBlock, msgCrcFailed, msgCrcFailed}},
      {"an MSZIP block shorter than it declares fails the later files",
       {{1, {{MszipStored(ToBytes("hello")), 7, false}, {MszipStored(ToBytes("xy")), -1, false}}}},
       {{"m", 5, 0, 0}, {"n", 2, 5, 0}},
       {{"m", "hello"}, {"n", ""}},
       {{"m", 1}, {"n", 0}},
       {msgBadBlock, msgCrcFailed}},
      {"a file starting inside another is skipped",
       {{0, {Block("0123456")}}},
       {{"p", 4, 0, 0}, {"q", 4, 2, 0}, {"r", 1, 6, 0}},
       {{"p", "0123"}, {"r", "6"}},
       {{"p", 1}, {"q", -1}, {"r", 1}},
       {msgSkippedFile}},
      {"data ending early: short files fail",
       {{0, {Block("xyz")}}},
       {{"s", 5, 0, 0}, {"t", 2, 9, 0}},
       {{"s", "xyz"}, {"t", ""}},
       {{"s", 0}, {"t", 0}},
       {msgCrcFailed, msgCrcFailed}},
      {"MSZIP blocks; an LZX window out of range and an unknown type: unsupported, no output",
       {{1,
         {{MszipStored(ToBytes("hello ")), -1, false}, {MszipStored(ToBytes("world")), -1, true}}},
        {3, {Block("junk")}},
        {7, {Block("junk")}}},
       {{"m", 11, 0, 0}, {"l", 4, 0, 1}, {"u", 4, 0, 2}},
       {{"m", "hello world"}},
       {{"m", 1}, {"l", 0}, {"u", 0}},
       {msgUnsupportedMethod, msgUnsupportedMethod}},
      {"records naming no folder are ignored",
       {{0, {Block("ok")}}},
       {{"n", 2, 0, 9}, {"o", 2, 0, 0}},
       {{"o", "ok"}},
       {{"n", -1}, {"o", 1}},
       {}},
  };
  for (const Routed& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    CabSpec s;
    s.folders = c.folders;
    s.files = c.files;
    Bytes cab = BuildCab(s);
    std::string arc = dir / "t.cab";
    vortest::WriteBytes(arc, cab.data(), cab.size());
    ScratchDir out;
    CabRun r;
    RunCab(r, arc, out.path());
    std::set<std::string> names;
    for (auto& [n, text] : c.contents) {
      names.insert(n);
      EXPECT_EQ(Text(out / n), text) << n;
    }
    EXPECT_EQ(ListFiles(out.path()), names);
    for (auto& [n, p] : c.pass) EXPECT_EQ(r.rec.Pass(n), p) << n;
    EXPECT_EQ(r.rec.Codes(), c.codes);
  }
}

TEST(UnCAB, WritesNeitherOverTheArchiveNorOnAFullDisk) {
  ScratchDir dir;
  CabSpec s;
  s.folders = {{0, {Block("abcdef")}}};
  s.files = {{"t.cab", 3, 0, 0}, {"ok", 3, 3, 0}};
  Bytes cab = BuildCab(s);
  std::string arc = dir / "t.cab";
  vortest::WriteBytes(arc, cab.data(), cab.size());
  CabRun r;
  RunCab(r, arc, dir.path());
  EXPECT_EQ(vortest::ReadBytes(arc), cab);
  EXPECT_TRUE(r.rec.HasError("t.cab", msgOpenError));
  EXPECT_EQ(r.rec.Pass("t.cab"), 0);
  EXPECT_EQ(Text(dir / "ok"), "def");

  // A disk that fills up ends the run with 25114, and the file never passes.
  ScratchDir out;
  CabRun full;
  rtl::FaultHook old = rtl::FailNth(rtl::FaultPoint::Write, 1);
  RunCab(full, arc, out.path());
  rtl::SetFaultHook(old);
  EXPECT_TRUE(full.rec.HasError("t.cab", msgWriteError));
  EXPECT_EQ(full.rec.Pass("t.cab"), -1);
}

TEST(UnCAB, ProgressFallsOnTheSteps) {
  ScratchDir dir;
  CabSpec s;
  s.folders = {{0, {Block(std::string(20000, 'a')), Block(std::string(10000, 'b'))}}};
  s.files = {{"p", 30000, 0, 0}};
  Bytes cab = BuildCab(s);
  vortest::WriteBytes(dir / "p.cab", cab.data(), cab.size());
  TUnCAB u;
  std::vector<int> seen;
  u.OnProgress = [&](TObject*, const std::string&, uint8_t p) { seen.push_back(p); };
  u.SetArchiveFile(dir / "p.cab");
  u.SetExtractDir(dir / "out");
  u.SetProgressNotify(Fifteen);
  u.Extract();
  EXPECT_EQ(seen, (std::vector<int>{15, 30, 45, 60, 75, 90}));
}

// --- Sets ------------------------------------------------------------------

// Two cabinets A.CAB + B.CAB: file "two" runs from the first into the
// second, whose first block completes a block split at the end of the first.
struct SetPair {
  Bytes a, b;
};

SetPair MakeSet(uint16_t Type, const std::string& NextName = "B.CAB", uint16_t SetIdB = 5) {
  CabSpec a, b;
  a.setId = 5;
  a.next = NextName;
  a.nextDisk = "Disk 2";
  b.setId = SetIdB;
  b.index = 1;
  b.prev = "A.CAB";
  if (Type == 0) {
    a.folders = {{0, {Block("0123"), Block("45", 0)}}};
    b.folders = {{0, {Block("678", 5)}}, {0, {Block("xyz")}}};
  } else {
    Bytes whole = MszipStored(ToBytes("45678"));
    Bytes head(whole.begin(), whole.begin() + 4), tail(whole.begin() + 4, whole.end());
    a.folders = {{1, {{MszipStored(ToBytes("0123")), -1, false}, {head, 0, false}}}};
    b.folders = {{1, {{tail, 5, false}}}, {1, {{MszipStored(ToBytes("xyz")), -1, false}}}};
  }
  a.files = {{"one", 3, 0, 0}, {"two", 6, 3, 0xFFFE}};
  b.files = {{"two", 6, 3, 0xFFFD}, {"three", 3, 0, 1}};
  return {BuildCab(a), BuildCab(b)};
}

TEST(UnCAB, SetsJoinFilesAcrossCabinets) {
  for (uint16_t type : {uint16_t(0), uint16_t(1)}) {
    for (const char* next : {"B.CAB", "..\\elsewhere\\B.CAB"}) {
      SCOPED_TRACE(std::string(type ? "MSZIP " : "stored ") + next);
      ScratchDir dir;
      SetPair set = MakeSet(type, next);
      vortest::WriteBytes(dir / "A.CAB", set.a.data(), set.a.size());
      vortest::WriteBytes(dir / "B.CAB", set.b.data(), set.b.size());
      ScratchDir out;
      CabRun r;
      RunCab(r, dir / "A.CAB", out.path());
      EXPECT_TRUE(r.rec.errors.empty());
      EXPECT_TRUE(r.nextCabs.empty());
      EXPECT_EQ(Text(out / "one"), "012");
      EXPECT_EQ(Text(out / "two"), "345678");
      EXPECT_EQ(Text(out / "three"), "xyz");
      EXPECT_EQ(r.rec.begins, (std::vector<std::string>{"one", "two", "three"}));
      for (const char* n : {"one", "two", "three"}) EXPECT_EQ(r.rec.Pass(n), 1) << n;
      // After a run across a set, ArchiveFile names the last cabinet opened.
      EXPECT_EQ(r.archiveAfter, dir / "B.CAB");
    }
  }
}

TEST(UnCAB, SetEndsAtAMissingOrForeignCabinet) {
  struct Case {
    const char* what;
    bool writeB;
    uint16_t setIdB;
    const char* next;
    bool cancel;
    std::vector<int> codes;
    int passTwo;   // CRC_PASS of the continued file
    size_t asked;  // OnNextCabinet calls
  } cases[] = {
      {"missing, host cancels", false, 5, "B.CAB", true, {msgCrcFailed}, 0, 1},
      {"missing, host goes on", false, 5, "B.CAB", false, {msgFileNotFound, msgCrcFailed}, 0, 1},
      {"another set id", true, 6, "B.CAB", false, {msgCabinetNotInSet}, -1, 0},
      {"a set leading back to itself", false, 5, "A.CAB", false, {msgCabinetNotInSet}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    SetPair set = MakeSet(0, c.next, c.setIdB);
    vortest::WriteBytes(dir / "A.CAB", set.a.data(), set.a.size());
    if (c.writeB) vortest::WriteBytes(dir / "B.CAB", set.b.data(), set.b.size());
    ScratchDir out;
    CabRun r;
    r.cancel = c.cancel;
    RunCab(r, dir / "A.CAB", out.path());
    EXPECT_EQ(r.rec.Codes(), c.codes);
    EXPECT_EQ(r.nextCabs.size(), c.asked);
    if (!r.nextCabs.empty()) {
      EXPECT_EQ(r.nextCabs[0].first, "B.CAB");
      EXPECT_EQ(r.nextCabs[0].second, "Disk 2");
    }
    EXPECT_EQ(r.rec.Pass("one"), 1);
    EXPECT_EQ(r.rec.Pass("two"), c.passTwo);
    EXPECT_EQ(r.rec.Pass("three"), -1);
  }
}

TEST(CabChecksum, MatchesTheStoredSumsOfRealBlocks) {
  // Header bytes 4..7 and the data of the first block of mszip_lzx_qtm.cab
  // folder 0 hash to its stored 0x89927936; a 3-byte tail counts high first.
  EXPECT_EQ(CabChecksum("\x01\x02\x03", 3, 0), 0x010203u);
  EXPECT_EQ(CabChecksum("\x01\x02\x03\x04\x05", 5, 0), 0x04030201u ^ 0x05u);
  Bytes cab = vortest::ReadBytes(vortest::Fixture("cab/mszip_lzx_qtm.cab"));
  uint32_t sum = CabChecksum(&cab[134 + 4], 4, CabChecksum(&cab[134 + 8], 59, 0));
  EXPECT_EQ(sum, rtl::GetU32(&cab[134]));
}

}  // namespace
