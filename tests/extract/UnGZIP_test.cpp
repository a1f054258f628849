// TUnGZIP: every gzip fixture against the reference extractor's hashes,
// header flags and names, the other compressors under the same first byte,
// damaged and truncated members, files of several members and what may
// follow the last one, and an output that would be the archive.
#include "extract/UnGZIP.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
      // Both members, each checked by its own trailer (MembersOneAfterAnother).
      {"two members", "two.gz", twoMembers, "two", {}, true},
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

// The data of one gzip fixture as the single-member test checks it
// against the reference hashes.
Bytes Decoded(const std::string& Fixture) {
  TUnGZIP u;
  u.SetArchiveFile(vortest::Fixture("gzip/" + Fixture));
  u.SetMemoryOutput(size_t(1) << 24);
  Bytes data;
  u.OnEnd = [&](TObject*, const std::string&, bool Pass) {
    EXPECT_TRUE(Pass) << Fixture;
    data.assign(u.MemoryOutput().begin(), u.MemoryOutput().end());
  };
  u.Extract();
  return data;
}

#ifndef _WIN32
// gzip -dc's output for Archive, when gzip is on PATH (a peer the native
// build compares with); false without it.
bool GzipDc(const ScratchDir& D, const std::string& Archive, Bytes& Out) {
  if (std::system("command -v gzip > /dev/null 2>&1") != 0) return false;
  const std::string out = D / "gzip-dc.out";
  std::system(("gzip -dc '" + Archive + "' > '" + out + "' 2> /dev/null").c_str());
  Out = vortest::ReadBytes(out);
  return true;
}
#endif

// Members one after another extract as the concatenation of their data,
// each against its own trailer; zero padding after the last is ignored,
// other bytes are ignored and told; a later member that is damaged, cut or
// not decodable fails the output.
TEST(UnGZIP, MembersOneAfterAnother) {
  auto file = [](const char* F) {
    return vortest::ReadBytes(vortest::Fixture("gzip/" + std::string(F)));
  };
  const Bytes named = file("sh_gzip_named.gz"), noname = file("sh_gzip_noname.gz"),
              empty = file("sh_gzip_empty.gz"), comment = file("sh_pigz_comment.gz"),
              fextra = file("sh_dictzip_fextra.gz"), big = file("GZIP113.GZ");
  const Bytes dNamed = Decoded("sh_gzip_named.gz"), dNoname = Decoded("sh_gzip_noname.gz"),
              dComment = Decoded("sh_pigz_comment.gz"), dFextra = Decoded("sh_dictzip_fextra.gz"),
              dBig = Decoded("GZIP113.GZ");
  auto cat = [](std::initializer_list<Bytes> Parts) {
    Bytes b;
    for (const Bytes& p : Parts) b.insert(b.end(), p.begin(), p.end());
    return b;
  };
  auto changed = [](Bytes B, size_t At, uint8_t Xor) {
    B[At] ^= Xor;
    return B;
  };
  const Bytes zeros(1000, 0), garbage = ToBytes("garbage!\n");
  using T = TUnGZIP::TTail;
  struct Case {
    const char* what;
    Bytes file;
    Bytes data;  // the output (for a failure: what must not pass)
    std::vector<int> codes;
    bool pass;
    T tail;
    int32_t members;
  } cases[] = {
      {"two members", cat({named, noname}), cat({dNamed, dNoname}), {}, true, T::None, 2},
      {"five, one empty",
       cat({noname, empty, comment, fextra, big}),
       cat({dNoname, dComment, dFextra, dBig}),
       {},
       true,
       T::None,
       5},
      {"zero padding", cat({named, noname, zeros}), cat({dNamed, dNoname}), {}, true, T::Zeros, 2},
      {"one member, padded", cat({big, zeros}), dBig, {}, true, T::Zeros, 1},
      {"trailing garbage",
       cat({named, noname, garbage}),
       cat({dNamed, dNoname}),
       {},
       true,
       T::Garbage,
       2},
      {"garbage after zeros", cat({named, zeros, garbage}), dNamed, {}, true, T::Garbage, 1},
      {"later member damaged",
       cat({named, changed(noname, noname.size() / 2, 0x10)}),
       {},
       {25117},
       false,
       T::None,
       1},
      {"later member cut short",
       cat({named, Bytes(noname.begin(), noname.begin() + 300)}),
       {},
       {25117},
       false,
       T::None,
       1},
      {"later header cut short",
       cat({named, Bytes(noname.begin(), noname.begin() + 6)}),
       {},
       {25117},
       false,
       T::None,
       1},
      {"later CRC wrong",
       cat({named, changed(noname, noname.size() - 8, 1)}),
       {},
       {25117},
       false,
       T::None,
       1},
      {"later size wrong",
       cat({named, changed(noname, noname.size() - 4, 1)}),
       {},
       {25117},
       false,
       T::None,
       1},
      {"first CRC wrong",
       cat({changed(named, named.size() - 8, 1), noname}),
       {},
       {25117},
       false,
       T::None,
       0},
      {"later member encrypted",
       cat({named, changed(noname, 3, 0x20)}),
       {},
       {25190, 25117},
       false,
       T::None,
       1},
      {"later member multi-part",
       cat({named, changed(noname, 3, 0x02)}),
       {},
       {25162, 25117},
       false,
       T::None,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir d;
    const std::string arc = Write(d, "m.gz", c.file);
    Recorder rec;
    TUnGZIP u;
    rec.dir = d.path();
    rec.Attach(u);
    u.SetArchiveFile(arc);
    u.SetExtractDir(d.path());
    u.Extract();
    EXPECT_EQ(rec.Codes(), c.codes);
    ASSERT_EQ(rec.ends.size(), 1u);
    EXPECT_EQ(rec.ends[0].second, c.pass);
    EXPECT_EQ(u.Members(), c.members);
    EXPECT_EQ(u.Tail(), c.tail);
    const size_t after = c.tail == T::None                ? 0
                         : c.tail == T::Zeros             ? zeros.size()
                         : c.data.size() == dNamed.size() ? zeros.size() + garbage.size()
                                                          : garbage.size();
    EXPECT_EQ(u.TailOffset(), c.tail == T::None ? -1 : int64_t(c.file.size() - after));
    if (!c.pass) continue;
    const Bytes got = vortest::ReadBytes(d / rec.ends[0].first);  // the first member's name
    EXPECT_TRUE(got == c.data) << got.size() << " bytes, expected " << c.data.size();
#ifndef _WIN32
    Bytes peer;
    if (GzipDc(d, arc, peer)) {
      EXPECT_TRUE(got == peer) << "differs from gzip -dc";
    }
#endif
  }
}

}  // namespace
