// TUnGZIP: every gzip fixture against the reference extractor's hashes,
// header flags and names, the other compressors under the same first byte,
// damaged and truncated members, and an output that would be the archive.
#include "extract/UnGZIP.h"

#include <gtest/gtest.h>

#include "tests/extract/CabTarBuild.inc"

namespace {

using vortest::ScratchDir;

// Extracts Archive into Dir (the archive's own folder, through an empty
// ExtractDir, when ArchiveFolder is set).
void RunGz(Recorder& Rec, const std::string& Archive, const std::string& Dir,
           TSetDate Date = OrigDate, bool ArchiveFolder = false) {
  TUnGZIP u;
  Rec.dir = Dir;
  Rec.Attach(u);
  u.SetArchiveFile(Archive);
  ASSERT_EQ(u.ArcType(), atGZip) << Archive;
  u.SetExtractDir(ArchiveFolder ? "" : Dir);
  u.SetSetDateTo(Date);
  u.Extract();
  u.SetSetDateTo(OrigDate);
  EXPECT_EQ(Rec.deactivates, 1);
}

std::string Write(const ScratchDir& D, const std::string& Name, const Bytes& B) {
  std::string p = D / Name;
  vortest::WriteBytes(p, B.data(), B.size());
  return p;
}

TEST(UnGZIP, FixturesExtractLikeTheReference) {
  auto names = FixtureNames("gzip", ".gz");
  ASSERT_FALSE(names.empty()) << "no fixtures";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string arc = vortest::Fixture("gzip/" + name);
    ScratchDir out;
    Recorder rec;
    RunGz(rec, arc, out.path());
    auto rows = ReadTsv(arc + ".sha256.tsv");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rec.Codes().empty());
    ASSERT_EQ(rec.ends.size(), 1u);
    EXPECT_EQ(rec.ends[0], std::make_pair(rows[0][0], true));
    EXPECT_EQ(rec.recNums, std::vector<int32_t>{1});
    auto bytes = vortest::ReadBytes(out / rows[0][0]);
    EXPECT_EQ(std::to_string(bytes.size()), rows[0][1]);
    EXPECT_EQ(Sha256Hex(bytes), rows[0][2]);
  }
}

// compress data under the gzip family's first byte: recognised, reported,
// no file left behind, no passing OnEnd.
TEST(UnGZIP, OtherCompressorsAreRefusedWithoutOutput) {
  ScratchDir out;
  Recorder rec;
  RunGz(rec, vortest::Fixture("gzip/sh_compress.Z"), out.path());
  EXPECT_EQ(rec.ends, (std::vector<std::pair<std::string, bool>>{{"sh_compress", false}}));
  EXPECT_TRUE(rec.HasError("sh_compress", 25200));
  EXPECT_FALSE(rec.HasError("", 26999));
  EXPECT_TRUE(ListFiles(out.path()).empty());
}

// Header variants made from one fixture: its flags, with optional fields
// inserted around the name, and members the component must not decode
// (which leaves the run with nothing done).
TEST(UnGZIP, HeaderFlags) {
  const Bytes orig = vortest::ReadBytes(vortest::Fixture("gzip/t.txt.gz"));
  ASSERT_EQ(orig[3], 0x08);  // a stored name, nothing else
  ScratchDir first;
  Recorder plain;
  RunGz(plain, vortest::Fixture("gzip/t.txt.gz"), first.path());
  const std::string expected = vortest::ReadText(first / "t.txt");
  ASSERT_FALSE(expected.empty());
  auto with = [&](uint8_t flags, const Bytes& beforeName, const Bytes& afterName) {
    const size_t nameEnd = size_t(std::find(orig.begin() + 10, orig.end(), 0) - orig.begin()) + 1;
    Bytes b;
    auto append = [&b](const uint8_t* p, size_t n) {
      for (size_t i = 0; i < n; ++i) b.push_back(p[i]);
    };
    append(orig.data(), 10);
    b[3] = flags;
    append(beforeName.data(), beforeName.size());
    append(orig.data() + 10, nameEnd - 10);
    append(afterName.data(), afterName.size());
    append(orig.data() + nameEnd, orig.size() - nameEnd);
    return b;
  };
  const Bytes extra = {6, 0, 'A', 'B', 2, 0, 'x', 'y'};
  const Bytes comment = ToBytes(std::string("a comment\0", 10));
  struct Case {
    const char* what;
    Bytes file;
    std::vector<int> codes;
    bool pass;
  } cases[] = {
      {"text hint", with(0x09, {}, {}), {}, true},
      {"extra field", with(0x0C, extra, {}), {}, true},
      {"comment", with(0x18, {}, comment), {}, true},
      {"all three", with(0x1D, extra, comment), {}, true},
      {"continuation", with(0x0A, {}, {}), {25162, 25117, 26999}, false},
      {"reserved bit", with(0x48, {}, {}), {25162, 25117, 26999}, false},
      {"encrypted", with(0x28, {}, {}), {25190, 25117, 26999}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir d, out;
    Recorder rec;
    RunGz(rec, Write(d, "t.txt.gz", c.file), out.path());
    EXPECT_EQ(rec.Codes(), c.codes);
    ASSERT_EQ(rec.ends.size(), 1u);
    EXPECT_EQ(rec.ends[0], std::make_pair(std::string("t.txt"), c.pass));
    if (c.pass) {
      EXPECT_EQ(vortest::ReadText(out / "t.txt"), expected);
    }
  }
}

TEST(UnGZIP, NamesDamageAndHostAnswers) {
  const Bytes named = vortest::ReadBytes(vortest::Fixture("gzip/sh_gzip_named.gz"));
  const Bytes noname = vortest::ReadBytes(vortest::Fixture("gzip/sh_gzip_noname.gz"));
  Bytes twoMembers = noname;
  twoMembers.insert(twoMembers.end(), named.begin(), named.end());
  Bytes flipped = named, cut = named;
  flipped[named.size() / 2] ^= 0x10;
  cut.erase(cut.begin() + long(named.size() / 2), cut.end() - 8);  // keep the trailer

  struct Case {
    const char* what;
    const char* file;  // archive name in the scratch folder
    Bytes bytes;
    const char* output;
    std::vector<int> codes;
    bool pass;
  } cases[] = {
      {"no stored name", "notes.txt.gz", noname, "notes.txt", {}, true},
      // The archive itself: never created, and nothing decoded.
      {"no dot at all", "plainname", noname, "plainname", {25134, 26999}, false},
      {"damaged data", "d.gz", flipped, "LARGE.TXT", {25117}, false},
      {"truncated data", "c.gz", cut, "LARGE.TXT", {25117}, false},
      {"two members", "two.gz", twoMembers, "two", {25117}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir d;
    std::string arc = Write(d, c.file, c.bytes);
    Recorder rec;
    RunGz(rec, arc, d.path(), OrigDate, true);
    EXPECT_EQ(rec.Codes(), c.codes);
    EXPECT_EQ(rec.ends, (std::vector<std::pair<std::string, bool>>{{c.output, c.pass}}));
    EXPECT_EQ(vortest::ReadBytes(arc), c.bytes) << "the archive is never written";
  }

  // The member's date comes from the header; CurDate keeps the time of
  // writing. sh_gzip_named.gz holds 2001-02-03 04:05:06 UTC.
  for (TSetDate date : {OrigDate, CurDate}) {
    ScratchDir out;
    Recorder rec;
    RunGz(rec, vortest::Fixture("gzip/sh_gzip_named.gz"), out.path(), date);
    TFileTime c, a, w;
    ASSERT_TRUE(rtl::FileGetTimes(out / "LARGE.TXT", c, a, w));
    TFileTime stored = rtl::UnixTimeToFileTime(981173106);
    // Local time goes through the zone bias of today and back through the
    // rules of 2001: they may differ by a daylight-saving hour.
    if (date == OrigDate) {
      EXPECT_LE(std::llabs(w - stored), 10000000LL * 3602);
    } else {
      EXPECT_GT(w - stored, 10000000LL * 3600 * 24 * 365);
    }
  }

  // OnBegin declining the member: nothing to do.
  ScratchDir out;
  Recorder rec;
  rec.begin = [](const std::string&, bool& x) { x = false; };
  RunGz(rec, vortest::Fixture("gzip/t.txt.gz"), out.path());
  EXPECT_EQ(rec.Codes(), std::vector<int>{26999});
  EXPECT_TRUE(rec.ends.empty());
  EXPECT_TRUE(ListFiles(out.path()).empty());
}

}  // namespace
