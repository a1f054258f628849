// Listings of real archives cut short inside a header, or with a header
// damaged: the walk lists the entries before it, then fails naming the
// header (25135 for a cut, the damage's id otherwise). The cut copies are
// made here from the fixtures, in a scratch folder.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/archive/ListTestUtil.h"

namespace {

using listtest::List;
using listtest::TRun;
using Bytes = std::vector<uint8_t>;

std::string Write(const vortest::ScratchDir& Dir, const std::string& Name, const Bytes& B) {
  vortest::WriteBytes(Dir / Name, B.data(), B.size());
  return Dir / Name;
}

// The listing of the fixture's first Keep bytes (with Flip, when not 0, one
// byte changed), under the fixture's own name in a scratch folder.
TRun ListPart(const std::string& Fixture, size_t Keep, size_t Flip = 0) {
  Bytes b = vortest::ReadBytes(vortest::Fixture(Fixture));
  b.resize(std::min(b.size(), Keep));
  if (Flip) b[Flip] ^= 0x55;
  vortest::ScratchDir dir;
  return List(Write(dir, Fixture.substr(Fixture.rfind('/') + 1), b));
}

std::vector<std::string> Names(const TRun& R, size_t Count) {
  std::vector<std::string> n;
  for (size_t i = 0; i < Count && i < R.Rows.size(); ++i) n.push_back(R.Rows[i].Name);
  return n;
}

// The fixture cut Keep bytes into the header of its entry Entry (1-based,
// as listed; its OnRead offset is where its header, or HA's block, starts).
TEST(ListCut, CutInsideAHeaderIsToldAfterTheEntriesBeforeIt) {
  struct Case {
    const char* fixture;
    size_t entry;
    std::vector<int64_t> keep;  // bytes of the header left
  } cases[] = {
      {"tar/sh_gnutar_ustar.tar", 2, {1, 100, 511}},
      {"arj/sh_arj_methods.arj", 3, {1, 3, 20, 40}},
      {"arj/ARJ020B.ARJ", 2, {2, 33}},
      {"lha/sh_jlha_lh5_lv1.lzh", 2, {1, 21, 25}},
      {"lha/sh_jlha_lh5_lv2.lzh", 2, {1, 10, 30}},
      {"lha/LH113.LZH", 3, {5}},
      {"arc/SHAUTO.ARC", 4, {1, 2, 20, 28}},
      {"pak/PAK100.PAK", 2, {1, 15}},
      {"zoo/SHLZW.ZOO", 3, {0, 1, 30, 50}},
      {"ha/SHDIRS.HA", 2, {3, 10, 18, 22}},
      {"rar/test_read_format_rar.rar", 3, {1, 6, 20, 33}},
      {"rar/RAR250.RAR", 2, {10}},
      {"gzip/sh_gzip_named.gz", 1, {6, 9, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Bytes whole = vortest::ReadBytes(vortest::Fixture(c.fixture));
    const TRun full = List(vortest::Fixture(c.fixture));
    ASSERT_TRUE(full.Ok);
    ASSERT_GE(full.Rows.size(), c.entry);
    const int64_t header = full.Rows[c.entry - 1].Offset;
    for (int64_t keep : c.keep) {
      SCOPED_TRACE("cut " + std::to_string(keep) + " bytes into the header at " +
                   std::to_string(header));
      const size_t size = size_t(header + keep);
      ASSERT_LT(size, whole.size());
      const TRun r = ListPart(c.fixture, size);
      ASSERT_EQ(r.Type, full.Type);
      EXPECT_FALSE(r.Ok);
      EXPECT_EQ(r.Errors, std::vector<int>{25135});
      EXPECT_EQ(r.BrokenAt, header);
      EXPECT_EQ(Names(r, 99), Names(full, c.entry - 1));
    }
  }
}

// Cut inside the first header (the archive's own, where the format has
// one): nothing is listed, and the header is named.
TEST(ListCut, CutInsideTheFirstHeader) {
  struct Case {
    const char* fixture;
    size_t keep;
    int64_t header;
  } cases[] = {
      {"arj/sh_arj_methods.arj", 20, 0}, {"arj/sh_arj_comment.arj", 40, 0},
      {"rar/RAR250.RAR", 12, 7},         {"lha/sh_jlha_lh5_lv1.lzh", 15, 0},
      {"zoo/SHLZH.ZOO", 40, 0},          {"arc/SHAUTO.ARC", 12, 0},
      {"pak/PAK100.PAK", 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const TRun r = ListPart(c.fixture, c.keep);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Errors, std::vector<int>{25135});
    EXPECT_EQ(r.BrokenAt, c.header);
    EXPECT_TRUE(r.Rows.empty());
  }
}

// Headers overwritten where the format has a mark to check: the walk
// stops there with the damage's id.
TEST(ListCut, DamagedHeaderIsToldAfterTheEntriesBeforeIt) {
  auto find = [](const Bytes& B, const std::string& Text, int Nth) {
    const Bytes Mark(Text.begin(), Text.end());
    auto at = B.begin();
    for (int i = 0; i < Nth; ++i) {
      at = std::search(i ? at + 1 : at, B.end(), Mark.begin(), Mark.end());
      if (at == B.end()) return int64_t(-1);
    }
    return int64_t(at - B.begin());
  };
  struct Case {
    const char* fixture;
    std::string mark;  // the header's mark; its Nth occurrence is damaged
    int nth;
    size_t before;  // entries listed before it
    int code;
  } cases[] = {
      {"zip/sh_infozip_levels.zip", "PK\x01\x02", 2, 1, 25108},
      {"arj/sh_arj_methods.arj", "\x60\xEA", 4, 2, 25108},  // main header, then files
      {"tar/sh_gnutar_ustar.tar", "ustar", 2, 1, 25136},
      {"zoo/SHLZW.ZOO", "\xDC\xA7\xC4\xFD", 4, 2, 25108},  // archive header, then entries
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Bytes b = vortest::ReadBytes(vortest::Fixture(c.fixture));
    const TRun full = List(vortest::Fixture(c.fixture));
    int64_t at = find(b, c.mark, c.nth);
    ASSERT_GT(at, 0);
    const TRun r = ListPart(c.fixture, b.size(), size_t(at));
    // TAR: the header starts 257 bytes before its "ustar".
    if (c.code == 25136) at -= 257;
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Errors, std::vector<int>{c.code});
    EXPECT_EQ(r.BrokenAt, at);
    EXPECT_EQ(Names(r, 99), Names(full, c.before));
  }
}

// Ends that are no cut: every fixture lists as before (the fixture table
// checks them); here the ends that are easy to take for one.
TEST(ListCut, EndsThatAreNoCut) {
  vortest::ScratchDir dir;
  const Bytes tar = vortest::ReadBytes(vortest::Fixture("tar/sh_gnutar_ustar.tar"));
  const TRun full = List(vortest::Fixture("tar/sh_gnutar_ustar.tar"));
  ASSERT_TRUE(full.Ok);
  // TAR without its end blocks, cut at the block after the last entry.
  const listtest::TRow& last = full.Rows.back();
  const size_t end = size_t(last.Offset) + 512 + size_t((last.Packed + 511) / 512 * 512);
  TRun r = List(Write(dir, "a.tar", Bytes(tar.begin(), tar.begin() + long(end))));
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Rows.size(), full.Rows.size());
  // An LZH archive without its final 0 byte.
  const Bytes lzh = vortest::ReadBytes(vortest::Fixture("lha/sh_jlha_lh5_lv1.lzh"));
  ASSERT_EQ(lzh.back(), 0);
  r = List(Write(dir, "a.lzh", Bytes(lzh.begin(), lzh.end() - 1)));
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Rows.size(), 3u);
  // Zero padding after a RAR archive's end block.
  Bytes rar = vortest::ReadBytes(vortest::Fixture("rar/test_read_format_rar.rar"));
  rar.resize(rar.size() + 5, 0);
  r = List(Write(dir, "a.rar", rar));
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Rows.size(), 5u);
}

}  // namespace
