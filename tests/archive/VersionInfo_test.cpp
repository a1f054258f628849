// The version-resource reader: both block forms, the first translation's
// table, the fixed version numbers, a real PE file, and damaged resources.
#include <gtest/gtest.h>

#include "archive/VersionInfo.h"
#include "tests/archive/FrameTestUtil.h"
#include "tests/common/TestUtil.h"

namespace {

using frametest::Bytes;
using V = TVersionInfoResource;

// One block of a version resource, children included. Text values count
// their characters (and the NUL) in the wide form unless ValueBytes, as
// some writers do, counts bytes.
struct TBlockSpec {
  std::string key;
  // Raw bytes, already encoded for one form: Build does not convert them, so a spec made with
  // Str(..., Wide) must be built with the same Wide.
  Bytes value;
  // Sets the type word in the wide form and, there, the unit in which the value length is counted.
  bool text = false;
  std::vector<TBlockSpec> children;
  bool valueBytes = false;
};

// Pads relative to the start of B. That also holds for nested blocks, because Build appends each
// child at a multiple of 4.
void Pad4(Bytes& B) {
  while (B.size() % 4) B.push_back(0);
}

// Lays out header, key, value and children, recursing for each child. The wide header has three
// 16-bit words (block length, value length, type); the narrow one lacks the type. The header stays
// zero until the end, since the block length is known only once the children are in.
Bytes Build(const TBlockSpec& S, bool Wide) {
  Bytes b(Wide ? 6 : 4, 0);
  for (char c : S.key) {
    b.push_back(uint8_t(c));
    if (Wide) b.push_back(0);
  }
  b.push_back(0);
  if (Wide) b.push_back(0);
  Pad4(b);
  frametest::Append(b, S.value);
  // A wide "Halvane" takes 16 bytes with its NUL and is counted as 8, or as 16 with valueBytes.
  // Padding is never counted, as the size comes from S.value and not from b.
  size_t units = Wide && S.text && !S.valueBytes ? S.value.size() / 2 : S.value.size();
  Pad4(b);
  for (const TBlockSpec& c : S.children) {
    frametest::Append(b, Build(c, Wide));
    Pad4(b);
  }
  // The length covers the children and the padding after the last one, so a parent can step from
  // child to child by length alone.
  frametest::Put16(b, 0, uint16_t(b.size()));
  frametest::Put16(b, 2, uint16_t(units));
  if (Wide) frametest::Put16(b, 4, S.text ? 1 : 0);
  return b;
}

// The value includes its NUL, so an empty Text still gives a value of one character, not a missing
// one.
TBlockSpec Str(const std::string& Key, const std::string& Text, bool Wide) {
  Bytes v;
  for (char c : Text) {
    v.push_back(uint8_t(c));
    if (Wide) v.push_back(0);
  }
  v.push_back(0);
  if (Wide) v.push_back(0);
  return {Key, v, true, {}};
}

// Only the signature, the structure version and the four version words are set. Each version word
// holds two numbers, the high half first: 0x00020001 and 0x00000028 read as 2.1.0.40.
Bytes Fixed(uint32_t FileMs, uint32_t FileLs, uint32_t ProdMs, uint32_t ProdLs) {
  Bytes f(52, 0);
  frametest::Put32(f, 0, 0xFEEF04BD);
  frametest::Put32(f, 4, 0x10000);
  frametest::Put32(f, 8, FileMs);
  frametest::Put32(f, 12, FileLs);
  frametest::Put32(f, 16, ProdMs);
  frametest::Put32(f, 20, ProdLs);
  return f;
}

// Each pair has the language in its low half and the code page in its high half, while a table key
// spells the language first: 0x04E40409 belongs to "040904E4".
TBlockSpec Translation(std::vector<uint32_t> Pairs) {
  Bytes v;
  for (uint32_t p : Pairs) {
    size_t at = v.size();
    v.resize(at + 4);
    frametest::Put32(v, at, p);
  }
  return {"VarFileInfo", {}, false, {{"Translation", v, false, {}}}};
}

// A resource with a German table listed second and an English one listed
// first in the translation table, so only the translation picks the table.
TBlockSpec Resource(bool Wide) {
  TBlockSpec german{"040704b0", {}, true, {Str("CompanyName", "Firma", Wide)}};
  TBlockSpec english{"040904E4",
                     {},
                     true,
                     {Str("CompanyName", "Halvane", Wide), Str("fileDESCRIPTION", "Tool", Wide),
                      Str("ProductName", "Vorendo?", Wide), Str("Comments", "", Wide),
                      Str("BuildFlags", "debug", Wide)}};
  return {"VS_VERSION_INFO",
          Fixed(0x00020001, 0x00000028, 0x00030000, 0x00050006),
          false,
          {{"StringFileInfo", {}, true, {german, english}}, Translation({0x04E40409, 0x04B00407})}};
}

TEST(VersionInfo, ReadsTheFirstTranslationsStringsAndTheVersionNumbers) {
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "32-bit form" : "16-bit form");
    Bytes r = Build(Resource(wide), wide);
    V info;
    ASSERT_TRUE(info.Parse(r.data(), r.size(), wide));
    EXPECT_EQ(info.GetVersionString(V::viCompanyName), "Halvane");
    EXPECT_EQ(info.GetVersionString(V::viFileDescription), "Tool");  // keys ignore case
    EXPECT_EQ(info.GetVersionString(V::viProductName), "Vorendo?");
    EXPECT_EQ(info.GetVersionString(V::viComments), "");
    EXPECT_EQ(info.GetVersionString(V::viBuildFlags), "debug");
    // The table has no such key, unlike Comments above, which is there with an empty text; both
    // read as "". The two indexes that follow lie just outside the valid range.
    EXPECT_EQ(info.GetVersionString(V::viInternalName), "");
    EXPECT_EQ(info.GetVersionString(-1), "");
    EXPECT_EQ(info.GetVersionString(V::kStringCount), "");
    EXPECT_EQ(info.FileVersion(), "2.1.0.40");
    EXPECT_EQ(info.ProductVersion(), "3.0.5.6");
  }
}

TEST(VersionInfo, PartsThatAreMissingOrOdd) {
  const bool w = true;
  TBlockSpec noTranslation = Resource(w);
  // The translation block is the last child of the root, here and for the back() replacements
  // below.
  noTranslation.children.pop_back();
  TBlockSpec noFixed = Resource(w);
  noFixed.value.clear();
  TBlockSpec badSignature = Resource(w);
  // The fixed part keeps its full 52 bytes, so only the signature check can turn it down.
  badSignature.value[0] ^= 1;
  TBlockSpec byteLengths = Resource(w);
  // children[0] is StringFileInfo and its children[1] the English table, the one the first
  // translation picks.
  for (TBlockSpec& s : byteLengths.children[0].children[1].children) s.valueBytes = true;
  TBlockSpec noTable = Resource(w);
  // This pair asks for "040C04E4", which no table has; the reader must not fall back to another
  // table.
  noTable.children.back() = Translation({0x04E4040C});
  TBlockSpec emptyTranslation = Resource(w);
  emptyTranslation.children.back() = Translation({});

  struct Case {
    const char* name;
    TBlockSpec spec;
    const char* company;
    const char* fileVersion;
  } cases[] = {
      {"no translation table: no strings", noTranslation, "", "2.1.0.40"},
      {"no fixed part", noFixed, "Halvane", ""},
      {"fixed part with a wrong signature", badSignature, "Halvane", ""},
      {"string lengths in bytes", byteLengths, "Halvane", "2.1.0.40"},
      {"translation without its table", noTable, "", "2.1.0.40"},
      {"empty translation table", emptyTranslation, "", "2.1.0.40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes r = Build(c.spec, w);
    V info;
    // Parse succeeds in every case: the root block alone decides its result, not the strings or
    // the fixed part.
    EXPECT_TRUE(info.Parse(r.data(), r.size(), w));
    EXPECT_EQ(info.GetVersionString(V::viCompanyName), c.company);
    EXPECT_EQ(info.FileVersion(), c.fileVersion);
  }
}

TEST(VersionInfo, DamagedResourcesGiveWhatLiesInTheirBytes) {
  Bytes whole = Build(Resource(true), true);
  // Every cut of the resource is read without running past it.
  for (size_t n = 0; n <= whole.size(); ++n) {
    // A copy of exactly n bytes, while the length word inside still tells the whole size, so the
    // reader has to limit itself to the size it is given.
    Bytes cut(whole.begin(), whole.begin() + n);
    V info;
    bool found = info.Parse(cut.data(), cut.size(), true);
    // 6 bytes of header and 16 wide characters, the NUL among them, make 6 + 32 = 38.
    EXPECT_EQ(found, n >= 38) << n;  // header and "VS_VERSION_INFO" NUL
    // The first translation is the last resource's first four bytes.
    EXPECT_EQ(info.GetVersionString(V::viCompanyName), n + 4 >= whole.size() ? "Halvane" : "") << n;
  }
  // Lengths of zero, beyond the parent and below the header.
  for (uint16_t length : {0, 3, 0xFFFF}) {
    Bytes r = whole;
    frametest::Put16(r, 0, length);
    V info;
    // 0 and 3 are less than the 6-byte header and are refused; 0xFFFF is more than the buffer
    // holds and is cut down to it.
    EXPECT_EQ(info.Parse(r.data(), r.size(), true), length == 0xFFFF) << length;
  }
}

// The PE images below take the wide form and the NE image the narrow one.
std::vector<frametest::TRes> WithVersion(bool Wide) {
  return {{kRtVersion, 1, 0x409, Build(Resource(Wide), Wide)}};
}

TEST(VersionInfo, ReadsExecutablesOfEveryFormat) {
  struct Case {
    const char* name;
    Bytes image;
    bool found;
  } cases[] = {
      {"PE32", frametest::PeImage(WithVersion(true)), true},
      {"PE32+", frametest::PeImage(WithVersion(true), true), true},
      {"NE", frametest::NeImage(WithVersion(false)), true},
      {"PE without one", frametest::PeImage({{kRtString, 1, 0x409, Bytes(32, 0)}}), false},
      {"no executable", Bytes(600, 'x'), false},
  };
  vortest::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / "file.exe";
    vortest::WriteBytes(path, c.image.data(), c.image.size());
    V info;
    info.SetFileName(path);
    EXPECT_EQ(info.HasVersionInfo(), c.found);
    EXPECT_EQ(info.GetVersionString(V::viCompanyName), c.found ? "Halvane" : "");
    EXPECT_EQ(info.FileVersion(), c.found ? "2.1.0.40" : "");
  }
  // A second file leaves nothing of the first behind.
  V info;
  std::string path = dir / "file.exe";
  Bytes pe = frametest::PeImage(WithVersion(true));
  vortest::WriteBytes(path, pe.data(), pe.size());
  info.SetFileName(path);
  // Without this check the empty results below could come from a first load that had failed.
  ASSERT_TRUE(info.HasVersionInfo());
  info.SetFileName(dir / "missing.exe");
  EXPECT_FALSE(info.HasVersionInfo());
  EXPECT_EQ(info.GetVersionString(V::viCompanyName), "");
  EXPECT_EQ(info.ProductVersion(), "");
}

TEST(VersionInfo, RealSelfExtractor) {
  std::string path = vortest::Fixture("sfx/lhmelt_sfx_winsfx32_213.exe");
  // Skips where no fixtures are set up, before the file is opened.
  if (vortest::FixturesDir().empty()) GTEST_SKIP() << "no fixtures";
  V info;
  info.SetFileName(path);
  ASSERT_TRUE(info.HasVersionInfo());
  // In the order of the string indexes. A new key needs an entry here too: a slot left out would
  // be a null pointer, which the comparison below cannot take.
  const char* expected[V::kStringCount] = {"",
                                           "WinSFX32 Self Extractor for Win32",
                                           "2.20.0.1",
                                           "LZHSFX32",
                                           "(C)Micco 1997-2010 All rights reserved.",
                                           "",
                                           "LZHSFX32.EXE",
                                           "WinSFX32 for Win32",
                                           "2.20.0.1",
                                           "",
                                           ""};
  for (int i = 0; i < V::kStringCount; ++i)
    EXPECT_EQ(info.GetVersionString(i), expected[i]) << V::kKeys[i];
  // These come from the fixed part's numbers, while the equal texts in the list above come from
  // the string table.
  EXPECT_EQ(info.FileVersion(), "2.20.0.1");
  EXPECT_EQ(info.ProductVersion(), "2.20.0.1");
}

}  // namespace
