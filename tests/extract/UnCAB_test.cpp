// TUnCAB: every cabinet fixture against the reference extractor's hashes,
// damaged copies of fixtures, and small cabinets written here for the cases
// no fixture shows (folder order, overlaps, sets, short data).
#include "extract/UnCAB.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "archive/CabRecords.h"
#include "rtl/Fault.h"
#include "tests/extract/CabTarBuild.inc"

namespace {

using vortest::ScratchDir;

// What one RunCab call takes in and gives back. The caller sets cancel and any rec hooks before
// the run, since the handlers read them while Extract is going; the other fields are read after
// it. Each run needs a fresh object, because events are appended and the activate count is
// expected to be exactly 1.
struct CabRun {
  Recorder rec;
  std::vector<std::pair<std::string, std::string>> nextCabs;  // FN, VolumeID
  bool cancel = false;
  std::string archiveAfter;  // ArchiveFile once the run ended
};

// Extracts Archive into Dir (UseStoredDirs on) and records the events;
// Workers > 0 writes the small files behind from the first one.
void RunCab(CabRun& r, const std::string& Archive, const std::string& Dir,
            const std::string& Pattern = "*.*", bool StoredDirs = true, unsigned Workers = 0) {
  // The handlers attached below hold references to r, which outlives this local extractor.
  TUnCAB u;
  u.SetWriteBehind(Workers, 0);
  r.rec.dir = Dir;
  r.rec.Attach(u);
  // Records every question before answering it, so nextCabs.size() is the number of times the host
  // was asked, whatever the answer was.
  u.OnNextCabinet = [&r](TObject*, const std::string& fn, const std::string& vol, bool& cancel) {
    r.nextCabs.emplace_back(fn, vol);
    cancel = r.cancel;
  };
  u.SetArchiveFile(Archive);
  // A failed ASSERT returns from this helper only, not from the calling test, which then goes on
  // with an empty record. The macro also requires the helper to return void.
  ASSERT_EQ(u.ArcType(), atCAB) << Archive;
  u.SetExtractDir(Dir);
  u.SetUseStoredDirs(StoredDirs);
  u.SetFileSpec(Pattern);
  u.Extract();
  // Read before u goes out of scope. In a set the run itself moves ArchiveFile on, so this may
  // differ from the Archive argument.
  r.archiveAfter = u.ArchiveFile();
  // Checked here so that it covers failed runs as well: a cancelled set, a full disk or a bad
  // block must still give one activation and one deactivation.
  EXPECT_EQ(r.rec.activates, 1);
  EXPECT_EQ(r.rec.deactivates, 1);
}

std::string Text(const std::string& Path) { return vortest::ReadText(Path); }

// Cabinets whose files all begin in an earlier cabinet: run alone, nothing
// of them can be written whole.
const std::set<std::string> kContinuedOnly = {"test_read_format_cab_multi.p2.cab"};

// Each cabinet is extracted twice, by the run's thread alone and with three workers, and both runs
// face the same tables: column 5 of the expected table gives a member's method, column 2 of the
// hash table its SHA-256. The method decides whether a member must match its hash or must leave no
// file.
TEST(UnCAB, FixturesExtractLikeTheReference) {
  auto names = FixtureNames("cab", ".cab");
  ASSERT_FALSE(names.empty()) << "no fixtures";
  for (const std::string& name : names)
    for (unsigned workers : {0u, 3u}) {
      SCOPED_TRACE(name + (workers ? " written behind" : ""));
      std::string arc = vortest::Fixture("cab/" + name);
      std::map<std::string, std::string> method;
      // Keyed by member name. A name that only the hash table holds gets an empty method from
      // operator[] below and so counts as not decodable.
      for (auto& row : ReadTsv(arc + ".expected.tsv")) method[row[0]] = row.at(5);
      ScratchDir out;
      CabRun r;
      RunCab(r, arc, out.path(), "*.*", true, workers);
      std::set<std::string> expected;
      std::vector<int> errors;
      for (auto& row : ReadTsv(arc + ".sha256.tsv")) {
        const std::string& m = method[row[0]];
        bool decodable =
            (m == "None" || m == "MSZip" || m.starts_with("LZX:")) && !kContinuedOnly.count(name);
        std::string path = out.path() + Native(row[0]);
        // Two different failures end up here. Members of a continued-only cabinet are expected at
        // -1 and add nothing to errors, so that run must report no error at all; members with an
        // unsupported method are expected at 0 with one error each.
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
      // Comparing the whole set also catches files that no table row names. In errors each entry
      // is the same code, so the order of the rows does not matter, only their number.
      EXPECT_EQ(ListFiles(out.path()), expected);
      EXPECT_EQ(r.rec.Codes(), errors);
    }
}

// Flips one bit inside a data block and checks how far the failure spreads: to the files that draw
// bytes from the block, not to one that draws none.
TEST(UnCAB, FlippedDataByteFailsTheBlockChecksum) {
  ScratchDir dir;
  // One stored block at 151 holds all four files; byte 100 of its data lies
  // in README.TXT.
  Bytes cab = vortest::ReadBytes(vortest::Fixture("cab/sh_gcab_stored.cab"));
  // The 8 is the length of the block header, so the changed byte is at 151 + 8 + 100 = 259. The
  // offsets belong to this very fixture and have to be worked out again if it is replaced.
  cab.at(151 + 8 + 100) ^= 0x20;
  std::string arc = dir / "flip.cab";
  vortest::WriteBytes(arc, cab.data(), cab.size());
  ScratchDir out;
  CabRun r;
  RunCab(r, arc, out.path());
  // The flipped byte is in README.TXT alone, but the checksum covers the whole block, so the other
  // files in it fail too.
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
  // Tested as "not 1" rather than 0, because the flipped bit may be caught at different stages.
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
  // Checks the files on disk and the record numbers given to the host. The numbers are expected to
  // run 1, 2, ... over the extracted files: "*.TXT" yields two files and {1, 2}, a single match
  // yields {1}, and a pattern that matches nothing yields an empty list.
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

// Three host decisions in one run: NOTE.TXT is declined because it exists, DATA.BIN is declined in
// OnBegin, and README.TXT is deleted from within OnEnd. Only EMPTY.DAT and the older NOTE.TXT may
// remain.
TEST(UnCAB, HostMayDeclineAndSeesFinishedFiles) {
  ScratchDir out;
  rtl::ForceFolders(out / "SUB");
  // Has to be there before the run, or there is no existing file to ask the host about.
  vortest::WriteText(out / Native("SUB\\NOTE.TXT"), "keep");
  CabRun r;
  r.rec.exists = [](const std::string& n, bool& accept) { accept = n != "SUB\\NOTE.TXT"; };
  r.rec.begin = [](const std::string& n, bool& x) { x = n != "DATA.BIN"; };
  // In OnEnd the file is closed and dated: the host may read and delete it.
  int checked = 0;
  r.rec.end = [&](const std::string& fn, bool) {
    if (rtl::ExtractFileName(fn) != "README.TXT") return;
    // The value is a DOS date and time. The high word 0x2A43 holds 21 years after 1980, month 2,
    // day 3; the low word 0x20A3 holds hour 4, minute 5 and 3 two-second units, which is 6
    // seconds.
    EXPECT_EQ(rtl::FileAge(fn), int32_t(0x2A4320A3));  // 2001-02-03 04:05:06
    EXPECT_TRUE(rtl::RemoveFile(fn));
    ++checked;
  };
  RunCab(r, vortest::Fixture("cab/sh_gcab_stored.cab"), out.path());
  // Without this count the checks inside the handler could be missed silently if OnEnd never came
  // for README.TXT.
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(Text(out / Native("SUB\\NOTE.TXT")), "keep");
  EXPECT_EQ(ListFiles(out.path()), (std::set<std::string>{"EMPTY.DAT", "SUB\\NOTE.TXT"}));
  EXPECT_EQ(r.rec.Pass("SUB\\NOTE.TXT"), -1);
  EXPECT_EQ(r.rec.Pass("DATA.BIN"), -1);
}

// --- Cabinets written here -------------------------------------------------

CabBlockSpec Block(const std::string& s, int uncomp = -1) { return {ToBytes(s), uncomp, false}; }

// One written cabinet and what must come of it. A file reads as name, size, offset in its folder's
// decoded data, folder index: {"w", 2, 4, 0} takes "EF" from "ABCDEF". contents and pass are
// separate because a failed file may leave partial output: "q" below keeps "c" and still has pass
// 0.
struct Routed {
  const char* what;
  std::vector<CabFolderSpec> folders;
  std::vector<CabFileSpec> files;
  std::map<std::string, std::string> contents;  // expected files
  std::map<std::string, int> pass;              // expected CRC_PASS
  std::vector<int> codes;                       // expected OnError codes
};

// Table of layouts for the mapping from folder data to files. The files listed in contents must be
// exactly those on disk, and the error codes must come in the order given, so a case fails on an
// extra file or an extra error as well as on a missing one.
TEST(UnCAB, FilesTakeExactlyTheirBytes) {
  // In the overlong block, "abcd" declares 3 bytes: p takes "ab", q gets just "c" of its 4 bytes,
  // and the block error comes before the errors of q and r, while folder 1 is unaffected. In the
  // overlap case p covers 0 to 3, so q at 2 is skipped, and r at 6 still gets its byte because the
  // data between is passed over.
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
    // Runs with the default pattern, stored folders on and no workers, so the expected order of
    // errors is that of a serial run.
    RunCab(r, arc, out.path());
    std::set<std::string> names;
    for (auto& [n, text] : c.contents) {
      names.insert(n);
      EXPECT_EQ(Text(out / n), text) << n;
    }
    // Works in both directions: a file that should have been left out, such as the skipped "q",
    // fails here even though contents does not mention it.
    EXPECT_EQ(ListFiles(out.path()), names);
    for (auto& [n, p] : c.pass) EXPECT_EQ(r.rec.Pass(n), p) << n;
    EXPECT_EQ(r.rec.Codes(), c.codes);
  }
}

// The first member is named like the archive and the output folder is the archive's own, so
// extracting it would overwrite the cabinet being read. That must cost only this member: "ok"
// still gets bytes 3 to 5, "def".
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
  // The output folder is a different one now, so t.cab can be created and the run reaches its
  // first write, which is the one made to fail.
  CabRun full;
  // Installed only after the archive has been written and put back right after the run, so that no
  // other write meets the fault. Note the result: -1 for a file cut off by the end of the run,
  // against 0 for the refused open above.
  rtl::FaultHook old = rtl::FailNth(rtl::FaultPoint::Write, 1);
  RunCab(full, arc, out.path());
  rtl::SetFaultHook(old);
  EXPECT_TRUE(full.rec.HasError("t.cab", msgWriteError));
  EXPECT_EQ(full.rec.Pass("t.cab"), -1);
}

// One file of 30000 bytes in two blocks. The first block brings it to 66 percent, past 15, 30, 45
// and 60 at once; the second brings it to 100, past 75 and 90. Each step has to be reported once
// and in order, and 100 is no multiple of 15, so 90 is the last.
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

// The shared folder decodes to "012345678": "one" takes 0 to 2 and "two" takes 3 to 8. NextName
// and SetIdB exist so that callers can break the link between the cabinets.
SetPair MakeSet(uint16_t Type, const std::string& NextName = "B.CAB", uint16_t SetIdB = 5) {
  CabSpec a, b;
  a.setId = 5;
  a.next = NextName;
  a.nextDisk = "Disk 2";
  b.setId = SetIdB;
  b.index = 1;
  b.prev = "A.CAB";
  if (Type == 0) {
    // The first half of a split block declares 0 decoded bytes, which marks it as going on in the
    // next cabinet. The second half declares the total: "45" and "678" make 5.
    a.folders = {{0, {Block("0123"), Block("45", 0)}}};
    b.folders = {{0, {Block("678", 5)}}, {0, {Block("xyz")}}};
  } else {
    Bytes whole = MszipStored(ToBytes("45678"));
    // The cut after 4 bytes falls inside the packed block, so neither half can be decoded alone;
    // they have to be joined first.
    Bytes head(whole.begin(), whole.begin() + 4), tail(whole.begin() + 4, whole.end());
    a.folders = {{1, {{MszipStored(ToBytes("0123")), -1, false}, {head, 0, false}}}};
    b.folders = {{1, {{tail, 5, false}}}, {1, {{MszipStored(ToBytes("xyz")), -1, false}}}};
  }
  // 0xFFFE in the folder field means continued into the next cabinet, 0xFFFD continued from the
  // previous one. Both records of "two" carry the same size and offset, and the offset 3 counts
  // from the start of the folder in A.CAB, not from the data in B.CAB.
  a.files = {{"one", 3, 0, 0}, {"two", 6, 3, 0xFFFE}};
  b.files = {{"two", 6, 3, 0xFFFD}, {"three", 3, 0, 1}};
  return {BuildCab(a), BuildCab(b)};
}

// Runs stored and MSZIP sets from the first cabinet. B.CAB lies beside A.CAB in both rounds, so
// the name with a path in it can be found only by its last part, and the host must not be asked.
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
      // "two" has a record in each cabinet but may begin only once.
      EXPECT_EQ(r.rec.begins, (std::vector<std::string>{"one", "two", "three"}));
      for (const char* n : {"one", "two", "three"}) EXPECT_EQ(r.rec.Pass(n), 1) << n;
      // After a run across a set, ArchiveFile names the last cabinet opened.
      EXPECT_EQ(r.archiveAfter, dir / "B.CAB");
    }
  }
}

// Only the first two cases lack the named file, so only they ask the host. In the other two a
// cabinet of that name exists but is refused: B.CAB has set id 6 instead of 5, or A.CAB names
// itself as its successor.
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
    // Set before the run, because the handler reads it when the question comes.
    r.cancel = c.cancel;
    RunCab(r, dir / "A.CAB", out.path());
    EXPECT_EQ(r.rec.Codes(), c.codes);
    EXPECT_EQ(r.nextCabs.size(), c.asked);
    // Two cases expect no question, so the first entry may be read only if there is one.
    if (!r.nextCabs.empty()) {
      EXPECT_EQ(r.nextCabs[0].first, "B.CAB");
      EXPECT_EQ(r.nextCabs[0].second, "Disk 2");
    }
    // "one" lies wholly in A.CAB and passes however the set ends; "three" is recorded only in
    // B.CAB, which no case gets to use.
    EXPECT_EQ(r.rec.Pass("one"), 1);
    EXPECT_EQ(r.rec.Pass("two"), c.passTwo);
    EXPECT_EQ(r.rec.Pass("three"), -1);
  }
}

// Everything one run told and left: the ends, errors and next-cabinet
// questions in the order they came, the other questions asked, and the
// files with their bytes, dates (those of the run's own time as "now") and
// read-only bit.
struct CabRunLog {
  // told and asked are kept apart because their order is not equally fixed: with workers, later
  // files may already have been asked about when an earlier write fails. Each value in files reads
  // as content, "@", date, then " ro" if the file is read-only.
  std::vector<std::string> told, asked;
  std::map<std::string, std::string> files;
};

// Makes one run and turns its events into plain text, so that a serial and a threaded run can be
// compared as values. Paths are logged relative to Dir, since the runs use different scratch
// folders.
CabRunLog LoggedCab(const std::string& Archive, const std::string& Dir, unsigned Workers,
                    const std::function<void(const std::string&, bool&)>& Exists) {
  CabRunLog log;
  TUnCAB u;
  u.SetWriteBehind(Workers, 0);
  u.OnBegin = [&](TObject*, const std::string& fn, int32_t rec, bool&) {
    log.asked.push_back(Rel(fn, Dir) + " " + std::to_string(rec));
  };
  u.OnFileExists = [&](TObject*, const std::string& fn, bool& x) {
    log.asked.push_back("exists " + Rel(fn, Dir));
    // Calling an empty std::function throws, hence the test.
    if (Exists) Exists(Rel(fn, Dir), x);
  };
  // With workers the run may have moved on to a later file before this one's end is told, so the
  // name and outcome seen through Sender are checked against the arguments.
  u.OnEnd = [&](TObject* Sender, const std::string& fn, bool pass) {
    // The run's state in OnEnd is the file's own.
    EXPECT_EQ(static_cast<TUnBase*>(Sender)->FileName(), fn);
    EXPECT_EQ(static_cast<TUnBase*>(Sender)->Outcome() == TEntryOutcome::eoOk, pass);
    log.told.push_back("end " + Rel(fn, Dir) + (pass ? " ok" : " failed"));
  };
  u.OnError = [&](TObject*, const std::string& fn, const std::string& vol, int32_t code) {
    log.told.push_back("error " + Rel(fn, Dir) + " " + vol + " " + std::to_string(code));
  };
  u.OnNextCabinet = [&](TObject*, const std::string& fn, const std::string&, bool& cancel) {
    log.told.push_back("next " + fn);
    cancel = false;
  };
  u.SetArchiveFile(Archive);
  u.SetExtractDir(Dir);
  u.SetUseStoredDirs(true);
  u.Extract();
  // Dates before 2020 come from the cabinet or were set in advance and must agree exactly. Later
  // ones are the time of the run, which differs between two runs, so they are all logged as "now".
  const TFileTime recent = rtl::UnixTimeToFileTime(1577836800);  // 2020
  for (const std::string& f : ListFiles(Dir)) {
    const std::string path = Dir + Native(f);
    TFileTime written = 0;
    int64_t size = 0;
    EXPECT_TRUE(rtl::FileStamp(path, written, size)) << f;
    const bool ro = (rtl::FileGetAttr(path) & rtl::faReadOnly) != 0;
    log.files[f] = vortest::ReadText(path) + "@" +
                   (written < recent ? std::to_string(written) : std::string("now")) +
                   (ro ? " ro" : "");
    // Cleared only after the attribute has been logged; Windows refuses to delete a read-only
    // file.
    if (ro) rtl::FileSetAttr(path, 0);
  }
  return log;
}

// Builds a list of cabinets, installs the hook that refuses certain files, then compares a serial
// run of each with several threaded ones. The serial run is the measure, so the cases hold no
// expected results of their own.
TEST(UnCAB, WrittenBehindTellsAndLeavesWhatASerialRunDoes) {
  // Files of every kind of outcome among many small ones, each cabinet run
  // once by the run's thread alone and several times with workers writing
  // the small files: the same events in the same order, the same files
  // with the same bytes, dates and attributes.
  struct Case {
    std::string what;
    std::vector<CabSpec> cabs;  // A.CAB, B.CAB, ...
    size_t cutTo = 0;           // bytes of A.CAB kept (0: all)
    bool compareAsked = true;   // false: later files are asked before a failure ends the run
  };
  // Joins the file lists of several folders into a one-cabinet case. The number a CabFolderFiles
  // is built with is the folder index in its file records, so it must equal the position of the
  // matching entry in Layouts.
  auto one = [](std::vector<CabFolderFiles> Folders, std::vector<CabFolderSpec> Layouts) {
    CabSpec s;
    s.folders = std::move(Layouts);
    for (auto& f : Folders) s.files.insert(s.files.end(), f.files.begin(), f.files.end());
    return std::vector<CabSpec>{s};
  };
  std::vector<Case> cases;
  {
    CabFolderFiles f0{0}, f1{1}, f2{2};
    f0.AddMany("s\\f", 80);
    f1.AddMany("z\\f", 40);
    f1.Add("z\\empty.dat", "");
    // Attribute 0x21 is read-only plus archive, so the log of this file must end in " ro" in
    // either kind of run.
    f1.Add("z\\ro.txt", "read only", 0x21);
    f1.AddMany("z\\g", 10);
    f1.Add("z\\last0", "");
    f2.AddMany("b\\f", 5);
    f2.Add("big.bin", std::string(1536 * 1024, 'B'));
    f2.AddMany("b\\g", 10);
    cases.push_back({"stored and MSZIP folders: small files, a large one, empty and read-only ones",
                     one({f0, f1, f2}, {CabFolderOf(0, f0.data), CabFolderOf(1, f1.data),
                                        CabFolderOf(0, f2.data)})});
  }
  {
    CabFolderFiles f0{0};
    f0.AddMany("a\\f", 30);
    // The two names matter: prepare puts older files under both, and the exists handler refuses
    // only keep.txt.
    f0.Add("keep.txt", "new");
    f0.Add("over.txt", "new over");
    f0.AddMany("b\\f", 30);
    cases.push_back(
        {"an existing file declined, one replaced", one({f0}, {CabFolderOf(1, f0.data)})});
  }
  {
    CabFolderFiles f0{0};
    f0.AddMany("a\\f", 30);
    // The cabinet itself is sound; the failure comes from the hook installed by SetBehindRefusals
    // before the runs. The same goes for the members named nocreate.txt.
    f0.Add("fail.txt", std::string(2000, 'F'));
    f0.AddMany("b\\f", 30);
    cases.push_back(
        {"a write failure ends the run", one({f0}, {CabFolderOf(0, f0.data)}), 0, false});
  }
  {
    CabFolderFiles f0{0};
    f0.AddMany("a\\f", 30);
    f0.Add("nocreate.txt", "n");
    f0.AddMany("b\\f", 30);
    cases.push_back({"a create the system refuses", one({f0}, {CabFolderOf(0, f0.data)})});
  }
  {
    CabFolderFiles f0{0}, f1{1};
    f0.AddMany("a\\f", 60);
    f1.AddMany("b\\f", 60);
    // Follows 60 files, so it is files[60]. Its 6000 bytes exceed a 4096-byte block, so it must
    // reach into block offset / 4096 + 1. At offset 9000, for example, it starts in block 2 and
    // ends at 15000, inside block 3, which spans 12288 to 16383.
    f1.Add("b\\nocreate.txt", std::string(6000, 'n'));
    f1.AddMany("c\\f", 10);
    CabFolderSpec s0 = CabFolderOf(0, f0.data, 4096), s1 = CabFolderOf(1, f1.data, 4096);
    s0.blocks[s0.blocks.size() / 2].badSum = true;
    s1.blocks[s1.blocks.size() / 2].badSum = true;
    // The refused create draws from a bad block too.
    s1.blocks[f1.files[60].offset / 4096 + 1].badSum = true;
    cases.push_back({"bad checksums in the middle of folders", one({f0, f1}, {s0, s1})});
  }
  {
    CabFolderFiles f0{0}, f1{1}, f2{2}, f3{3};
    f0.AddMany("a\\f", 60);
    f1.AddMany("b\\f", 60);
    f2.AddMany("c\\f", 60);
    f2.Add("c\\nocreate.txt", std::string(6000, 'n'));
    f2.AddMany("c\\g", 10);
    f3.AddMany("d\\f", 20);
    CabFolderSpec s0 = CabFolderOf(0, f0.data, 4096), s1 = CabFolderOf(1, f1.data, 4096),
                  s2 = CabFolderOf(0, f2.data, 4096);
    CabBlockSpec& over = s0.blocks[s0.blocks.size() / 2];
    // One mismatch in each direction: this stored block holds 100 bytes more than it declares,
    // while the MSZIP block on the next line declares 4196 and is built from blocks of 4096.
    over.uncomp = int(over.data.size()) - 100;
    s1.blocks[s1.blocks.size() / 2].uncomp = 4096 + 100;
    // The refused create is open when its block turns out long.
    s2.blocks[f2.files[60].offset / 4096 + 1].uncomp = 4000;
    cases.push_back({"blocks of another length than they declare in the middle of folders",
                     one({f0, f1, f2, f3}, {s0, s1, s2, CabFolderOf(0, f3.data)})});
  }
  {
    CabFolderFiles f0{0}, f1{1}, f2{2};
    f0.AddMany("a\\f", 40);
    f1.AddMany("b\\f", 30);
    f1.Add("b\\nocreate.txt", std::string(6000, 'n'));
    f1.AddMany("b\\g", 30);
    f2.AddMany("c\\f", 10);
    // The block replaced below keeps the "CK" signature, but its first deflate byte 0x07 sets the
    // final bit and block type 3, which deflate reserves, so decoding fails at once.
    CabFolderSpec s1 = CabFolderOf(1, f1.data, 4096);
    // The block holds the end of a file the system refuses to create.
    s1.blocks[f1.files[30].offset / 4096 + 1] = {{'C', 'K', 0x07, 0, 0}, 4096};
    cases.push_back({"an MSZIP block that does not decode ends the run",
                     one({f0, f1, f2}, {CabFolderOf(0, f0.data), s1, CabFolderOf(0, f2.data)})});
  }
  {
    CabFolderFiles f0{0}, f1{1};
    f0.AddMany("a\\f", 40);
    f1.AddMany("b\\f", 60);
    Case c{"a cabinet cut inside a folder",
           one({f0, f1}, {CabFolderOf(0, f0.data, 4096), CabFolderOf(1, f1.data, 4096)})};
    // The full size is known only after building. The cut takes 3 * 4096 + 1000 = 13288 bytes off
    // the end, which is where the data of the last folder lies.
    c.cutTo = BuildCab(c.cabs[0]).size() - 3 * 4096 - 1000;
    cases.push_back(c);
  }
  // A set: small files, one going on in the next cabinet (its last block
  // split across the two), more small files of the folder and another
  // folder there.
  auto set = [](bool StoredFolder) {
    const uint16_t type = StoredFolder ? 0 : 1;
    CabFolderFiles a{0};
    a.AddMany("a\\f", 40);
    const std::string head(5000, 'h'), mid(700, 'm'), tail(900, 't');
    // The size is 5000 + 700 + 900 = 6600, and the offset is the end of the small files, because
    // the data of span.bin follows theirs in the folder.
    CabFileSpec span{"span.bin", uint32_t(head.size() + mid.size() + tail.size()),
                     uint32_t(a.data.size()), 0xFFFE};
    const size_t aData = a.data.size();
    CabSpec ca, cb;
    ca.setId = cb.setId = 5;
    ca.next = "B.CAB";
    ca.nextDisk = "Disk 2";
    cb.prev = "A.CAB";
    cb.index = 1;
    CabFolderSpec fa = CabFolderOf(type, a.data + head, 4096);
    // The cut below is made at 700 bytes of the stored form. For a stored folder that is exactly
    // mid; for MSZIP it is a point inside the packed block, so the halves mean nothing until
    // joined.
    const Bytes split = type == 1 ? MszipStored(ToBytes(mid + tail)) : ToBytes(mid + tail);
    fa.blocks.push_back({Bytes(split.begin(), split.begin() + std::ptrdiff_t(mid.size())), 0});
    ca.folders = {fa};
    ca.files = a.files;
    ca.files.push_back(span);
    CabFolderFiles b{0}, b1{1};
    // The filler stands for the part of the folder that came before, so that AddMany gives offsets
    // counted from the folder's start in A.CAB. It is removed again by the substr below and never
    // reaches the cabinet.
    b.data = std::string(aData + span.size, '-');
    b.AddMany("b\\f", 30);
    b1.AddMany("c\\f", 20);
    CabFolderSpec fb = CabFolderOf(type, b.data.substr(aData + span.size), 4096);
    // The rest of the split block has to be the first block here, and it declares the whole
    // decoded length, 700 + 900 = 1600.
    fb.blocks.insert(fb.blocks.begin(),
                     {Bytes(split.begin() + std::ptrdiff_t(mid.size()), split.end()),
                      int(mid.size() + tail.size())});
    cb.folders = {fb, CabFolderOf(1, b1.data)};
    span.folder = 0xFFFD;
    cb.files = {span};
    cb.files.insert(cb.files.end(), b.files.begin(), b.files.end());
    cb.files.insert(cb.files.end(), b1.files.begin(), b1.files.end());
    return std::vector<CabSpec>{ca, cb};
  };
  cases.push_back({"a set: a file going on in the next cabinet among small ones", set(true)});
  cases.push_back({"an MSZIP set: a file going on in the next cabinet", set(false)});
  {
    // Only A.CAB is written. The question about B.CAB goes into told together with the ends, so
    // the comparison also fixes its place among them.
    std::vector<CabSpec> cabs = set(true);
    cabs.pop_back();
    cases.push_back({"the next cabinet missing: asked once the files before it ended", cabs});
  }

  // Stays installed for all the written cases and is put back before the fixtures run. Nothing
  // between returns early, and the break below leaves only the loop, so the restore is reached.
  rtl::FaultHook old = SetBehindRefusals();
  auto exists = [](const std::string& Name, bool& Accept) { Accept = Name != "keep.txt"; };
  // Every run starts from the same two old files. Their date lies in 1998, before the 2020 limit,
  // so a kept file shows up with that exact date.
  auto prepare = [](const std::string& Out) {
    for (const char* name : {"keep.txt", "over.txt"}) {
      vortest::WriteText(Out + name, "old");
      rtl::FileSetTimes(Out + name, 0, 0, rtl::UnixTimeToFileTime(900000000));
    }
  };
  // The threaded run is repeated because the timing of the workers changes from one run to the
  // next, and a wrong order may show in only some of them.
  auto compare = [&](const std::string& Archive, bool CompareAsked, int Rounds) {
    ScratchDir serialOut;
    prepare(serialOut.path());
    const CabRunLog serial = LoggedCab(Archive, serialOut.path(), 0, exists);
    for (int round = 0; round < Rounds; ++round) {
      SCOPED_TRACE(round);
      ScratchDir out;
      prepare(out.path());
      const CabRunLog behind = LoggedCab(Archive, out.path(), 3, exists);
      EXPECT_EQ(behind.told, serial.told);
      if (CompareAsked) {
        EXPECT_EQ(behind.asked, serial.asked);
      }
      // Equal counts and a lookup of each serial file in the other map together prove that both
      // runs left the same files.
      EXPECT_EQ(behind.files.size(), serial.files.size());
      for (const auto& [name, stamp] : serial.files) {
        auto it = behind.files.find(name);
        EXPECT_TRUE(it != behind.files.end() && it->second == stamp)
            << name << ": " << stamp.substr(stamp.find('@')) << " vs "
            << (it == behind.files.end() ? "none" : it->second.substr(it->second.find('@')));
      }
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    for (size_t i = 0; i < c.cabs.size(); ++i) {
      Bytes cab = BuildCab(c.cabs[i]);
      if (i == 0 && c.cutTo) cab.resize(c.cutTo);
      // Index 0 becomes A.CAB and 1 becomes B.CAB, the name that the first cabinet of a set gives
      // as its next.
      vortest::WriteBytes(dir / std::string(1, char('A' + i)) + ".CAB", cab.data(), cab.size());
    }
    compare(dir / "A.CAB", c.compareAsked, 4);
    EXPECT_FALSE(HasFailure()) << "stopped at the first case that differs";
    if (HasFailure()) break;
  }
  rtl::SetFaultHook(old);
  // Real cabinets, LZX folders among them.
  for (const std::string& name : FixtureNames("cab", ".cab")) {
    SCOPED_TRACE(name);
    // No hook is active here, but prepare still puts its two files into each folder, so they
    // appear in both logs.
    compare(vortest::Fixture("cab/" + name), true, 2);
  }
}

TEST(CabChecksum, MatchesTheStoredSumsOfRealBlocks) {
  // Header bytes 4..7 and the data of the first block of mszip_lzx_qtm.cab
  // folder 0 hash to its stored 0x89927936; a 3-byte tail counts high first.
  EXPECT_EQ(CabChecksum("\x01\x02\x03", 3, 0), 0x010203u);
  // The first four bytes are read as a little-endian word, and the single byte left over is
  // combined with it by XOR.
  EXPECT_EQ(CabChecksum("\x01\x02\x03\x04\x05", 5, 0), 0x04030201u ^ 0x05u);
  Bytes cab = vortest::ReadBytes(vortest::Fixture("cab/mszip_lzx_qtm.cab"));
  // The block starts at 134 with its stored sum, followed by 4 bytes of lengths and 59 bytes of
  // data. The data is summed first, and the result seeds the sum over the lengths.
  uint32_t sum = CabChecksum(&cab[134 + 4], 4, CabChecksum(&cab[134 + 8], 59, 0));
  EXPECT_EQ(sum, rtl::GetU32(&cab[134]));
}

}  // namespace
