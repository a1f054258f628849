// TUnARJ, TUnLHA and TUnZOO: every fixture of the three families against
// the reference extractors' hashes, and fixtures changed at a few bytes for
// the cases no fixture shows (volumes, header levels, refused methods,
// damaged chains).
#include <gtest/gtest.h>

#include "decode/Crc.h"
#include "extract/Extractors.h"
#include "extract/UnARJ.h"
#include "extract/UnLHA.h"
#include "extract/UnZoo.h"
#include "tests/extract/CabTarBuild.inc"

namespace {

using vortest::ScratchDir;

struct TRun {
  std::string FileSpec = "*.*";
  bool StoredDirs = true;
};

// Extracts Archive into Dir with the type's extractor; returns the message
// of an exception that left Extract ("" when none did).
std::string RunOne(Recorder& Rec, const std::string& Archive, const std::string& Dir,
                   const TRun& How = {}, std::vector<std::string>* Volumes = nullptr) {
  TUnARJ probe;  // any extractor: detection is the frame's
  probe.SetArchiveFile(Archive);
  std::unique_ptr<TUnBase> u = NewExtractor(probe.ArcType());
  EXPECT_TRUE(u) << Archive;
  if (!u) return "no extractor";
  Rec.dir = Dir;
  Rec.Attach(*u);
  if (Volumes)
    u->OnError = [&Rec, Volumes](TObject*, const std::string& fn, const std::string& vol,
                                 int32_t code) {
      Rec.errors.emplace_back(Rel(fn, Rec.dir), code);
      Volumes->push_back(vol);
    };
  u->SetArchiveFile(Archive);
  u->SetExtractDir(Dir);
  u->SetUseStoredDirs(How.StoredDirs);
  u->SetFileSpec(How.FileSpec);
  try {
    u->Extract();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

std::string Write(const ScratchDir& D, const std::string& Name, const Bytes& B) {
  vortest::WriteBytes(D / Name, B.data(), B.size());
  return D / Name;
}

std::string FilePart(const std::string& Name) {
  size_t cut = Name.find_last_of('\\');
  return cut == std::string::npos ? Name : Name.substr(cut + 1);
}

TEST(UnArjLhaZoo, FixturesExtractLikeTheReference) {
  if (vortest::FixturesDir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* fixture;
    std::vector<int> codes;  // reported, in order
    int extraEnds;           // OnEnd calls beyond the hash rows
  };
  const Case cases[] = {
      {"arj/ARJ020B.ARJ", {}, 0},
      {"arj/bla.arj", {}, 0},
      {"arj/bla.unix.arj", {}, 0},
      {"arj/t.arj", {}, 0},
      {"arj/sh_arj_methods.arj", {}, 0},  // methods 0 to 4, a 0-byte file
      {"arj/sh_arj_comment.arj", {}, 0},
      {"arj/SHMULTI.ARJ", {}, 0},  // two files across three volumes
      {"arj/sh_arj_garbled.arj", {25190}, -2},
      {"lha/LH113.LZH", {}, 0},
      {"lha/lharc113_lh0.lzh", {}, 0},
      {"lha/lharc113_lh1.lzh", {}, 0},
      {"lha/lharc113_subdir.lzh", {}, 0},
      {"lha/lha213_lh5.lzh", {}, 0},
      {"lha/lha255e_subdir.lzh", {}, 0},
      {"lha/lha_amiga_122_lh4.lzh", {}, 0},
      {"lha/lha_os2_208_subdir.lzh", {}, 0},  // -lhd- entries pass silently
      {"lha/lha_unix114i_h2_lh5.lzh", {}, 0},
      {"lha/lhmelt_16536_h1_subdir.lzh", {}, 0},
      {"lha/sh_jlha_lh0_lv0.lzh", {}, 0},
      {"lha/sh_jlha_lh1_lv0.lzh", {}, 0},
      {"lha/sh_jlha_lh4_lv1.lzh", {}, 0},  // its CRC header stands before the folder
      {"lha/sh_jlha_lh5_lv1.lzh", {}, 0},
      {"lha/sh_jlha_lh5_lv2.lzh", {}, 0},
      {"lha/lha_unix114i_h0_lh6.lzh", {25200, 25117}, 0},
      {"lha/sh_jlha_lh6.lzh", {25200, 25117}, 0},
      {"lha/sh_jlha_lh7.lzh", {25200, 25117}, 0},
      {"sfx/lha213_sfx.exe", {}, 0},
      {"sfx/lha255e_sfx.exe", {}, 0},
      {"zoo/t.zoo", {}, 0},
      {"zoo/sample.zoo", {}, 0},
      {"zoo/SHLZW.ZOO", {}, 0},
      {"zoo/SHLZH.ZOO", {}, 0},
      {"zoo/SHSTORE.ZOO", {}, 0},
      {"zoo/SHDELCMT.ZOO", {}, 1},  // the deleted DATA.BIN is extracted too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string arc = vortest::Fixture(c.fixture);
    const bool zoo = std::string(c.fixture).compare(0, 4, "zoo/") == 0;
    ScratchDir out;
    Recorder rec;
    EXPECT_EQ(RunOne(rec, arc, out.path()), "");
    EXPECT_EQ(rec.Codes(), c.codes);
    EXPECT_EQ(rec.activates, 1);
    EXPECT_EQ(rec.deactivates, 1);
    const auto rows = ReadTsv(arc + ".sha256.tsv");
    EXPECT_EQ(int(rec.ends.size()), int(rows.size()) + c.extraEnds);
    if (!c.codes.empty()) {
      // Refused entries leave no file, and their OnEnd (if any) fails.
      for (auto& [name, pass] : rec.ends) EXPECT_FALSE(pass) << name;
      EXPECT_TRUE(ListFiles(out.path()).empty());
      continue;
    }
    for (const auto& row : rows) {
      // ZOO writes short names straight into the folder; a rooted name
      // lands inside it.
      std::string rel = zoo ? FilePart(row[0]) : row[0];
      if (rel[0] == '\\') rel.erase(0, 1);
      SCOPED_TRACE(rel);
      EXPECT_EQ(rec.Pass(rel), 1);
      const Bytes got = vortest::ReadBytes(out / Native(rel));
      EXPECT_EQ(std::to_string(got.size()), row[1]);
      EXPECT_EQ(Sha256Hex(got), row[2]);
    }
  }
}

// ---- ARJ

// The fixture's bytes with the header at Pos changed by Edit and its CRC
// made to match again.
Bytes EditArjHeader(Bytes B, size_t Pos, const std::function<void(uint8_t*)>& Edit) {
  const size_t n = rtl::GetU16(&B[Pos + 2]);
  Edit(&B[Pos]);
  rtl::PutU32(&B[Pos + 4 + n], Crc32Final(Crc32Update(kCrc32Init, &B[Pos + 4], n)));
  return B;
}

// Position of the file header whose name is Name.
size_t ArjHeaderOf(const Bytes& B, const std::string& Name) {
  for (size_t p = 0; p + 40 < B.size(); ++p)
    if (B[p] == 0x60 && B[p + 1] == 0xEA &&
        std::string(reinterpret_cast<const char*>(&B[p + 4 + B[p + 4]])) == Name)
      return p;
  ADD_FAILURE() << Name;
  return 0;
}

TEST(UnARJ, FileSpecHostAnswersAndRecNum) {
  if (vortest::FixturesDir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string arc = vortest::Fixture("arj/sh_arj_methods.arj");
  {
    // No wildcard: the run ends after the entry; the ones before it were
    // not matched.
    ScratchDir out;
    Recorder rec;
    RunOne(rec, arc, out.path(), {"README.TXT", true});
    EXPECT_EQ(rec.Codes(), (std::vector<int>{26900, 26900}));
    EXPECT_EQ(rec.ends, (std::vector<std::pair<std::string, bool>>{{"README.TXT", true}}));
    EXPECT_EQ(ListFiles(out.path()), std::set<std::string>{"README.TXT"});
  }
  {
    // RecNum is 1 + the entries extracted so far; declined ones are skipped.
    ScratchDir out;
    Recorder rec;
    rec.begin = [](const std::string& n, bool& x) { x = n != "LARGE.TXT"; };
    RunOne(rec, arc, out.path());
    EXPECT_EQ(rec.recNums, (std::vector<int32_t>{1, 2, 2, 3, 4}));
    EXPECT_EQ(rec.Codes(), std::vector<int>{26900});
    EXPECT_EQ(rec.ends.size(), 4u);
  }
  {
    // OnFileExists comes after OnBegin and may decline too.
    ScratchDir out;
    vortest::WriteText(out / "README.TXT", "keep");
    Recorder rec;
    rec.exists = [](const std::string&, bool& x) { x = false; };
    RunOne(rec, arc, out.path());
    EXPECT_EQ(rec.Codes(), std::vector<int>{26900});
    EXPECT_EQ(vortest::ReadText(out / "README.TXT"), "keep");
    EXPECT_EQ(rec.begins.size(), 5u);
  }
}

TEST(UnARJ, HeadersSearchAndRefusedEntries) {
  if (vortest::FixturesDir().empty()) GTEST_SKIP() << "no fixtures";
  const Bytes orig = vortest::ReadBytes(vortest::Fixture("arj/sh_arj_methods.arj"));
  const size_t leaf = ArjHeaderOf(orig, "SUB/DEEP/LEAF.TXT");
  const size_t readme = ArjHeaderOf(orig, "README.TXT");
  auto prefixed = [&](size_t Junk) {
    // Starts with a false mark, so that the file is still taken for ARJ.
    Bytes b(Junk + orig.size(), 'x');
    b[0] = 0x60, b[1] = 0xEA, b[2] = b[3] = 0xFF;
    std::copy(orig.begin(), orig.end(), b.begin() + long(Junk));
    return b;
  };
  // A DOS program of one 512-byte page with the archive right after it.
  Bytes sfx(512 + orig.size(), 0);
  sfx[0] = 'M', sfx[1] = 'Z', sfx[4] = 1;
  std::copy(orig.begin(), orig.end(), sfx.begin() + 512);
  Bytes badCrc = orig;
  badCrc[readme + 12] ^= 1;  // the date: only the header CRC notices
  struct Case {
    const char* what;
    Bytes file;
    std::vector<int> codes;
    size_t ends;
  } cases[] = {
      {"after 1000 bytes of other data", prefixed(1000), {}, 5},
      {"inside a self-extracting program", sfx, {}, 5},
      {"after 30000 bytes: beyond the search", prefixed(30000), {25139}, 0},
      {"method 4 of archiver version 1",
       EditArjHeader(orig, leaf, [](uint8_t* h) { h[5] = 1; }),
       {25200},
       4},
      {"method 5", EditArjHeader(orig, leaf, [](uint8_t* h) { h[9] = 5; }), {25200}, 4},
      {"minimum version 4", EditArjHeader(orig, leaf, [](uint8_t* h) { h[6] = 4; }), {25302}, 4},
      {"file type 4", EditArjHeader(orig, leaf, [](uint8_t* h) { h[10] = 4; }), {25202}, 4},
      {"folder entries pass", EditArjHeader(orig, leaf, [](uint8_t* h) { h[10] = 3; }), {}, 4},
      {"header CRC", badCrc, {25136}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir d, out;
    Recorder rec;
    RunOne(rec, Write(d, "a.arj", c.file), out.path());
    EXPECT_EQ(rec.Codes(), c.codes);
    EXPECT_EQ(rec.ends.size(), c.ends);
    for (auto& [name, pass] : rec.ends) EXPECT_TRUE(pass) << name;
    EXPECT_EQ(rec.deactivates, 1);
  }
}

// The three volumes copied into a scratch folder, the first part of
// DATA.BIN (stored, in SHMULTI.A01) changed when Damage is set.
void CopyVolumes(const ScratchDir& D, bool Damage, bool WithLast) {
  for (const char* v : {"SHMULTI.ARJ", "SHMULTI.A01", "SHMULTI.A02"}) {
    if (!WithLast && std::string(v) == "SHMULTI.A02") continue;
    Bytes b = vortest::ReadBytes(vortest::Fixture(std::string("arj/") + v));
    if (Damage && std::string(v) == "SHMULTI.A01") b[b.size() - 100] ^= 0x55;
    Write(D, v, b);
  }
}

TEST(UnARJ, Volumes) {
  if (vortest::FixturesDir().empty()) GTEST_SKIP() << "no fixtures";
  {
    // A damaged first part fails the file even though its last part
    // matches its own CRC.
    ScratchDir d, out;
    CopyVolumes(d, true, true);
    Recorder rec;
    RunOne(rec, d / "SHMULTI.ARJ", out.path());
    EXPECT_EQ(rec.Pass("LARGE.TXT"), 1);
    EXPECT_EQ(rec.Pass("DATA.BIN"), 0);
    EXPECT_EQ(rec.Pass("README.TXT"), 1);
    EXPECT_EQ(rec.Codes(), std::vector<int>{25117});
  }
  {
    // The last volume missing: reported, looked for once more, then the
    // run ends.
    ScratchDir d, out;
    CopyVolumes(d, false, false);
    Recorder rec;
    std::vector<std::string> volumes;
    RunOne(rec, d / "SHMULTI.ARJ", out.path(), {}, &volumes);
    EXPECT_EQ(rec.Pass("LARGE.TXT"), 1);
    EXPECT_EQ(rec.Codes(), (std::vector<int>{25903, 25132}));
    EXPECT_EQ(volumes, (std::vector<std::string>{"2", "2"}));
    EXPECT_EQ(rec.errors[0].first, Rel(d / "SHMULTI.A02", out.path()));
  }
  {
    // Skipped continued files move the walk through the volumes; their
    // continuation parts are reported as skipped, not extracted.
    ScratchDir d, out;
    CopyVolumes(d, false, true);
    Recorder rec;
    std::vector<std::string> volumes;
    RunOne(rec, d / "SHMULTI.ARJ", out.path(), {"README.TXT", true}, &volumes);
    EXPECT_EQ(rec.Codes(), (std::vector<int>{26900, 26900, 26900, 26900}));
    EXPECT_EQ(volumes, (std::vector<std::string>{"0", "1", "1", "2"}));
    EXPECT_EQ(rec.ends, (std::vector<std::pair<std::string, bool>>{{"README.TXT", true}}));
    EXPECT_EQ(ListFiles(out.path()), std::set<std::string>{"README.TXT"});
  }
}

// ---- LHA

TEST(UnLHA, MethodsLevelsAndFolders) {
  if (vortest::FixturesDir().empty()) GTEST_SKIP() << "no fixtures";
  const Bytes lh6 = vortest::ReadBytes(vortest::Fixture("lha/lha_unix114i_h0_lh6.lzh"));
  const Bytes lh1 = vortest::ReadBytes(vortest::Fixture("lha/lharc113_lh1.lzh"));
  const Bytes lh0 = vortest::ReadBytes(vortest::Fixture("lha/lharc113_lh0.lzh"));
  const Bytes empty = vortest::ReadBytes(vortest::Fixture("lha/sh_jlha_lh0_lv0.lzh"));
  ASSERT_EQ(lh6.back(), 0);  // the end mark
  // The -lh6- entry first, then an -lh1- one.
  Bytes twoEntries(lh6.begin(), lh6.end() - 1);
  twoEntries.insert(twoEntries.end(), lh1.begin(), lh1.end());
  // Level 0 with 5 bytes of host data after the CRC: still level 0 (byte
  // 20), the data start after them.
  Bytes hostData = lh0;
  ASSERT_EQ(hostData[20], 0);
  const size_t crcEnd = 24 + hostData[21];
  const Bytes unixArea = ToBytes("U\x01\x02\x03\x04");
  hostData.insert(hostData.begin() + long(crcEnd), unixArea.begin(), unixArea.end());
  hostData[0] = uint8_t(hostData[0] + 5);
  // A 0-byte entry as -lh1-: an empty file whose CRC (0) passes.
  Bytes emptyLh1 = empty;
  const Bytes emptyName = ToBytes("EMPTY.DAT");
  const size_t at =
      size_t(std::search(empty.begin(), empty.end(), emptyName.begin(), emptyName.end()) -
             empty.begin()) -
      22;
  ASSERT_EQ(std::string(empty.begin() + long(at) + 2, empty.begin() + long(at) + 7), "-lh0-");
  ASSERT_EQ(rtl::GetU32(&empty[at + 11]), 0u);
  emptyLh1[at + 5] = '1';
  // -lz5- is not -lh5-.
  Bytes lz5 = lh0;
  lz5[4] = 'z';
  lz5[5] = '5';
  struct Case {
    const char* what;
    Bytes file;
    std::vector<int> codes;
    std::vector<std::pair<std::string, bool>> ends;
  } cases[] = {
      {"refused, then the next entry",
       twoEntries,
       {25200, 25117},
       {{"gpl-2", false}, {"GPL-2", true}}},
      {"level 0 with host data", hostData, {}, {{"GPL-2.GZ", true}}},
      {"empty -lh1- entry", emptyLh1, {}, {{"README.TXT", true}, {"EMPTY.DAT", true}}},
      {"-lz5- refused", lz5, {25200, 25117}, {{"GPL-2.GZ", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir d, out;
    Recorder rec;
    EXPECT_EQ(RunOne(rec, Write(d, "a.lzh", c.file), out.path()), "");
    EXPECT_EQ(rec.Codes(), c.codes);
    EXPECT_EQ(rec.ends, c.ends);
    std::set<std::string> files;
    for (auto& [name, pass] : c.ends)
      if (pass) files.insert(name);
    EXPECT_EQ(ListFiles(out.path()), files) << "a refused method leaves no file";
  }

  // -lh0- declaring one byte less than it stores: the output stops at the
  // declared size and the entry fails.
  {
    Bytes shorter = lh0;
    const uint32_t declared = rtl::GetU32(&shorter[11]) - 1;
    rtl::PutU32(&shorter[11], declared);
    uint8_t sum = 0;
    for (size_t i = 2; i < size_t(2 + shorter[0]); ++i) sum = uint8_t(sum + shorter[i]);
    shorter[1] = sum;
    ScratchDir d, out;
    Recorder rec;
    EXPECT_EQ(RunOne(rec, Write(d, "a.lzh", shorter), out.path()), "");
    EXPECT_EQ(rec.Codes(), std::vector<int>{25117});
    EXPECT_EQ(rec.Pass("GPL-2.GZ"), 0);
    EXPECT_EQ(vortest::ReadBytes(out / "GPL-2.GZ").size(), declared);
  }

  // -lhd- entries make their folder with stored folders, nothing without.
  for (bool stored : {true, false}) {
    ScratchDir out;
    Recorder rec;
    RunOne(rec, vortest::Fixture("lha/lha_os2_208_subdir.lzh"), out.path(), {"*.*", stored});
    EXPECT_EQ(rec.Codes(), std::vector<int>{});
    EXPECT_EQ(rtl::DirectoryExists(out / "subdir"), stored);
    EXPECT_EQ(rec.ends.size(), 1u);
  }
}

TEST(UnLHA, AnOutputThatCannotBeCreatedDropsOnlyItsEntry) {
  if (vortest::FixturesDir().empty()) GTEST_SKIP() << "no fixtures";
  ScratchDir out;
  ASSERT_TRUE(rtl::ForceFolders(out / "LARGE.TXT"));
  Recorder rec;
  RunOne(rec, vortest::Fixture("lha/sh_jlha_lh5_lv1.lzh"), out.path());
  EXPECT_EQ(rec.Codes(), std::vector<int>{25134});
  EXPECT_EQ(rec.Pass("LARGE.TXT"), -1);
  EXPECT_EQ(rec.ends.size(), 2u);
  // RecNum counts the entries extracted so far.
  EXPECT_EQ(rec.recNums, (std::vector<int32_t>{1, 1, 2}));
}

// ---- ZOO

TEST(UnZOO, ChainsNamesAndMethods) {
  if (vortest::FixturesDir().empty()) GTEST_SKIP() << "no fixtures";
  const Bytes orig = vortest::ReadBytes(vortest::Fixture("zoo/SHSTORE.ZOO"));
  const uint32_t first = rtl::GetU32(&orig[24]);
  auto edited = [&](const std::function<void(uint8_t*)>& Edit) {
    Bytes b = orig;
    Edit(&b[first]);
    return b;
  };
  const std::string firstName(reinterpret_cast<const char*>(&orig[first + 38]));
  struct Case {
    const char* what;
    Bytes file;
    std::string raised;
    size_t ends;
    std::string output;  // a file that must exist afterwards ("" none)
  } cases[] = {
      {"an entry pointing at itself", edited([&](uint8_t* e) { rtl::PutU32(e + 6, first); }), "", 1,
       firstName},
      {"a name leading out of the folder",
       edited([](uint8_t* e) { std::memcpy(e + 38, "..\\EVIL.TXT", 12); }), "", 2, "EVIL.TXT"},
      {"a drive in the name", edited([](uint8_t* e) { std::memcpy(e + 38, "C:\\EVIL.TXT", 12); }),
       "", 2, "EVIL.TXT"},
      {"method 3", edited([](uint8_t* e) { e[5] = 3; }), "", 1, ""},
      {"a wrong tag", edited([](uint8_t* e) { e[0] ^= 1; }), "Bad file header", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir d;
    const std::string out = d / Native("out\\");
    ASSERT_TRUE(rtl::ForceFolders(out));
    Recorder rec;
    EXPECT_EQ(RunOne(rec, Write(d, "a.zoo", c.file), out), c.raised);
    EXPECT_EQ(rec.ends.size(), c.ends);
    if (!c.output.empty()) {
      EXPECT_TRUE(rtl::FileExists(out + c.output));
    }
    for (const std::string& f : ListFiles(d.path()))
      EXPECT_TRUE(f == "a.zoo" || f.compare(0, 4, "out\\") == 0) << f;
  }

  // Offsets that do not cancel: raised before OnActivate, no OnDeactivate.
  Bytes bad = orig;
  bad[28] ^= 1;
  ScratchDir d, out;
  Recorder rec;
  EXPECT_EQ(RunOne(rec, Write(d, "a.zoo", bad), out.path()), "Bad file header");
  EXPECT_EQ(rec.activates, 0);
  EXPECT_EQ(rec.deactivates, 0);

  // OnBegin declining everything: no file, no OnEnd.
  ScratchDir out2;
  Recorder none;
  none.begin = [](const std::string&, bool& x) { x = false; };
  RunOne(none, vortest::Fixture("zoo/SHLZW.ZOO"), out2.path());
  EXPECT_TRUE(none.ends.empty());
  EXPECT_TRUE(ListFiles(out2.path()).empty());
  EXPECT_EQ(none.recNums, std::vector<int32_t>(none.recNums.size(), 0));
}

}  // namespace
