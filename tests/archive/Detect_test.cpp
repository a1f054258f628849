// Archive type detection: every fixture family and self-extractor of the
// shared fixtures, the signature map, and the executable, TAR and
// two-letter-signature cases made here.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "archive/AwkMain.h"
#include "tests/archive/FrameTestUtil.h"
#include "tests/common/TestUtil.h"

namespace {

using frametest::Bytes;
using frametest::TProbe;

// Two fields of TDetection, the ones these tests compare. For an archive at the very beginning of
// the file start is 1, and most routes report offset plus one: an archive at byte 1636 gives 1637.
// A zip located through its end record is the exception, as ZipAppendedToAProgram expects the
// plain offset there.
struct Detected {
  TArcType type;
  int64_t start;
};

// ZipCmntBufSize limits how long a zip comment may be when a zip is sought behind a program. With
// the default 0 such a zip is found only if its comment is empty.
Detected DetectFile(const std::string& Path, int32_t ZipCmntBufSize = 0) {
  const TDetection d = DetectArcType(Path, ZipCmntBufSize);
  return {d.Type, d.ArcStart};
}

// Detection works from a path, so the bytes go to a real file first. Name matters: TAR is accepted
// by its extension, hence TAR cases must pass their own name in place of x.bin.
Detected DetectBytes(const Bytes& B, const std::string& Name = "x.bin", int32_t Buf = 0) {
  vortest::ScratchDir dir;
  vortest::WriteBytes(dir / Name, B.data(), B.size());
  return DetectFile(dir / Name, Buf);
}

// Puts type and start into one text, such as "atZipExe@15361", so a single comparison covers both
// and a failure prints names instead of enum numbers.
std::string Show(const Detected& D) {
  return std::string(ArcTypeName(D.type)) + "@" + std::to_string(D.start);
}

// ---------------------------------------------------------------------------
// Fixtures: one row per archive of the manifest. The expected type is the
// one the manifest states ("-> atX", "gives atX"), else its folder's type.

struct FixtureRow {
  // path is "folder/name" below the fixture root; notes is the last column of the manifest row.
  std::string path, notes;
};

// The second group starts after the last "| " of the line because the middle .* is greedy: "-
// `zip/a.zip` | 120 | -> atZIP" gives path "zip/a.zip" and notes "-> atZIP". A line of another
// shape is skipped silently, which is why the caller checks the row count.
std::vector<FixtureRow> ManifestRows() {
  std::vector<FixtureRow> rows;
  std::istringstream in(vortest::ReadText(vortest::Fixture("MANIFEST.md")));
  std::string line;
  std::regex row(R"(^- `([a-z0-9]+/[^`]+)` \|.*\| (.*)$)");
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_match(line, m, row)) rows.push_back({m[1], m[2]});
  return rows;
}

// There is no entry for sfx: a self-extractor's type cannot be told from its folder, so those rows
// have to state it in their notes or be handled by name.
const std::map<std::string, TArcType> kFolderType = {
    {"zip", atZIP}, {"perf", atZIP}, {"gzip", atGZip}, {"tar", atTAR},
    {"cab", atCAB}, {"arj", atARJ},  {"lha", atLHA},   {"zoo", atZOO},
    {"arc", atARC}, {"pak", atPAK},  {"ha", atHA},     {"rar", atRAR},
};

// Where the manifest says nothing of the type, or the detection was mended.
const std::map<std::string, Detected> kExceptions = {
    {"rar/testfile.rar5.rar", {atUnsupported, 1}},
    // A label block followed by the end-of-archive block: no valid header.
    {"tar/test_read_format_tar_empty_with_gnulabel.tar", {atUnknown, 1}},
};

// The reverse of ArcTypeName, by linear search. An unknown name comes back as atNA, which the
// fixture test rejects, so a misspelt type in the manifest cannot pass unnoticed.
TArcType TypeByName(const std::string& Name) {
  for (int k = 0; k < kArcTypeCount; ++k)
    if (Name == ArcTypeName(TArcType(k))) return TArcType(k);
  return atNA;
}

TEST(Detect, EveryFixtureFamilyAndSelfExtractor) {
  std::vector<FixtureRow> rows = ManifestRows();
  // A missing or reformatted manifest would yield no rows, and the loop below would then pass
  // without testing anything.
  ASSERT_GT(rows.size(), 90u);
  // Matches "-> atZIP", "gives atZIP" and "-> tail search gives atZipExe". regex_search takes the
  // first match, so the first type stated in the notes counts.
  std::regex stated(R"((?:->|gives) (?:tail search gives )?(at[A-Za-z0-9]+))");
  // Takes the digits of both "ArcStart 14848" and "ArcStart = local offset 14848".
  std::regex start(R"(ArcStart (?:= local offset )?(\d+))");
  std::smatch m;
  int families = 0;
  for (const FixtureRow& r : rows) {
    SCOPED_TRACE(r.path);
    std::string folder = r.path.substr(0, r.path.find('/'));
    // atNA marks a type not yet decided; 1 is the start of an archive that begins with the file,
    // and it stays unless an exception or the notes give another.
    Detected want{atNA, 1};
    // The order matters: an exception overrides what the manifest states, and a stated type
    // overrides the folder's.
    if (auto e = kExceptions.find(r.path); e != kExceptions.end()) {
      want = e->second;
    } else if (std::regex_search(r.notes, m, stated)) {
      want.type = TypeByName(m[1]);
    } else if (auto f = kFolderType.find(folder); f != kFolderType.end()) {
      want.type = f->second;
    } else if (r.path == "sfx/sh_pe_zip_longcomment.exe") {
      want.type = atUnknown;  // "atUnknown while ZipCmntBufSize < ~200"
    } else {
      // Records the failure and goes on, so one run reports each row that lacks an expected type.
      ADD_FAILURE() << "no expected type for " << r.path << ": " << r.notes;
      continue;
    }
    // Unlike the failure above, ASSERT leaves the whole test, so the rows after an unknown type
    // name are not checked in that run.
    ASSERT_NE(want.type, atNA) << r.notes;
    // Applied after the type is settled, so a start in the notes also replaces the one from an
    // exception.
    if (std::regex_search(r.notes, m, start)) want.start = std::stoll(m[1]);
    // Uses the default comment buffer of 0; the expectation for sh_pe_zip_longcomment.exe depends
    // on that.
    Detected got = DetectFile(vortest::Fixture(r.path));
    if (want.type == atUnknown)
      EXPECT_EQ(got.type, atUnknown) << r.notes;  // ArcStart means nothing then
    else
      EXPECT_EQ(Show(got), Show(want)) << r.notes;
    // Adds 1 for each row outside sfx. It counts archives, not distinct folders, so the check
    // after the loop asks for more than 80 ordinary archives that got as far as a comparison.
    families += folder != "sfx";
  }
  EXPECT_GT(families, 80);
}

TEST(Detect, SelfExtractorDetails) {
  // SfxZipOffset is a global that detection writes. The odd 77 proves that the first call sets it,
  // and the 15360 left by that call is the stale value the second call has to clear.
  SfxZipOffset = 77;
  EXPECT_EQ(Show(DetectFile(vortest::Fixture("sfx/sh_pe_strres_zip.exe"))), "atZipExe@15361");
  // The global holds the plain offset, one less than the reported start of 15361.
  EXPECT_EQ(SfxZipOffset, 15360);
  EXPECT_EQ(Show(DetectFile(vortest::Fixture("sfx/sh_pe_zip_appended.exe"))), "atZipExe@14848");
  EXPECT_EQ(SfxZipOffset, 0);  // reset by every executable
  std::string longComment = vortest::Fixture("sfx/sh_pe_zip_longcomment.exe");
  // The same file with three buffer sizes: 150 is too short for its comment of about 200 bytes,
  // while 250 and 40000 reach the end record in front of it.
  EXPECT_EQ(DetectFile(longComment, 150).type, atUnknown);
  EXPECT_EQ(Show(DetectFile(longComment, 250)), "atZipExe@14848");
  EXPECT_EQ(Show(DetectFile(longComment, 40000)), "atZipExe@14848");
}

// ---------------------------------------------------------------------------
// Files made here.

TEST(Detect, FileErrorsAndNothing) {
  vortest::ScratchDir dir;
  TProbe p;
  // An empty name means no archive at all and gives atNA, while a name that cannot be opened as a
  // file gives atFileError.
  p.SetArchiveFile("");
  EXPECT_EQ(p.ArcType(), atNA);
  EXPECT_EQ(DetectFile(dir / "missing.zip").type, atFileError);
  EXPECT_EQ(DetectFile(dir.path()).type, atFileError);                       // a folder
  // Together with the next check this fixes the minimum size: five bytes count as a file error
  // even with a valid zip signature, six are enough to be recognised.
  EXPECT_EQ(DetectBytes({'P', 'K', 3, 4, 0}).type, atFileError);             // 5 bytes
  EXPECT_EQ(Show(DetectBytes({'P', 'K', 3, 4, 0, 0}, "x.dat")), "atZIP@1");  // any extension
  EXPECT_EQ(DetectBytes(Bytes(100, 'x')).type, atUnknown);
  // An executable with a cabinet at its image end: the signature is not
  // accepted there.
  Bytes exe = frametest::DosHeader(600);
  frametest::PadTo(exe, 600);
  frametest::Append(exe, std::string("MSCF") + std::string(40, '\0'));
  // atNA differs from atUnknown here: the signature is known but has no self-extractor type, the
  // same answer SignatureMap expects for MSCF in mode 0.
  EXPECT_EQ(DetectBytes(exe, "x.exe").type, atNA);
}

// ArcTypeFromSignature row by row, in both modes.
TEST(Detect, SignatureMap) {
  struct Case {
    Bytes head;
    // start is the type expected in mode 1, for a signature at the start of a file; exe is the one
    // for mode 0, for a signature inside an executable.
    TArcType start, exe;
  } cases[] = {
      {{'P', 'K', 3, 4}, atZIP, atZipExe},
      {{'P', 'K', '0', '0'}, atZIP, atZipExe},
      {{'M', 'S', 'C', 'F'}, atCAB, atNA},
      {{0, 0, 0, 0x50}, atZip250, atZip250Exe},
      {{'B', 'H', 5, 7}, atBH, atBHExe},
      {{0x1F, 0x8B, 8, 0}, atGZip, atNA},
      {{0x1F, 0x9D, 0x90, 0}, atGZip, atNA},
      {{0x1F, 0x9E, 0, 0}, atGZip, atNA},
      {{0x1F, 0x1E, 0, 0}, atGZip, atNA},
      {{0x1F, 0xA0, 0, 0}, atGZip, atNA},
      {{0x60, 0xEA, 0x22, 0}, atARJ, atArjExe},
      {{'!', '!', '-', 'l', 'h', '5', '-'}, atLHA, atLhaExe},
      {{0x1A, 0x0A, 'A', 0}, atPAK, atPakExe},
      {{0x1A, 0x0B, 'A', 0}, atPAK, atPakExe},
      {{0x1A, 0x08, 'A', 0}, atARC, atArcExe},
      {{0x1A, 0x09, 'A', 0}, atARC, atArcExe},
      {{0x1A, 0x01, 'A', 0}, atARC, atArcExe},  // stored, packed, squeezed: ARC too
      {{0x1A, 0x02, 'A', 0}, atARC, atArcExe},
      {{0x1A, 0x07, 'A', 0}, atARC, atArcExe},
      {{0x1A, 0x00, 'A', 0}, atUnknown, atUnknown},
      {{0x1A, 0x0C, 'A', 0}, atUnknown, atUnknown},
      {{'R', 'a', 'r', '!', 0x1A, 7, 0, 0xCF}, atRAR, atRarExe},
      {{'R', 'a', 'r', '!', 0x1A, 7, 1, 0}, atUnsupported, atUnsupported},
      {{'R', 'a', 't', 'i', 'o', 'n', 'a', 'l'}, atUnknown, atUnknown},
      {{'R', 'a', 'r', '!', 0x1A, 7}, atUnknown, atUnknown},  // marker cut short
      {{'Z', 'O', 'O', 'L', 'O', 'G', 'Y'}, atUnknown, atUnknown},
      {{'H', 'A', 'V', 'E', ' ', 'A', ' ', 'N', 'I', 'C', 'E'}, atUnknown, atUnknown},
      {{0xB7, 0x92, 0, 0}, atArcExe, atArcExe},
      {{0xB7, 0xDF, 0, 0}, atArcExe, atArcExe},
      {{'M', 'Z', 0, 0}, atUnknown, atUnknown},
      {{'P'}, atUnknown, atUnknown},  // fewer than four bytes
  };
  for (auto& c : cases) {
    for (int mode : {1, 0}) {
      // A marker value. Only the B7 heads may change it, to 7717, which is offset 7716 plus one;
      // for the other heads it must still be 5 after the call.
      int64_t start = 5;
      TArcType got = ArcTypeFromSignature(mode, c.head.data(), c.head.size(), 100000, start);
      EXPECT_EQ(ArcTypeName(got), ArcTypeName(mode ? c.start : c.exe))
          << "mode " << mode << " head " << testing::PrintToString(c.head);
      EXPECT_EQ(start, c.head[0] == 0xB7 ? 7717 : 5);
    }
  }
}

// Two-letter signatures need more than two letters.
TEST(Detect, TwoLetterSignaturesNeedTheirWholeHeader) {
  // The text fills bytes 0 to 17, the tag sits at 20, and 24 and 28 hold 42 and its negation, a
  // pair that adds up to zero. Without the tag only bytes 20 to 23 differ, so that case shows the
  // text alone is not enough.
  auto zoo = [](bool tag) {
    Bytes b(64, 0);
    std::string text = "ZOO 2.10 Archive.\x1A";
    std::copy(text.begin(), text.end(), b.begin());
    if (tag) frametest::Put32(b, 20, 0xFDC4A7DC);
    frametest::Put32(b, 24, 42);
    frametest::Put32(b, 28, uint32_t(-42));
    return b;
  };
  // "HA", 1 entry, method 1, 5 packed bytes, path "", name "A.TXT", machine
  // information (length 2), data.
  auto ha = [](uint16_t count, uint8_t type, uint32_t packed, size_t dataBytes) {
    // Fields go in by ascending offset: count at 2, type at 4, packed size at 5. The push_back
    // lands on 4 only because the count already fills 2 and 3. The header comes to 21 + 7 + 3 = 31
    // bytes, so with 5 data bytes the file has 36, and a packed size of 50 points past its end.
    Bytes b{'H', 'A'};
    frametest::Put16(b, 2, count);
    b.push_back(type);
    frametest::Put32(b, 5, packed);
    frametest::Put32(b, 9, 5);
    frametest::PadTo(b, 21);
    // The length 7 has to be given: the text begins with a zero byte, and a string built from the
    // bare literal would be empty.
    frametest::Append(b, std::string("\0A.TXT\0", 7));
    frametest::Append(b, Bytes{2, 1, 0});
    frametest::Append(b, Bytes(dataBytes, 'd'));
    return b;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    TArcType type;
  } cases[] = {
      {"zoo", zoo(true), atZOO},
      {"zoo without its tag", zoo(false), atUnknown},
      {"text ZO", Bytes(40, 'Z'), atUnknown},
      {"ha", ha(1, 0x21, 5, 5), atHA},
      {"ha directory entry", ha(1, 0x2E, 0, 0), atHA},
      {"ha, no entries", ha(0, 0x21, 5, 5), atUnknown},
      {"ha, more entries than bytes", ha(500, 0x21, 5, 5), atUnknown},
      {"ha, unknown method", ha(1, 0x27, 5, 5), atUnknown},
      {"ha, data past the end", ha(1, 0x21, 50, 5), atUnknown},
      {"text HA",
       [] {
         // Plain text that happens to start with "HA". Read as a header, its bytes 5 to 8, "A NI",
         // make a little-endian packed size of 0x494E2041, far more than the 300 * 53 = 15900
         // bytes present.
         std::string t = "HAVE A NICE DAY. Here are the notes of the meeting.\r\n";
         Bytes b;
         for (int k = 0; k < 300; ++k) frametest::Append(b, t);
         return b;
       }(),
       atUnknown},
      {"rar",
       [] {
         // Differs from the next case in the byte after the 7: 0 here gives atRAR, 1 there gives
         // atUnsupported.
         Bytes b{'R', 'a', 'r', '!', 0x1A, 7, 0};
         frametest::PadTo(b, 40);
         return b;
       }(),
       atRAR},
      {"rar 5",
       [] {
         Bytes b{'R', 'a', 'r', '!', 0x1A, 7, 1, 0};
         frametest::PadTo(b, 40);
         return b;
       }(),
       atUnsupported},
      {"text Ra", Bytes{'R', 'a', 'n', 'd', 'o', 'm', ' ', 't', 'e', 'x', 't'}, atUnknown},
  };
  for (auto& c : cases)
    EXPECT_EQ(ArcTypeName(DetectBytes(c.bytes).type), ArcTypeName(c.type)) << c.name;
}

// A ustar header block for one file, its checksum right unless Damaged.
Bytes TarBlock(char Type = '0', bool Damaged = false) {
  Bytes b(512, 0);
  std::string name = "A.TXT";
  std::copy(name.begin(), name.end(), b.begin());
  // Copies the text without a terminator or a length check. The block starts out zeroed, so a text
  // shorter than its field ends in a zero byte.
  auto field = [&](size_t at, const std::string& v) {
    std::copy(v.begin(), v.end(), b.begin() + long(at));
  };
  field(100, "0000644");
  field(124, "00000000005");
  field(136, "07346545062");
  b[156] = uint8_t(Type);
  field(257, "ustar");
  field(263, "00");
  // The checksum is taken as if its own eight bytes, 148 to 155, were spaces: 8 * 32 = 256. The
  // loop then leaves those bytes out.
  unsigned sum = 8 * 32;
  for (size_t k = 0; k < 512; ++k)
    if (k < 148 || k >= 156) sum += b[k];
  char chk[8];
  // Six octal digits and the terminator fit in chk: even 512 bytes of 255 add up to 130560, octal
  // 377000. Damaged makes the stored sum one too high.
  std::snprintf(chk, sizeof chk, "%06o", sum + (Damaged ? 1 : 0));
  field(148, chk);
  return b;
}

TEST(Detect, TarByNameAndChecksum) {
  Bytes tar = TarBlock();
  frametest::Append(tar, Bytes(1024, 0));
  // The label takes the first 512 bytes, so the archive proper is expected to start at 513.
  Bytes labelled = TarBlock('V');
  frametest::Append(labelled, TarBlock());
  frametest::Append(labelled, Bytes(1024, 0));
  // The label block itself is valid here; only the header after it has a wrong checksum, so the
  // label alone must not decide.
  Bytes damagedLabel = TarBlock('V');
  frametest::Append(damagedLabel, TarBlock('0', true));
  Bytes damaged = TarBlock('0', true);
  frametest::Append(damaged, Bytes(1024, 0));
  struct Case {
    const char* name;
    Bytes bytes;
    // The name is part of the case: the same bytes are atTAR as "A.Tar" and atUnknown as
    // "tarfile".
    const char* file;
    const char* want;
  } cases[] = {
      {"tar", tar, "a.tar", "atTAR@1"},
      {"any case", tar, "A.Tar", "atTAR@1"},
      {"other extension", tar, "a.bin", "atUnknown@1"},
      {"no extension", tar, "tarfile", "atUnknown@1"},
      {"one block only", TarBlock(), "a.tar", "atUnknown@1"},
      {"volume label", labelled, "a.tar", "atTAR@513"},
      {"volume label, bad second block", damagedLabel, "a.tar", "atUnknown@1"},
      {"volume label alone",
       [] {
         Bytes b = TarBlock('V');
         // One byte more than a block, so the file is longer than the 512 bytes of the "one block
         // only" case but holds no complete second header.
         b.push_back(0);
         return b;
       }(),
       "a.tar", "atUnknown@1"},
      {"bad checksum", damaged, "a.tar", "atUnknown@1"},
  };
  // The start is compared for atUnknown as well, and must be 1 in these cases.
  for (auto& c : cases) EXPECT_EQ(Show(DetectBytes(c.bytes, c.file)), c.want) << c.name;
}

// A DOS stub, then an archive right at the image end.
TEST(Detect, ArchiveAtTheEndOfTheDosImage) {
  auto sfx = [](uint32_t end, bool fullPageAsZero, const Bytes& archive) {
    // 2048 is exactly four pages of 512, so the header can give the last page as 0 or as 512
    // bytes. Both forms must lead to the same image end.
    Bytes b = frametest::DosHeader(end, fullPageAsZero);
    frametest::PadTo(b, end);
    frametest::Append(b, archive);
    frametest::PadTo(b, b.size() + 64);
    return b;
  };
  Bytes arj = frametest::ArjStart();
  Bytes arjAfterTwo{0xEB, 0x06, 0x60, 0xEA, 0x22, 0x00};  // 60 EA two bytes further on
  // The method id stands two bytes into an LZH header, yet the expected start, 1703, is that of
  // the header and not of the id.
  Bytes lzh{0x20, 0x00, '-', 'l', 'h', '5', '-', 0};
  struct Case {
    const char* name;
    Bytes bytes;
    const char* want;
  } cases[] = {
      {"arj", sfx(1636, false, arj), "atArjExe@1637"},
      {"arj two bytes on", sfx(1636, false, arjAfterTwo), "atArjExe@1639"},
      {"lzh", sfx(1702, false, lzh), "atLhaExe@1703"},
      // A last page of 0 bytes is full: the image ends at pages * 512.
      {"full last page", sfx(2048, true, arj), "atArjExe@2049"},
      {"full last page given as 512", sfx(2048, false, arj), "atArjExe@2049"},
      {"zoo is not accepted there", sfx(1000, false, Bytes{'Z', 'O', 'O', ' '}), "atUnknown"},
  };
  for (auto& c : cases) {
    Detected d = DetectBytes(c.bytes, "x.exe");
    EXPECT_EQ(d.type == atUnknown ? "atUnknown" : Show(d), std::string(c.want)) << c.name;
  }
  // The B7 92 and B7 DF stubs carry their archive at 7716.
  Bytes b7(8000, 0);
  // The rest of the file is zero, so type and start follow from the first two bytes alone, without
  // an archive at 7716.
  b7[0] = 0xB7, b7[1] = 0x92;
  EXPECT_EQ(Show(DetectBytes(b7)), "atArcExe@7717");
  b7[1] = 0xDF;
  EXPECT_EQ(Show(DetectBytes(b7)), "atArcExe@7717");
}

TEST(Detect, ZipAppendedToAProgram) {
  auto exe = [](uint16_t comment) {
    // The DOS image ends at 128 but the zip begins at 3000, so looking at the image end finds
    // nothing and the zip has to be reached from its end record.
    Bytes b = frametest::DosHeader(128);
    frametest::PadTo(b, 3000);  // the program proper
    frametest::Append(b, frametest::MiniZip(3000, comment));
    return b;
  };
  struct Case {
    // The buffer must be at least as long as the comment: for 100 bytes, 99 fails and 100
    // succeeds.
    uint16_t comment;
    int32_t buf;
    const char* want;
  } cases[] = {
      {0, 0, "atZipExe@3000"},     {100, 0, "atUnknown"},         {100, 99, "atUnknown"},
      {100, 100, "atZipExe@3000"}, {100, 32767, "atZipExe@3000"},
  };
  for (auto& c : cases) {
    Detected d = DetectBytes(exe(c.comment), "x.exe", c.buf);
    EXPECT_EQ(d.type == atUnknown ? "atUnknown" : Show(d), std::string(c.want))
        << "comment " << c.comment << " buf " << c.buf;
  }
  // The end record must lead to a central header.
  Bytes broken = exe(0);
  // Without a comment the end record is the last 22 bytes, and the central directory's offset is
  // at 16 within it. The new value points far past the file.
  frametest::Put32(broken, broken.size() - 22 + 16, 0x7FFFFFF0);
  EXPECT_EQ(DetectBytes(broken, "x.exe").type, atUnknown);
}

TEST(Detect, StringResourcesNameTheArchiveOffset) {
  // A PE image with string ids 1..4, then padding and the archive.
  auto sfx = [](std::map<int, std::string> strings, const Bytes& archive, size_t at) {
    Bytes b = frametest::PeImage({{kRtString, 1, 0x409, frametest::StringBlock(strings, true)}});
    // The image must be shorter than the target offset, or the archive would not land where the
    // strings say.
    frametest::PadTo(b, at);
    frametest::Append(b, archive);
    return b;
  };
  Bytes zip = frametest::MiniZip();  // offsets relative to its own start
  const size_t at = 4096;
  struct Case {
    const char* name;
    // Ids are tried from 1 upwards. "$1000" is hex for 4096; "04096junk" is cut to "04096" and
    // works, but "4096x" keeps its x within five characters and ends the search. "100" is a valid
    // offset with no archive there, so id 2 is tried next.
    std::map<int, std::string> strings;
    Bytes archive;
    const char* want;
    // Expected SfxZipOffset: set for a zip found through a string, 0 for an ARJ or when nothing is
    // found.
    int32_t sfxOffset;
  } cases[] = {
      {"decimal", {{1, "4096"}}, zip, "atZipExe@4097", 4096},
      {"hex after a dollar", {{1, "$1000"}}, zip, "atZipExe@4097", 4096},
      {"leading blanks", {{1, " 4096"}}, zip, "atZipExe@4097", 4096},
      {"only five characters count", {{1, "04096junk"}}, zip, "atZipExe@4097", 4096},
      {"later id after a miss",
       {{1, "100"}, {2, "4096"}},
       frametest::ArjStart(),
       "atArjExe@4097",
       0},
      {"empty first string stops", {{2, "4096"}}, zip, "atUnknown", 0},
      {"not a number stops", {{1, "4096x"}, {2, "4096"}}, zip, "atUnknown", 0},
      {"past the end stops", {{1, "99999"}, {2, "4096"}}, zip, "atUnknown", 0},
      {"a negative offset is skipped", {{1, "-5"}, {2, "4096"}}, zip, "atZipExe@4097", 4096},
  };
  for (auto& c : cases) {
    // A stale value, so that an expected 0 shows that detection cleared it.
    SfxZipOffset = 123;
    Bytes b = sfx(c.strings, c.archive, at);
    Detected d = DetectBytes(b, "x.exe");
    EXPECT_EQ(d.type == atUnknown ? "atUnknown" : Show(d), std::string(c.want)) << c.name;
    EXPECT_EQ(SfxZipOffset, c.sfxOffset) << c.name;
  }
  // NE programs keep them the same way.
  Bytes ne = frametest::NeImage({{kRtString, 1, 0, frametest::StringBlock({{1, "4096"}}, false)}});
  // Same offset as in the PE cases, but the string block is narrow instead of wide.
  frametest::PadTo(ne, at);
  frametest::Append(ne, zip);
  EXPECT_EQ(Show(DetectBytes(ne, "x.exe")), "atZipExe@4097");
}

}  // namespace
