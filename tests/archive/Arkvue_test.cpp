// The listing run: its events and their order, its failure reports, the
// set walks (ARJ volumes, cabinet sets), and walks over damaged headers
// that must end. Small generated archives show what no fixture shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include "archive/HeadersRar.h"

#include "rtl/Coding.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "tests/archive/FrameTestUtil.h"
#include "tests/archive/ListTestUtil.h"

namespace {

using frametest::Bytes;
using frametest::Put16;
using frametest::Put32;
using listtest::List;
using listtest::TRun;
using listtest::TSetup;

std::string Copy(const vortest::ScratchDir& Dir, const std::string& Fixture,
                 const std::string& As) {
  std::vector<uint8_t> b = vortest::ReadBytes(vortest::Fixture(Fixture));
  vortest::WriteBytes(Dir / As, b.data(), b.size());
  return Dir / As;
}

std::string Write(const vortest::ScratchDir& Dir, const std::string& Name, const Bytes& B) {
  vortest::WriteBytes(Dir / Name, B.data(), B.size());
  return Dir / Name;
}

TEST(Arkvue, EventsInTheirOrder) {
  TRun r = List(vortest::Fixture("zip/sh_infozip_levels.zip"));
  ASSERT_TRUE(r.Ok);
  std::vector<std::string> want = {"activate"};
  for (int i = 0; i < 3; ++i) want.insert(want.end(), {"begin", "read", "end"});
  want.insert(want.end(), {"totals", "deactivate"});
  EXPECT_EQ(r.Events, want);
  ASSERT_EQ(r.Rows.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.Rows[i].Filenum, i + 1);
  // ZIP: Offset is the local-header offset the central header stores.
  EXPECT_EQ(r.Rows[0].Offset, 0);
  EXPECT_GT(r.Rows[1].Offset, r.Rows[0].Offset);
  EXPECT_EQ(r.TotalFiles, 3);
  EXPECT_EQ(r.TotalUnpacked, 2300 + 100000 + 440);
  EXPECT_EQ(r.TotalPacked, 2300 + 25429 + 29);
}

TEST(Arkvue, CommentsAndBlankDirs) {
  TRun r = List(vortest::Fixture("zip/sh_infozip_mixed.zip"));
  ASSERT_TRUE(r.Ok);
  EXPECT_EQ(r.ArchiveComment.rfind("Archive comment line 1", 0), 0u);
  EXPECT_NE(r.ArchiveComment.find("line 2 of the archive comment"), std::string::npos);
  EXPECT_EQ(r.Rows[0].Comment, "comment for first file");
  EXPECT_EQ(r.Rows.size(), 6u);  // the two folder entries have no name part
  TSetup dirs;
  dirs.BlankDirs = true;
  TRun d = List(vortest::Fixture("zip/sh_infozip_mixed.zip"), dirs);
  ASSERT_EQ(d.Rows.size(), 8u);
  EXPECT_EQ(d.Rows[4].Name, "SUB\\");
  // ZOO and ARJ comments.
  EXPECT_EQ(List(vortest::Fixture("zoo/SHDELCMT.ZOO")).Rows[2].Comment,
            "This is the comment of README.TXT\n");
  TRun arj = List(vortest::Fixture("arj/sh_arj_comment.arj"));
  EXPECT_EQ(arj.ArchiveComment, "ARJ archive comment (shared set).\r\nSecond line.\r\n");
}

TEST(Arkvue, RunsThatFail) {
  vortest::ScratchDir dir;
  struct Case {
    const char* what;
    std::string path;
    TSetup setup;
    std::vector<std::string> events;
  };
  TSetup noRead;
  noRead.AssignRead = false;
  TSetup none;
  none.FileSpec = "*.XYZ";
  const Case cases[] = {
      {"OnRead unassigned", vortest::Fixture("zip/SHRUNK.ZIP"), noRead, {"error:25170"}},
      {"unknown type", Write(dir, "text.txt", Bytes(100, 'x')), TSetup(), {"error:25202"}},
      {"missing file", dir / "missing.zip", TSetup(), {"error:25137"}},
      {"ZIP selecting nothing",
       vortest::Fixture("zip/sh_infozip_mixed.zip"),
       none,
       {"activate", "error:25108", "deactivate"}},
      // No archive comment: the walk stops short of the end record.
      {"ZIP without comment selecting nothing",
       vortest::Fixture("zip/SHRUNK.ZIP"),
       none,
       {"activate", "error:25108", "deactivate"}},
      // The first entry continues into SHMULTI.A01, which is not there.
      {"missing ARJ volume",
       Copy(dir, "arj/SHMULTI.ARJ", "SHMULTI.ARJ"),
       TSetup(),
       {"activate", "error:25903", "error:25132", "deactivate"}},
      {"missing next cabinet",
       Copy(dir, "cab/test_read_format_cab_multi.p1.cab", "test_read_format_cab_multi.p1.cab"),
       TSetup(),
       {"activate", "begin", "read", "end", "error:25903", "error:25132", "deactivate"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRun r = List(c.path, c.setup);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Events, c.events);
  }
}

TEST(Arkvue, SetsAreWalkedAcrossTheirFiles) {
  // A cabinet set from its first part: the file split across the two is
  // listed once, where it begins.
  TRun cab = List(vortest::Fixture("cab/test_read_format_cab_multi.p1.cab"));
  ASSERT_TRUE(cab.Ok);
  ASSERT_EQ(cab.Rows.size(), 1u);
  EXPECT_EQ(cab.Rows[0].Name, "ones");
  // An ARJ set: parts summed, every volume passed.
  TRun arj = List(vortest::Fixture("arj/SHMULTI.ARJ"));
  ASSERT_TRUE(arj.Ok);
  ASSERT_EQ(arj.Rows.size(), 3u);
  EXPECT_EQ(arj.Rows[0].Packed, 11208 + 8245);
  EXPECT_EQ(arj.Rows[1].Unpacked, 10000);
  EXPECT_EQ(arj.Rows[2].Name, "README.TXT");
  // From a middle volume: its first entry (the end of one begun earlier) as
  // it is there, the one it continues summed with the next volume's part.
  TRun mid = List(vortest::Fixture("arj/SHMULTI.A01"));
  ASSERT_TRUE(mid.Ok);
  std::vector<std::string> names;
  for (const listtest::TRow& row : mid.Rows) names.push_back(row.Name);
  ASSERT_EQ(names, (std::vector<std::string>{"LARGE.TXT", "DATA.BIN", "README.TXT"}));
  EXPECT_EQ(mid.Rows[0].Packed, 8245);
  EXPECT_EQ(mid.Rows[1].Unpacked, 10000);
  // A set named in lower case, as archivers write it where letter case
  // counts: the volumes are found all the same.
  vortest::ScratchDir dir;
  for (const char* ext : {"ARJ", "A01", "A02"}) {
    std::string lower = ext;
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    Copy(dir, "arj/SHMULTI." + std::string(ext), "shmulti." + lower);
  }
  TRun low = List(dir / "shmulti.arj");
  ASSERT_TRUE(low.Ok);
  ASSERT_EQ(low.Rows.size(), 3u);
  EXPECT_EQ(low.Rows[1].Unpacked, 10000);
}

TEST(Arkvue, NextCabinetIsTakenOnlyFromTheFirstCabinetsFolder) {
  vortest::ScratchDir dir;
  std::vector<uint8_t> p1 =
      vortest::ReadBytes(vortest::Fixture("cab/test_read_format_cab_multi.p1.cab"));
  const std::string stored = "test_read_format_cab_multi.p2.cab";
  const std::string escape = "../t_read_format_cab_multi.p2.cab";  // same length
  ASSERT_EQ(stored.size(), escape.size());
  auto at = std::search(p1.begin(), p1.end(), stored.begin(), stored.end());
  ASSERT_NE(at, p1.end());
  std::copy(escape.begin(), escape.end(), at);
  ASSERT_TRUE(rtl::CreateFolder(dir / "sub"));
  const std::string sub = dir / ("sub" + std::string(1, rtl::PathDelim));
  vortest::WriteBytes(sub + "p1.cab", p1.data(), p1.size());
  // Only the parent folder holds the named cabinet: it is not reached.
  Copy(dir, "cab/test_read_format_cab_multi.p2.cab", "t_read_format_cab_multi.p2.cab");
  EXPECT_FALSE(List(sub + "p1.cab").Ok);
  // Beside the first cabinet, under the stored name's last part, it is.
  std::vector<uint8_t> p2 =
      vortest::ReadBytes(vortest::Fixture("cab/test_read_format_cab_multi.p2.cab"));
  vortest::WriteBytes(sub + "t_read_format_cab_multi.p2.cab", p2.data(), p2.size());
  TRun r = List(sub + "p1.cab");
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Rows.size(), 1u);
}

TEST(Arkvue, GzipNamesAndSelection) {
  vortest::ScratchDir dir;
  // No stored name: the archive's name without its last extension.
  EXPECT_EQ(List(Copy(dir, "gzip/sh_gzip_noname.gz", "x.tar.gz")).Rows.at(0).Name, "x.tar");
  EXPECT_EQ(List(Copy(dir, "gzip/sh_gzip_noname.gz", "plain")).Rows.at(0).Name, "plain");
  // The single entry is listed whatever FileSpec says; Offset is 0.
  TSetup none;
  none.FileSpec = "*.XYZ";
  TRun r = List(vortest::Fixture("gzip/sh_gzip_named.gz"), none);
  ASSERT_EQ(r.Rows.size(), 1u);
  EXPECT_EQ(r.Rows[0].Name, "LARGE.TXT");
  EXPECT_EQ(r.Rows[0].Offset, 0);
}

TEST(Arkvue, FileSpecSelects) {
  TSetup txt;
  txt.FileSpec = "*.txt";
  TRun r = List(vortest::Fixture("tar/sh_gnutar_ustar.tar"), txt);
  ASSERT_TRUE(r.Ok);
  std::vector<std::string> names;
  for (auto& row : r.Rows) names.push_back(row.Name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"README.TXT", "SUB\\NOTE.TXT", "SUB\\DEEP\\LEAF.TXT"}));
  EXPECT_EQ(r.Rows[1].Filenum, 2);
}

// --- Generated archives: damaged links and sizes must end the walk. ---

Bytes ZooArchive(int32_t FirstNext) {
  Bytes b(42, 0);
  std::string text = "ZOO 2.10 Archive.\x1a";
  std::copy(text.begin(), text.end(), b.begin());
  Put32(b, 20, 0xFDC4A7DC);
  Put32(b, 24, 42);
  Put32(b, 28, uint32_t(-42));
  Bytes e(58, 0);
  Put32(e, 0, 0xFDC4A7DC);
  Put32(e, 6, uint32_t(FirstNext));
  std::string n = "A.TXT";
  std::copy(n.begin(), n.end(), e.begin() + 38);
  frametest::Append(b, e);
  frametest::PadTo(b, 400);
  return b;
}

TEST(Arkvue, WalksEndOnLinksThatDoNotAdvance) {
  vortest::ScratchDir dir;
  struct Case {
    const char* what;
    std::string path;
    size_t rows;
    bool ok;  // a link back is damage, reported after the entries before it
  } cases[] = {
      {"ZOO entry linking to itself", Write(dir, "self.zoo", ZooArchive(42)), 1, false},
      {"ZOO entry linking backwards", Write(dir, "back.zoo", ZooArchive(10)), 1, false},
      {"ZOO chain end (next 0) is no entry", Write(dir, "end.zoo", ZooArchive(0)), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRun r = List(c.path);
    EXPECT_EQ(r.Ok, c.ok);
    EXPECT_EQ(r.Errors, c.ok ? std::vector<int>{} : std::vector<int>{25108});
    EXPECT_EQ(r.Rows.size(), c.rows);
  }
}

TEST(Arkvue, DamagedSizesEndTheWalk) {
  vortest::ScratchDir dir;
  // LZH: header size 1 and packed size 0xFFFFFFFF: the walk jumps past the
  // end instead of wrapping around.
  Bytes lzh(64, 0);
  lzh[0] = 1;
  std::string id = "-lh0-";
  std::copy(id.begin(), id.end(), lzh.begin() + 2);
  Put32(lzh, 7, 0xFFFFFFFF);
  // (A header size below the fixed part is damage, reported.)
  TRun l = List(Write(dir, "a.lzh", lzh));
  EXPECT_FALSE(l.Ok);
  EXPECT_EQ(l.Errors, std::vector<int>{25108});
  EXPECT_LE(l.Rows.size(), 1u);

  // RAR: a file block whose header size is below the block's own 7 bytes,
  // and one whose name size points far past the header.
  Bytes rar(kRarMarker, kRarMarker + 7);
  Bytes main(13, 0);
  main[2] = kRarBlockMain;
  Put16(main, 5, 13);
  frametest::Append(rar, main);
  Bytes file(32, 0);
  file[2] = kRarBlockFile;
  Put16(file, 3, 0x8000);
  Put16(file, 5, 33);  // 32 + a 1-byte name
  Put16(file, 26, 60000);
  file.push_back('A');
  frametest::Append(rar, file);
  Bytes stuck(40, 0);
  stuck[2] = kRarBlockFile;
  Put16(stuck, 5, 3);
  frametest::Append(rar, stuck);
  TRun r = List(Write(dir, "a.rar", rar));
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Errors, std::vector<int>{25108});
  ASSERT_EQ(r.Rows.size(), 1u);
  EXPECT_EQ(r.Rows[0].Name, "A");

  // Cabinet: a file count far above the records present.
  Bytes cab(36, 0);
  cab[0] = 'M', cab[1] = 'S', cab[2] = 'C', cab[3] = 'F';
  Put32(cab, 16, 44);     // first file record
  Put16(cab, 26, 1);      // folders
  Put16(cab, 28, 60000);  // files
  Bytes folder(8, 0);
  Put32(folder, 0, 44 + 18);
  frametest::Append(cab, folder);
  Bytes rec(16, 0);
  rec.push_back('F');
  rec.push_back(0);
  frametest::Append(cab, rec);
  frametest::PadTo(cab, 200);
  // The records the count promises are not all there: cut short.
  TRun c = List(Write(dir, "a.cab", cab));
  EXPECT_FALSE(c.Ok);
  EXPECT_EQ(c.Errors, std::vector<int>{25135});
  EXPECT_LT(c.Rows.size(), 20u);
}

// The header block of the N-th regular file (1-based) of a TAR image.
size_t TarFileHeader(const Bytes& T, int N) {
  size_t at = 0;
  for (int files = 0; at + 512 <= T.size();) {
    if (T[at + 156] == '0' && ++files == N) return at;
    int64_t size = OctalToInt(reinterpret_cast<const char*>(&T[at + 124]), 12);
    at += 512 + size_t((size + 511) / 512 * 512);
  }
  return T.size();
}

void TarRechecksum(Bytes& T, size_t At) {
  std::fill(T.begin() + std::ptrdiff_t(At + 148), T.begin() + std::ptrdiff_t(At + 156), ' ');
  unsigned sum = 0;
  for (size_t i = 0; i < 512; ++i) sum += T[At + i];
  char text[8];
  std::snprintf(text, sizeof text, "%06o", sum);
  std::copy(text, text + 7, T.begin() + std::ptrdiff_t(At + 148));
}

TEST(Arkvue, TarHeadersAreChecked) {
  vortest::ScratchDir dir;
  const Bytes tar = vortest::ReadBytes(vortest::Fixture("tar/sh_gnutar_ustar.tar"));
  const TRun whole = List(Write(dir, "whole.tar", tar));
  ASSERT_TRUE(whole.Ok);
  ASSERT_GE(whole.Rows.size(), 2u);

  // One bit of the second file's size flipped: the walk ends there, damaged.
  Bytes flipped = tar;
  const size_t second = TarFileHeader(flipped, 2);
  ASSERT_LT(second, flipped.size());
  flipped[second + 124 + 10] ^= 0x01;
  TRun f = List(Write(dir, "flipped.tar", flipped));
  EXPECT_FALSE(f.Ok);
  EXPECT_EQ(f.Errors, std::vector<int>{msgHeaderCrc});
  ASSERT_EQ(f.Rows.size(), 1u);
  EXPECT_EQ(f.Rows[0].Name, whole.Rows[0].Name);

  // The first file's size in base-256, 4 GiB above its real size: shown
  // wrapped to the 32-bit field, as the totals wrap.
  Bytes big = tar;
  const size_t first = TarFileHeader(big, 1);
  const int64_t real = whole.Rows[0].Unpacked;
  std::fill(big.begin() + std::ptrdiff_t(first + 124), big.begin() + std::ptrdiff_t(first + 136),
            0);
  big[first + 124] = 0x80;
  big[first + 131] = 0x01;  // 2^32
  Put32(big, first + 132, 0);
  big[first + 134] = uint8_t(real >> 8);
  big[first + 135] = uint8_t(real);
  TarRechecksum(big, first);
  TRun b = List(Write(dir, "big.tar", big));
  EXPECT_TRUE(b.Ok);
  ASSERT_GE(b.Rows.size(), 1u);
  EXPECT_EQ(b.Rows[0].Unpacked, real);
}

TEST(Arkvue, ZipNameOfLengthZeroIsEmpty) {
  // The first central header's name length set to 0: the name is empty,
  // not the bytes that follow the header.
  vortest::ScratchDir dir;
  Bytes zip = vortest::ReadBytes(vortest::Fixture("zip/sh_infozip_levels.zip"));
  const size_t cd = rtl::GetU32(&zip[zip.size() - 22 + 16]);
  ASSERT_EQ(rtl::GetU32(&zip[cd]), 0x02014B50u);
  Put16(zip, cd + 28, 0);
  TRun r = List(Write(dir, "empty-name.zip", zip));
  ASSERT_GE(r.Rows.size(), 1u);
  EXPECT_EQ(r.Rows[0].Name, "");
}

// Old ARC stored entries (method 1) have a 25-byte header without the
// unpacked size; HA's machine information is as long as its length byte.
TEST(Arkvue, VariableHeaderParts) {
  vortest::ScratchDir dir;
  auto arc = [](uint8_t Method, const std::string& Name, const std::string& Data) {
    Bytes b = {0x1A, Method};
    Bytes name(13, 0);
    std::copy(Name.begin(), Name.end(), name.begin());
    frametest::Append(b, name);
    size_t at = b.size();
    Put32(b, at, uint32_t(Data.size()));
    Put32(b, at + 4, 0x2A432000);
    Put16(b, at + 8, 0x1234);
    if (Method != 1) Put32(b, at + 10, uint32_t(Data.size()));
    frametest::Append(b, Data);
    return b;
  };
  Bytes a = arc(1, "OLD.TXT", "abc");
  frametest::Append(a, arc(8, "NEW.TXT", "\x0cxyz"));
  frametest::Append(a, Bytes{0x1A, 0});
  frametest::PadTo(a, a.size() + 40);
  TRun r = List(Write(dir, "a.arc", a));
  ASSERT_TRUE(r.Ok);
  ASSERT_EQ(r.Rows.size(), 2u);
  EXPECT_EQ(r.Rows[0].Name, "OLD.TXT");
  EXPECT_EQ(r.Rows[0].Unpacked, 3);
  EXPECT_EQ(r.Rows[1].Name, "NEW.TXT");
  EXPECT_EQ(r.Rows[1].Packed, 4);

  auto ha = [](uint8_t Method, const std::string& Path, const std::string& Name,
               const std::string& Data, size_t Info) {
    Bytes b = {uint8_t(0x20 | Method)};
    Put32(b, 1, uint32_t(Data.size()));
    Put32(b, 5, uint32_t(Data.size()));
    Put32(b, 9, 0x12345678);
    Put32(b, 13, 981173106);
    frametest::Append(b, Path);
    b.push_back(0);
    frametest::Append(b, Name);
    b.push_back(0);
    b.push_back(uint8_t(Info));
    b.resize(b.size() + Info, 0x01);
    frametest::Append(b, Data);
    return b;
  };
  Bytes h = {'H', 'A', 3, 0};
  frametest::Append(h, ha(0, "SUB\xff", "A.TXT", "abc", 7));
  frametest::Append(h, ha(2, "", "B.TXT", "xy", 2));
  frametest::Append(h, ha(0, "X\xffY\xff", "C.TXT", "", 2));
  frametest::PadTo(h, h.size() + 4);
  TRun ra = List(Write(dir, "a.ha", h));
  ASSERT_TRUE(ra.Ok);
  ASSERT_EQ(ra.Rows.size(), 3u);
  EXPECT_EQ(ra.Rows[0].Name, "SUB\\A.TXT");
  EXPECT_EQ(ra.Rows[1].Name, "B.TXT");
  EXPECT_EQ(ra.Rows[1].Method, 2);
  EXPECT_EQ(ra.Rows[2].Name, "X\\Y\\C.TXT");
}

TEST(Arkvue, EmptyArchiveFileDoesNothing) {
  TArkvue a;
  bool any = false;
  a.OnActivate = [&](TObject*) { any = true; };
  a.OnError = [&](TObject*, const std::string&, const std::string&, int32_t) { any = true; };
  EXPECT_TRUE(a.Activate());
  EXPECT_FALSE(any);
}

TEST(Arkvue, AnEventHandlerCannotStartAnotherRun) {
  TArkvue a, b;
  a.SetArchiveFile(vortest::Fixture("zip/SHRUNK.ZIP"));
  a.OnRead = [&](TObject*, int32_t, int32_t) {
    b.SetArchiveFile(vortest::Fixture("zip/SHRUNK.ZIP"));
  };
  EXPECT_THROW(a.Activate(), EArchiveBusy);
  EXPECT_FALSE(TArchiveRun::Active());
  EXPECT_FALSE(SharedArchive().IsOpen());
}

}  // namespace
