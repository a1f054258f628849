// TUnARC: every ARC fixture against the reference extractor's hashes, the
// refused types (PAK, a FreeArc file), and small archives written here for
// what no fixture shows: each type's path through the run (unsupported,
// CRC failure, decoding failure, the short type-1 header), names that try to
// leave ExtractDir, the header search, FileSpec on names only and RecNum.
#include "extract/UnARC.h"

#include <gtest/gtest.h>

#include "decode/Crc.h"
#include "rtl/Fault.h"
#include "tests/extract/CabTarBuild.inc"

namespace {

using vortest::ScratchDir;

struct ArcEntry {
  std::string name;
  uint8_t type;
  Bytes data;         // as packed
  std::string plain;  // what it unpacks to (for the CRC)
  bool badCrc = false;
};

constexpr uint32_t kDateTime = 0x2A435086;  // date word 2001-02-03, time word

Bytes BuildArc(const std::vector<ArcEntry>& Entries, bool End = true) {
  Bytes out;
  for (const ArcEntry& e : Entries) {
    out.push_back(0x1A);
    out.push_back(e.type);
    char name[13] = {};
    std::memcpy(name, e.name.data(), std::min(e.name.size(), size_t(12)));
    out.insert(out.end(), name, name + 13);
    Put32(out, uint32_t(e.data.size()));
    Put16(out, uint16_t(kDateTime >> 16));
    Put16(out, uint16_t(kDateTime));
    Put16(out, uint16_t(Crc16(e.plain.data(), e.plain.size()) ^ (e.badCrc ? 1 : 0)));
    if (e.type != 1) Put32(out, uint32_t(e.plain.size()));
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  if (End) out.insert(out.end(), {0x1A, 0x00});
  return out;
}

ArcEntry Stored(const std::string& Name, const std::string& Text, uint8_t Type = 2) {
  return {Name, Type, ToBytes(Text), Text};
}

std::string WriteArc(const ScratchDir& D, const Bytes& B, const std::string& Name = "T.ARC") {
  vortest::WriteBytes(D / Name, B.data(), B.size());
  return D / Name;
}

void RunArc(Recorder& R, TUnARC& U, const std::string& Archive, const std::string& Dir,
            const std::string& Spec = "*.*") {
  R.dir = Dir;
  R.Attach(U);
  U.SetArchiveFile(Archive);
  U.SetExtractDir(Dir);
  U.SetFileSpec(Spec);
  U.Extract();
}

// An encoder of the old crunch (types 5-7), written from the format: the
// table of (predecessor, follower) slots placed by the slot function with
// the chain-and-probe rule, codes of 12 bits packed two into three bytes.
// Slot functions: 0 ((p + f) | 0x800) & 0xFFF, 1 the middle bits of that
// value squared, 2 ((p + f) * 15073) & 0xFFF.
Bytes OldCrunch(const std::string& Text, int Hash) {
  struct TSlot {
    bool used = false;
    uint16_t next = 0, pred = 0;
    uint8_t foll = 0;
  };
  std::vector<TSlot> t(4096);
  auto home = [&](uint16_t p, uint8_t f) -> unsigned {
    uint32_t v = uint16_t(p + f);
    if (Hash == 2) return (v * 15073u) & 0xFFF;
    v = (v | 0x800) & 0xFFFF;
    return Hash == 1 ? ((v * v) >> 6) & 0xFFF : v & 0xFFF;
  };
  auto enter = [&](uint16_t p, uint8_t f) {
    unsigned at = home(p, f);
    if (t[at].used) {
      while (t[at].next) at = t[at].next;
      unsigned free = (at + 101) & 0xFFF;
      while (t[free].used) free = (free + 1) & 0xFFF;
      t[at].next = uint16_t(free);
      at = free;
    }
    t[at].used = true;
    t[at].pred = p;
    t[at].foll = f;
  };
  auto find = [&](uint16_t p, uint8_t f) -> int {
    for (unsigned at = home(p, f);; at = t[at].next) {
      if (t[at].used && t[at].pred == p && t[at].foll == f) return int(at);
      if (!t[at].next) return -1;
    }
  };
  for (unsigned c = 0; c < 256; ++c) enter(0xFFFF, uint8_t(c));
  std::vector<uint16_t> codes;
  int room = 4096 - 256;
  int w = find(0xFFFF, uint8_t(Text[0]));
  for (size_t i = 1; i < Text.size(); ++i) {
    const uint8_t c = uint8_t(Text[i]);
    const int s = find(uint16_t(w), c);
    if (s >= 0) {
      w = s;
      continue;
    }
    codes.push_back(uint16_t(w));
    if (room > 0) {
      enter(uint16_t(w), c);
      --room;
    }
    w = find(0xFFFF, c);
  }
  codes.push_back(uint16_t(w));
  Bytes out;
  for (size_t i = 0; i < codes.size(); i += 2) {
    const uint16_t a = codes[i], b = i + 1 < codes.size() ? codes[i + 1] : 0;
    out.push_back(uint8_t(a >> 4));
    out.push_back(uint8_t((a & 0xF) << 4 | b >> 8));
    if (i + 1 < codes.size()) out.push_back(uint8_t(b));
  }
  return out;
}

// Text of many different words, enough to fill the old crunch's table.
std::string Words(size_t Size) {
  std::string s;
  uint32_t x = 12345;
  while (s.size() < Size) {
    x = x * 1103515245u + 12345u;
    const unsigned n = 2 + (x >> 16) % 7;
    for (unsigned i = 0; i < n; ++i) s += char('a' + (x >> (i * 3 + 8)) % 26);
    s += (x >> 28) % 5 ? ' ' : '\n';
  }
  return s;
}

Bytes Cat(Bytes A, const Bytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

std::string Text(const std::string& Path) { return vortest::ReadText(Path); }

TEST(UnARC, FixturesExtractLikeTheReference) {
  auto names = FixtureNames("arc", ".arc");
  if (names.empty()) GTEST_SKIP() << "no fixtures";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string arc = vortest::Fixture("arc/" + name);
    auto rows = ReadTsv(arc + ".sha256.tsv");
    ScratchDir out;
    Recorder r;
    TUnARC u;
    RunArc(r, u, arc, out.path());
    if (rows.empty()) {
      // Not an ARC archive to detection (a FreeArc file of that extension).
      EXPECT_EQ(
          r.errors,
          (std::vector<std::pair<std::string, int>>{{Rel(u.ArchiveFile(), out.path()), 25139}}));
      EXPECT_EQ(r.activates, 0);
      continue;
    }
    EXPECT_EQ(r.activates, 1);
    EXPECT_EQ(r.deactivates, 1);
    EXPECT_TRUE(r.errors.empty());
    for (auto& row : rows) {
      EXPECT_EQ(r.Pass(row[0]), 1) << row[0];
      auto bytes = vortest::ReadBytes(out / row[0]);
      EXPECT_EQ(std::to_string(bytes.size()), row[1]) << row[0];
      EXPECT_EQ(Sha256Hex(bytes), row[2]) << row[0];
    }
    EXPECT_EQ(ListFiles(out.path()).size(), rows.size());
  }
}

TEST(UnARC, PakArchivesAreRefused) {
  if (vortest::FixturesDir().empty()) GTEST_SKIP() << "no fixtures";
  const std::string pak = vortest::Fixture("pak/PAK100.PAK");
  ScratchDir out;
  Recorder r;
  TUnARC u;
  RunArc(r, u, pak, out.path());
  EXPECT_EQ(u.ArcType(), atPAK);
  EXPECT_EQ(r.errors,
            (std::vector<std::pair<std::string, int>>{{Rel(u.ArchiveFile(), out.path()), 25139}}));
  EXPECT_TRUE(ListFiles(out.path()).empty());
}

// One archive through every path of an entry; the walk goes on after each.
TEST(UnARC, EachEntryEndsOnceAndTheWalkGoesOn) {
  ScratchDir d;
  // 9-bit codes 65, 257: "A", then the next free code = "AA".
  const Bytes squash = {0x41, 0x02, 0x02};
  const std::vector<ArcEntry> entries = {
      {"PACKED.TXT", 3, {0x41, 0x90, 0x05, 0x90, 0x00}, "AAAAA\x90"},
      Stored("OLD.TXT", "short header", 1),
      {"NEW10.DAT", 10, {1, 2, 3}, "xyz"},
      {"BAD.TXT", 2, ToBytes("abc"), "abc", true},
      Stored("..\\EVIL.TXT", "contained"),
      {"SQ.TXT", 9, squash, "AAA"},
      {"TREE.TXT", 4, {0x01, 0x01}, "?"},
      Stored("LAST.TXT", "end"),
  };
  const std::string arc = WriteArc(d, BuildArc(entries));
  ScratchDir out;
  Recorder r;
  TUnARC u;
  RunArc(r, u, arc, out.path());
  EXPECT_EQ(r.ends, (std::vector<std::pair<std::string, bool>>{{"PACKED.TXT", true},
                                                               {"OLD.TXT", true},
                                                               {"NEW10.DAT", false},
                                                               {"BAD.TXT", false},
                                                               {"EVIL.TXT", true},
                                                               {"SQ.TXT", true},
                                                               {"TREE.TXT", false},
                                                               {"LAST.TXT", true}}));
  EXPECT_EQ(r.errors, (std::vector<std::pair<std::string, int>>{{"NEW10.DAT", 25200},
                                                                {"NEW10.DAT", 26900},
                                                                {"BAD.TXT", 25117},
                                                                {"BAD.TXT", 26900},
                                                                {"TREE.TXT", 26900}}));
  // Entries extracted so far: a CRC failure counts, a refused type and a
  // decoding failure do not.
  EXPECT_EQ(r.recNums, (std::vector<int32_t>{0, 1, 2, 2, 3, 4, 5, 5}));
  EXPECT_EQ(Text(out / "PACKED.TXT"), "AAAAA\x90");
  EXPECT_EQ(Text(out / "OLD.TXT"), "short header");
  EXPECT_EQ(Text(out / "EVIL.TXT"), "contained");
  EXPECT_EQ(Text(out / "SQ.TXT"), "AAA");
  EXPECT_EQ(Text(out / "LAST.TXT"), "end");
  // No empty file for the refused type; the others exist for the host to
  // delete in OnEnd.
  EXPECT_EQ(ListFiles(out.path()),
            (std::set<std::string>{"BAD.TXT", "EVIL.TXT", "LAST.TXT", "OLD.TXT", "PACKED.TXT",
                                   "SQ.TXT", "TREE.TXT"}));
  EXPECT_EQ(ListFiles(d.path()).size(), 1u);  // the archive alone
}

TEST(UnARC, OutputStopsAtTheDeclaredSize) {
  // Stored data longer than the header's unpacked size: cut there, failed.
  ScratchDir d, out;
  const std::string arc =
      WriteArc(d, BuildArc({{"BIG.TXT", 2, ToBytes("abcdef"), "abc"}, Stored("NEXT.TXT", "n")}));
  Recorder r;
  TUnARC u;
  RunArc(r, u, arc, out.path());
  EXPECT_EQ(r.ends,
            (std::vector<std::pair<std::string, bool>>{{"BIG.TXT", false}, {"NEXT.TXT", true}}));
  EXPECT_EQ(Text(out / "BIG.TXT"), "abc");
}

TEST(UnARC, HeaderSearchAndEnd) {
  const Bytes a = BuildArc({Stored("A.TXT", "a")}, false), b = BuildArc({Stored("B.TXT", "b")});
  const std::vector<std::pair<std::string, bool>> both = {{"A.TXT", true}, {"B.TXT", true}};
  struct Case {
    const char* what;
    Bytes archive;
    std::vector<std::pair<std::string, bool>> ends;
    bool reported;  // 25139 for the archive
  } cases[] = {
      {"ten bytes before a mark", Cat(Cat(a, Bytes(10, 'x')), b), both, false},
      {"eleven bytes before a mark", Cat(Cat(a, Bytes(11, 'x')), b), {{"A.TXT", true}}, true},
      {"no end mark", Cat(a, BuildArc({Stored("B.TXT", "b")}, false)), both, true},
      {"bytes after the end mark", Cat(Cat(a, b), Bytes(100, 0x1A)), both, false},
      {"a packed size past the end",
       [&] {
         Bytes t = Cat(a, b);
         t[t.size() - 14] = 0x7F;  // B.TXT's packed size, high byte
         return t;
       }(),
       {{"A.TXT", true}, {"B.TXT", false}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir d, out;
    const std::string arc = WriteArc(d, c.archive);
    Recorder r;
    TUnARC u;
    RunArc(r, u, arc, out.path());
    EXPECT_EQ(r.ends, c.ends);
    EXPECT_EQ(r.HasError(Rel(u.ArchiveFile(), out.path()), 25139), c.reported);
    EXPECT_EQ(r.deactivates, 1);
  }
}

TEST(UnARC, FileSpecMatchesFileNamesAndHostAnswers) {
  ScratchDir d, out;
  const std::string arc =
      WriteArc(d, BuildArc({Stored("README.TXT", "r"), Stored("DATA.BIN", "d")}));
  {
    Recorder r;
    TUnARC u;
    RunArc(r, u, arc, out.path(), "README.*");
    EXPECT_EQ(r.ends, (std::vector<std::pair<std::string, bool>>{{"README.TXT", true}}));
    EXPECT_EQ(r.errors, (std::vector<std::pair<std::string, int>>{{"DATA.BIN", 26900}}));
  }
  {
    // OnBegin comes first; a declined entry is skipped and not counted.
    Recorder r;
    r.begin = [](const std::string& n, bool& x) { x = n != "README.TXT"; };
    int exists = 0;
    r.exists = [&](const std::string&, bool&) { ++exists; };
    TUnARC u;
    RunArc(r, u, arc, out.path());
    EXPECT_EQ(r.recNums, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(exists, 0);  // DATA.BIN did not exist yet; README.TXT was declined first
    EXPECT_EQ(r.ends, (std::vector<std::pair<std::string, bool>>{{"DATA.BIN", true}}));
    EXPECT_TRUE(r.HasError("README.TXT", 26900));
  }
}

// No fixture holds types 5-7: streams from the encoder above. Types 5 and 6
// decode whichever of the two old slot functions wrote them.
TEST(UnARC, OldCrunchWithEachSlotFunction) {
  const std::string text = Words(60000), aaa(5000, 'a');
  ScratchDir d, out;
  const std::string arc = WriteArc(d, BuildArc({
                                          {"T5PLAIN.TXT", 5, OldCrunch(text, 0), text},
                                          {"T5SQUARE.TXT", 5, OldCrunch(text, 1), text},
                                          {"T6SQUARE.TXT", 6, OldCrunch(text, 1), text},
                                          {"T7.TXT", 7, OldCrunch(text, 2), text},
                                          {"T7RUN.TXT", 7, OldCrunch(aaa, 2), aaa},
                                      }));
  Recorder r;
  TUnARC u;
  RunArc(r, u, arc, out.path());
  EXPECT_TRUE(r.errors.empty());
  for (const char* n : {"T5PLAIN.TXT", "T5SQUARE.TXT", "T6SQUARE.TXT", "T7.TXT", "T7RUN.TXT"}) {
    EXPECT_EQ(r.Pass(n), 1) << n;
    EXPECT_TRUE(Text(out / n) == (std::string(n).find("RUN") != std::string::npos ? aaa : text))
        << n;
  }
}

// A disk that refuses the first write: that entry ends (25114, skipped,
// OnEnd false for the host to delete it); the next one is extracted.
TEST(UnARC, AShortWriteEndsOnlyItsEntry) {
  ScratchDir d, out;
  const std::string arc = WriteArc(
      d, BuildArc({{"A.TXT", 8, Cat({12}, {0x41, 0x02, 0x02}), "AAA"}, Stored("B.TXT", "b")}));
  Recorder r;
  TUnARC u;
  rtl::FaultHook previous = rtl::FailNth(rtl::FaultPoint::Write, 1);
  RunArc(r, u, arc, out.path());
  rtl::SetFaultHook(previous);
  EXPECT_EQ(r.errors,
            (std::vector<std::pair<std::string, int>>{{"A.TXT", 25114}, {"A.TXT", 26900}}));
  EXPECT_EQ(r.ends, (std::vector<std::pair<std::string, bool>>{{"A.TXT", false}, {"B.TXT", true}}));
  EXPECT_EQ(Text(out / "B.TXT"), "b");
}

}  // namespace
