// The PE/NE resource reader: string tables, resources by id and by name,
// language choice, and hostile images.
#include <gtest/gtest.h>

#include "archive/ExeResources.h"
#include "tests/archive/FrameTestUtil.h"
#include "tests/common/TestUtil.h"

namespace {

using frametest::Bytes;
using frametest::TRes;

// Holds the bytes as a stream and a reader over it (the reader takes the
// stream's size when it is made, so the bytes come first).
struct Image {
  static TMemoryStream& Fill(TMemoryStream& M, const Bytes& B) {
    // An empty vector may return a null data pointer, so nothing is written for the empty image.
    if (!B.empty()) M.WriteBuffer(B.data(), int64_t(B.size()));
    // Writing leaves the position at the end; the reader is to begin at the first byte.
    M.SetPosition(0);
    return M;
  }
  explicit Image(const Bytes& B) : reader(Fill(mem, B), 4096) {}
  // Must stay declared before reader. Members are built in declaration order, and the initialiser
  // of reader already fills mem.
  TMemoryStream mem;
  TBufferedReader reader;
};

std::string Str(TExeResources& R, uint16_t Id) {
  std::string s;
  return R.LoadString(Id, s) ? s : "<none>";
}

// A string block holds 16 ids, block n starting at (n - 1) * 16. Entry 1 of block 2 is therefore
// id 17, and id 40 would need block 40 / 16 + 1 = 3, which is not stored. Wide selects the
// two-byte text of PE; NE uses single bytes.
std::vector<TRes> StringsAndCustom(bool Wide) {
  return {
      {kRtString, 1, 0x409, frametest::StringBlock({{1, "15360"}, {2, "$3C00"}, {3, ""}}, Wide)},
      {kRtString, 2, 0x409, frametest::StringBlock({{1, "seventeen"}}, Wide)},
      {"CUSTOM", "Thing", 0x409, Bytes{1, 2, 3, 4, 5}},
      {kRtVersion, 1, 0x409, Bytes(52, 0xAB)},
  };
}

TEST(ExeResources, ReadsStringsAndResourcesOfEveryFormat) {
  struct Case {
    const char* name;
    Bytes image;
    TExeFormat format;
  } cases[] = {
      {"PE32", frametest::PeImage(StringsAndCustom(true)), TExeFormat::PE},
      {"PE32+", frametest::PeImage(StringsAndCustom(true), true), TExeFormat::PE},
      {"NE", frametest::NeImage(StringsAndCustom(false)), TExeFormat::NE},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image img(c.image);
    TExeResources r(img.reader);
    EXPECT_EQ(r.Format(), c.format);
    ASSERT_TRUE(r.HasResources());
    EXPECT_EQ(Str(r, 1), "15360");
    EXPECT_EQ(Str(r, 2), "$3C00");
    EXPECT_EQ(Str(r, 3), "");  // stored empty: found, empty
    EXPECT_EQ(Str(r, 4), "");  // not stored in a present block: empty too
    EXPECT_EQ(Str(r, 17), "seventeen");
    EXPECT_EQ(Str(r, 40), "<none>");  // block 3 is missing
    Bytes got;
    ASSERT_TRUE(r.Find("custom", "THING", got));  // names ignore case
    if (c.format == TExeFormat::PE) {
      EXPECT_EQ(got, (Bytes{1, 2, 3, 4, 5}));
    } else {
      ASSERT_GE(got.size(), 5u);  // NE lengths are rounded to the alignment
      EXPECT_EQ(Bytes(got.begin(), got.begin() + 5), (Bytes{1, 2, 3, 4, 5}));
    }
    EXPECT_TRUE(r.Find(kRtVersion, 1, got));
    EXPECT_GE(got.size(), 52u);
    // "Thin" is a prefix of the stored "Thing", so a name has to match in full length.
    EXPECT_FALSE(r.Find("CUSTOM", "Thin", got));
    EXPECT_FALSE(r.Find(kRtVersion, 2, got));
    // got held the version data before the failed lookups, so this shows that a failed Find
    // empties its output.
    EXPECT_TRUE(got.empty());
  }
}

TEST(ExeResources, PrefersNeutralThenUsEnglishThenTheFirstLanguage) {
  // Each language gets its own text under the same id, so the string read back tells which
  // language was chosen.
  auto block = [](const char* s) { return frametest::StringBlock({{1, s}}, true); };
  struct Case {
    std::vector<TRes> rs;
    const char* expected;
  } cases[] = {
      {{{kRtString, 1, 0x407, block("de")}, {kRtString, 1, 0x40C, block("fr")}}, "de"},
      {{{kRtString, 1, 0x407, block("de")}, {kRtString, 1, 0x409, block("en")}}, "en"},
      {{{kRtString, 1, 0x409, block("en")}, {kRtString, 1, 0x000, block("neutral")}}, "neutral"},
  };
  for (auto& c : cases) {
    Image img(frametest::PeImage(c.rs));
    TExeResources r(img.reader);
    EXPECT_EQ(Str(r, 1), c.expected);
  }
}

TEST(ExeResources, NonExecutablesAndPlainDosProgramsHaveNoResources) {
  struct Case {
    const char* name;
    Bytes bytes;
    // Recognising the format and having resources are separate: a DOS program, even just the two
    // letters MZ, is Dos but has nothing to find.
    TExeFormat format;
  } cases[] = {
      {"empty", {}, TExeFormat::None},
      {"zip", frametest::MiniZip(), TExeFormat::None},
      {"DOS stub", frametest::DosHeader(1000), TExeFormat::Dos},
      {"lone MZ", {'M', 'Z'}, TExeFormat::Dos},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image img(c.bytes);
    TExeResources r(img.reader);
    EXPECT_EQ(r.Format(), c.format);
    EXPECT_FALSE(r.HasResources());
    EXPECT_EQ(Str(r, 1), "<none>");
  }
}

// Damage one field of a valid image; the reader must neither crash nor
// read past the file, and may find nothing.
TEST(ExeResources, SurvivesDamagedFields) {
  Bytes pe = frametest::PeImage(StringsAndCustom(true));
  // Offsets into the image as PeImage lays it out: new header at 64, plus 4 signature and 20 file
  // header bytes gives 88. The PE32 directories follow at 96 and the section table after 224
  // bytes; the resource tree starts at 0x200. A change to that builder's layout would move the
  // damage to other fields.
  const size_t opt = 88, dirs = opt + 96, sec = opt + 224, tree = 0x200;
  struct Case {
    const char* name;
    size_t at;
    // In a tree entry the top bit marks a subdirectory, so 0x80000000 leads back to offset 0, the
    // root, and forms a loop; 0x10 without that bit is taken as a leaf.
    uint32_t value;
    int width;
  } cases[] = {
      {"new header past the end", 60, 0x7FFFFFF0, 4},
      {"optional header size huge", 84, 0xFFFF, 2},
      {"section count huge", 70, 0xFFFF, 2},
      {"resource RVA outside every section", dirs + 16, 0x90000, 4},
      {"raw data past the end", sec + 20, 0x7FFFFF00, 4},
      {"raw size huge", sec + 16, 0xFFFFFFF0, 4},
      {"root entry count huge", tree + 14, 0xFFFF, 2},
      {"type directory points at the root", tree + 16 + 4, 0x80000000, 4},
      {"type entry points at a leaf", tree + 16 + 4, 0x00000010, 4},
      {"name offset past the tree", tree + 16, 0xFFFFFFFF, 4},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = pe;
    if (c.width == 2)
      frametest::Put16(b, c.at, uint16_t(c.value));
    else
      frametest::Put32(b, c.at, c.value);
    Image img(b);
    TExeResources r(img.reader);
    std::string s;
    // The result is ignored on purpose of the case: found and not found are both acceptable, as
    // long as the call returns.
    r.LoadString(1, s);
    Bytes got;
    r.Find("CUSTOM", "Thing", got);
    EXPECT_LE(got.size(), b.size());
  }

  // A data entry whose size runs past its section is refused outright.
  size_t entry = 0;
  // A data entry begins with its RVA and then its size. Size 5 is that of the CUSTOM data, and an
  // RVA from 0x1000 to 0x1FFF rules out other fields that merely hold a 5. 0 means not found.
  for (size_t at = tree; at + 8 <= pe.size() && !entry; at += 4)
    if (rtl::GetU32(&pe[at + 4]) == 5 && rtl::GetU32(&pe[at]) / 0x1000 == 1) entry = at;
  ASSERT_NE(entry, 0u) << "the CUSTOM data entry";
  // The first size wraps when added in 32 bits: 0xFFFFFF00 + 0x1000 becomes 0xF00, which looks
  // small. The second does not wrap and is simply too large.
  for (uint32_t size : {0xFFFFFF00u, 0x10000u}) {
    Bytes b = pe;
    frametest::Put32(b, entry + 4, size);
    Image img(b);
    TExeResources r(img.reader);
    Bytes got;
    EXPECT_FALSE(r.Find("CUSTOM", "Thing", got)) << size;
    EXPECT_EQ(Str(r, 1), "15360");  // the rest stays readable
  }

  // Every truncation of valid images.
  for (const Bytes& full : {pe, frametest::NeImage(StringsAndCustom(false))}) {
    // Tries the lengths 0, 7, 14 and so on; the odd step makes cuts fall at even and odd offsets
    // within fields.
    for (size_t n = 0; n < full.size(); n += 7) {
      Image img(Bytes(full.begin(), full.begin() + long(n)));
      TExeResources r(img.reader);
      std::string s;
      // A cut image may still yield the string, but then it must be complete, not a shortened
      // "153".
      if (r.LoadString(1, s)) {
        EXPECT_EQ(s, "15360");
      }
    }
  }
}

TEST(ExeResources, HostileNeTablesEnd) {
  Bytes ne = frametest::NeImage(StringsAndCustom(false));
  struct Case {
    const char* name;
    // The field at 64 + 36 holds the resource table's offset within the new header, and the table
    // at 128 opens with the alignment shift. Shifting a 32-bit value by 40 would be undefined in
    // C++, so such a shift must not be applied as it stands.
    size_t at;
    uint16_t value;
  } cases[] = {
      {"alignment shift too large", 128, 40},
      {"type count huge", 132, 0xFFFF},
      {"resource offset past the end", 136, 0xFFFF},
      {"table offset past the end", 64 + 36, 0xFFF0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = ne;
    frametest::Put16(b, c.at, c.value);
    Image img(b);
    TExeResources r(img.reader);
    std::string s;
    // Fails only when a wrong string is returned; finding nothing is fine.
    EXPECT_FALSE(r.LoadString(1, s) && s != "15360");
  }
}

TEST(ExeResources, ReadsTheStringOfARealSelfExtractor) {
  Bytes b = vortest::ReadBytes(vortest::Fixture("sfx/sh_pe_strres_zip.exe"));
  ASSERT_FALSE(b.empty());
  Image img(b);
  TExeResources r(img.reader);
  EXPECT_EQ(r.Format(), TExeFormat::PE);
  EXPECT_EQ(Str(r, 1), "15360");
  EXPECT_EQ(Str(r, 2), "");
}

}  // namespace
