// TUnZIP: every ZIP fixture (also self-extractors) against the reference
// extractor's hashes; damaged copies of fixtures; passwords; FileSpec and
// stored folders; host answers; progress; and small archives written here
// for names and attributes no fixture shows.
#include "extract/UnZIP.h"

#include <gtest/gtest.h>

#include <map>

#include "decode/Crc.h"
#include "rtl/Shell.h"
#include "tests/extract/CabTarBuild.inc"

namespace {

using vortest::ScratchDir;

// Records the information boxes the entry decoder shows.
class TBoxes : public rtl::TMessageSink {
 public:
  TBoxes() { previous_ = rtl::SetMessageSink(this); }
  ~TBoxes() override { rtl::SetMessageSink(previous_); }
  void Information(const std::string&, const std::string& Text) override { texts.push_back(Text); }
  void Error(const std::string&, const std::string& Text) override { texts.push_back(Text); }
  bool Confirm(const std::string&, const std::string&) override { return false; }
  std::vector<std::string> texts;

 private:
  rtl::TMessageSink* previous_;
};

struct ZipRun {
  Recorder rec;
  std::vector<std::string> asked;    // OnGetPassword calls (FN)
  std::vector<std::string> answers;  // handed out in order; then TryAgain false
  bool handler = true;
};

void RunZip(ZipRun& r, TUnZIP& u, const std::string& Archive, const std::string& Dir,
            const std::string& Pattern = "*.*", bool StoredDirs = true) {
  r.rec.dir = Dir;
  r.rec.Attach(u);
  if (r.handler)
    u.OnGetPassword = [&r](TObject*, const std::string& fn, std::string& pw, bool& again) {
      r.asked.push_back(Rel(fn, r.rec.dir));
      if (r.asked.size() > r.answers.size())
        again = false;
      else
        pw = r.answers[r.asked.size() - 1];
    };
  u.SetZipCmntBufSize(32767);
  u.SetArchiveFile(Archive);
  u.SetExtractDir(Dir);
  u.SetUseStoredDirs(StoredDirs);
  u.SetFileSpec(Pattern);
  u.Extract();
}

// ---- A ZIP writer for stored entries, enough for names and attributes.
struct ZipEntry {
  std::string name;
  std::string data;
  uint32_t extAttr = 0x20;
  uint16_t method = 0;
  uint16_t flags = 0;
  int64_t unpacked = -1;     // the declared size; -1: data.size()
  std::string comment = "";  // the central header's file comment
  std::string extra = "";    // the central header's extra field
};

Bytes BuildZip(const std::vector<ZipEntry>& entries) {
  Bytes out, central;
  for (const ZipEntry& e : entries) {
    uint32_t offset = uint32_t(out.size());
    uint32_t crc = Crc32(e.data.data(), e.data.size());
    auto common = [&](Bytes& b, size_t ExtraLength) {
      Put16(b, e.flags);
      Put16(b, e.method);
      Put32(b, 0x2A435086u);  // 2001-02-03 10:04:12
      Put32(b, crc);
      Put32(b, uint32_t(e.data.size()));
      Put32(b, uint32_t(e.unpacked < 0 ? int64_t(e.data.size()) : e.unpacked));
      Put16(b, uint16_t(e.name.size()));
      Put16(b, uint16_t(ExtraLength));
    };
    Put32(out, 0x04034B50);
    Put16(out, 10);
    common(out, 0);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), e.data.begin(), e.data.end());
    Put32(central, 0x02014B50);
    Put16(central, 0x031E);  // made on Unix
    Put16(central, 10);
    common(central, e.extra.size());
    Put16(central, uint16_t(e.comment.size()));
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, e.extAttr);
    Put32(central, offset);
    central.insert(central.end(), e.name.begin(), e.name.end());
    central.insert(central.end(), e.extra.begin(), e.extra.end());
    central.insert(central.end(), e.comment.begin(), e.comment.end());
  }
  uint32_t cdOffset = uint32_t(out.size());
  out.insert(out.end(), central.begin(), central.end());
  Put32(out, 0x06054B50);
  Put32(out, 0);
  Put16(out, uint16_t(entries.size()));
  Put16(out, uint16_t(entries.size()));
  Put32(out, uint32_t(central.size()));
  Put32(out, cdOffset);
  Put16(out, 0);
  return out;
}

std::string Write(const ScratchDir& D, const std::string& Name, const Bytes& B) {
  std::string p = D / Name;
  vortest::WriteBytes(p, B.data(), B.size());
  return p;
}

// Passwords of the fixtures (MANIFEST.md).
std::string FixturePassword(const std::string& Name) {
  if (Name.rfind("sh_", 0) == 0) return "fixture";
  if (Name.find("traditional_encryption") != std::string::npos) return "12345678";
  return "";
}

TEST(UnZIP, FixturesExtractLikeTheReference) {
  std::vector<std::string> archives;
  for (auto& n : FixtureNames("zip", ".zip")) archives.push_back("zip/" + n);
  for (auto& n : FixtureNames("perf", ".zip")) archives.push_back("perf/" + n);
  for (auto& n : FixtureNames("sfx", ".exe"))
    if (n.find("zip") != std::string::npos) archives.push_back("sfx/" + n);
  ASSERT_GE(archives.size(), 20u);
  TBoxes boxes;
  for (const std::string& rel : archives) {
    SCOPED_TRACE(rel);
    std::string arc = vortest::Fixture(rel);
    std::map<std::string, std::string> method, size;
    for (auto& row : ReadTsv(arc + ".expected.tsv")) {
      method[row[0]] = row.at(5);
      size[row[0]] = row.at(1);
    }
    ScratchDir out;
    ZipRun r;
    TUnZIP u;
    TStringList pw;
    if (!FixturePassword(rtl::ExtractFileName(arc)).empty())
      pw.Add(FixturePassword(rtl::ExtractFileName(arc)));
    u.SetPasswords(pw);
    RunZip(r, u, arc, out.path());
    EXPECT_EQ(r.rec.activates, 1);
    EXPECT_EQ(r.rec.deactivates, 1);
    EXPECT_TRUE(r.asked.empty());
    auto rows = ReadTsv(arc + ".sha256.tsv");
    ASSERT_FALSE(rows.empty());
    size_t refused = 0;
    for (auto& row : rows) {
      const std::string& name = row[0];
      // Methods 0-6 and 8 are this build's; the foreign ones are refused:
      // OnEnd says so, and no file that looks extracted is left.
      std::string m = method.count(name) ? method[name] : "";
      bool ours = !m.empty() && m[0] >= '0' && m[0] <= '8' && m[0] != '7' && m[1] == ':';
      int pass = r.rec.Pass(name);
      if (ours) {
        EXPECT_EQ(pass, 1) << name;
      } else {
        EXPECT_EQ(pass, 0) << name;
        EXPECT_FALSE(r.rec.HasError(name, 25117)) << name;
        EXPECT_FALSE(rtl::FileExists(out / Native(name))) << name;
        ++refused;
        continue;
      }
      auto bytes = vortest::ReadBytes(out / Native(name));
      // No reference decoder for reduce: the stored CRC (passed) and size.
      if (row[2] == "-") {
        EXPECT_EQ(std::to_string(bytes.size()), size[name]) << name;
        continue;
      }
      EXPECT_EQ(std::to_string(bytes.size()), row[1]) << name;
      EXPECT_EQ(Sha256Hex(bytes), row[2]) << name;
    }
    // Folder entries made folders only; nothing beyond the listed files.
    EXPECT_EQ(ListFiles(out.path()).size(), rows.size() - refused);
  }
}

// Damage in one place of a valid archive, and what each must give.
TEST(UnZIP, DamagedArchives) {
  const Bytes orig = vortest::ReadBytes(vortest::Fixture("zip/sh_infozip_mixed.zip"));
  auto find = [&](const std::string& s, size_t from = 0) {
    auto it = std::search(orig.begin() + long(from), orig.end(), s.begin(), s.end());
    return size_t(it - orig.begin());
  };
  // Where the packed data of two entries start, from their local headers.
  size_t large = find("LARGE.TXT") - 30;
  size_t largeData = large + 30 + rtl::GetU16(&orig[large + 26]) + rtl::GetU16(&orig[large + 28]);
  size_t data = find("DATA.BIN") - 30;
  size_t dataData = data + 30 + rtl::GetU16(&orig[data + 26]) + rtl::GetU16(&orig[data + 28]);
  size_t end = orig.size() - 22;
  while (rtl::GetU32(&orig[end]) != 0x06054B50) --end;
  size_t central = rtl::GetU32(&orig[end + 16]);

  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::vector<int> codes;
    std::vector<std::pair<std::string, bool>> ends;
  } cases[] = {
      {"deflate byte",
       [&](Bytes& b) { b[largeData + 100] ^= 0x55; },
       {25117},
       {{"README.TXT", true},
        {"DATA.BIN", true},
        {"EMPTY.DAT", true},
        {"LARGE.TXT", false},
        {"SUB\\NOTE.TXT", true},
        {"SUB\\DEEP\\LEAF.TXT", true}}},
      {"stored byte",
       [&](Bytes& b) { b[dataData + 5000] ^= 1; },
       {25117},
       {{"README.TXT", true},
        {"DATA.BIN", false},
        {"EMPTY.DAT", true},
        {"LARGE.TXT", true},
        {"SUB\\NOTE.TXT", true},
        {"SUB\\DEEP\\LEAF.TXT", true}}},
      {"local signature", [&](Bytes& b) { b[data] = 'X'; }, {25145}, {{"README.TXT", true}}},
      {"central signature", [&](Bytes& b) { b[central + 1] = 'X'; }, {25137}, {}},
      {"end signature", [&](Bytes& b) { b[end] = 'X'; }, {25202}, {}},
      // A deflate stream cut short: the entry ends (it never runs on
      // without input) and fails.
      {"cut stream",
       [&](Bytes& b) {
         rtl::PutU32(&b[large + 18], 2000);
         size_t cd = find("LARGE.TXT", central) - 46;
         rtl::PutU32(&b[cd + 20], 2000);
       },
       {25117},
       {{"README.TXT", true},
        {"DATA.BIN", true},
        {"EMPTY.DAT", true},
        {"LARGE.TXT", false},
        {"SUB\\NOTE.TXT", true},
        {"SUB\\DEEP\\LEAF.TXT", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir d;
    Bytes b = orig;
    c.damage(b);
    std::string arc = Write(d, "damaged.zip", b);
    ScratchDir out;
    ZipRun r;
    TUnZIP u;
    RunZip(r, u, arc, out.path());
    EXPECT_EQ(r.rec.Codes(), c.codes);
    EXPECT_EQ(r.rec.ends, c.ends);
    EXPECT_EQ(r.rec.deactivates, 1);
    EXPECT_EQ(r.rec.activates,
              c.codes == std::vector<int>{25137} || c.codes == std::vector<int>{25202} ? 0 : 1);
  }
}

TEST(UnZIP, Passwords) {
  const std::string arc = vortest::Fixture("zip/sh_infozip_encrypted.zip");
  const std::vector<std::pair<std::string, bool>> allOk = {{"README.TXT", true},
                                                           {"LARGE.TXT", true},
                                                           {"EMPTY.DAT", true},
                                                           {"SUB\\DEEP\\LEAF.TXT", true}};
  struct Case {
    const char* what;
    std::vector<std::string> list;
    bool handler;
    std::vector<std::string> answers;
    size_t asks;
    std::vector<int> codes;
    size_t ends;
  } cases[] = {
      {"right in the list", {"wrong", "fixture"}, true, {}, 0, {}, 4},
      {"asked once, then remembered", {}, true, {"fixture"}, 1, {}, 4},
      {"wrong, then right", {"nope"}, true, {"bad", "fixture"}, 2, {26517}, 4},
      {"the host gives up", {}, true, {}, 1, {26522}, 0},
      {"three wrong answers",
       {},
       true,
       {"wrong1", "wrong2", "wrong3", "fixture"},
       3,
       {26517, 26517, 26517, 26522},
       0},
      {"no handler", {"wrong"}, false, {}, 0, {25170}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir out;
    ZipRun r;
    r.handler = c.handler;
    r.answers = c.answers;
    TUnZIP u;
    TStringList list;
    for (auto& p : c.list) list.Add(p);
    u.SetPasswords(list);
    RunZip(r, u, arc, out.path());
    EXPECT_EQ(r.asked.size(), c.asks);
    EXPECT_EQ(r.rec.Codes(), c.codes);
    ASSERT_EQ(r.rec.ends.size(), c.ends);
    if (c.ends) {
      EXPECT_EQ(r.rec.ends, allOk);
    }
    if (c.asks && c.codes.empty()) {
      EXPECT_EQ(r.asked[0], "README.TXT");
      ASSERT_GE(u.Passwords().Count(), 1);
      EXPECT_EQ(u.Passwords()[0], "fixture");  // put first for the next run
    }
  }
  // The libarchive sample: a data-descriptor-less encrypted deflate entry.
  ScratchDir out;
  ZipRun r;
  r.answers = {"12345678"};
  TUnZIP u;
  RunZip(r, u, vortest::Fixture("zip/test_read_format_zip_traditional_encryption_data.zip"),
         out.path());
  EXPECT_TRUE(r.rec.Codes().empty());
  EXPECT_EQ(r.asked.size(), 1u);
  for (auto& e : r.rec.ends) EXPECT_TRUE(e.second) << e.first;
}

TEST(UnZIP, FileSpecFoldersAndHostAnswers) {
  const std::string arc = vortest::Fixture("zip/sh_infozip_mixed.zip");
  struct Case {
    const char* pattern;
    bool stored;
    std::set<std::string> files;
  } cases[] = {
      {"*.TXT", true, {"README.TXT", "LARGE.TXT", "SUB\\NOTE.TXT", "SUB\\DEEP\\LEAF.TXT"}},
      {"sub\\*", true, {"SUB\\NOTE.TXT", "SUB\\DEEP\\LEAF.TXT"}},
      {"SUB/DEEP/*.*", false, {"LEAF.TXT"}},
      {"readme.txt", false, {"README.TXT"}},
      {"*.*", false, {"README.TXT", "DATA.BIN", "EMPTY.DAT", "LARGE.TXT", "NOTE.TXT", "LEAF.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    ScratchDir out;
    ZipRun r;
    TUnZIP u;
    RunZip(r, u, arc, out.path(), c.pattern, c.stored);
    EXPECT_EQ(ListFiles(out.path()), c.files);
    std::vector<int32_t> seq;
    for (size_t i = 1; i <= c.files.size(); ++i) seq.push_back(int32_t(i));
    EXPECT_EQ(r.rec.recNums, seq);
  }

  // OnFileExists declining leaves the file and gives no OnEnd; OnBegin
  // declining everything leaves nothing to do.
  ScratchDir out;
  vortest::WriteText(out / "README.TXT", "mine");
  ZipRun r;
  r.rec.exists = [](const std::string&, bool& accept) { accept = false; };
  TUnZIP u;
  RunZip(r, u, arc, out.path(), "*.TXT", false);
  EXPECT_EQ(vortest::ReadText(out / "README.TXT"), "mine");
  EXPECT_EQ(r.rec.Pass("README.TXT"), -1);
  EXPECT_EQ(r.rec.Pass("LARGE.TXT"), 1);

  ScratchDir none;
  ZipRun n;
  n.rec.begin = [](const std::string&, bool& x) { x = false; };
  TUnZIP v;
  RunZip(n, v, arc, none.path());
  EXPECT_EQ(n.rec.Codes(), std::vector<int>{26999});
  EXPECT_TRUE(n.rec.ends.empty());
  EXPECT_TRUE(ListFiles(none.path()).empty());
}

TEST(UnZIP, ProgressSteps) {
  ScratchDir out;
  ZipRun r;
  TUnZIP u;
  std::map<std::string, std::vector<int>> steps;
  u.OnProgress = [&](TObject*, const std::string& fn, uint8_t p) {
    steps[rtl::ExtractFileName(fn)].push_back(p);
  };
  u.SetProgressNotify(Fifteen);
  RunZip(r, u, vortest::Fixture("zip/sh_infozip_mixed.zip"), out.path(), "*.*", false);
  // Deflated: the multiples of 15 only, never 100.
  EXPECT_EQ(steps["LARGE.TXT"], (std::vector<int>{15, 30, 45, 60, 75, 90}));
  // Stored: every change up to 100.
  ASSERT_EQ(steps["DATA.BIN"].size(), 100u);
  EXPECT_EQ(steps["DATA.BIN"].front(), 1);
  EXPECT_EQ(steps["DATA.BIN"].back(), 100);
  EXPECT_EQ(steps.count("EMPTY.DAT"), 0u);  // no packed bytes, no progress
}

// A method this build does not decode makes no file (an empty one would
// look extracted), asks no password and reports only the method: OnEnd says
// the entry failed, no CRC failure follows, and the run goes on.
TEST(UnZIP, UnsupportedMethodsMakeNoFile) {
  ScratchDir d;
  const std::string crafted = Write(d, "methods.zip",
                                    BuildZip({
                                        {"lzma.bin", "????", 0x20, 14},
                                        {"bzip2-encrypted.bin", "????????????", 0x20, 12, 1},
                                        {"method99.bin", "????", 0x20, 99},
                                        {"after.txt", "after"},
                                    }));
  struct Case {
    std::string archive;
    size_t refused;
  } cases[] = {
      {vortest::Fixture("zip/sh_7z_bzip2_unsupported.zip"), 0},
      {vortest::Fixture("zip/sh_7z_deflate64_unsupported.zip"), 0},
      {crafted, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    for (bool memory : {false, true}) {
      TBoxes boxes;
      ScratchDir out;
      ZipRun r;
      TUnZIP u;
      if (memory) u.SetMemoryOutput(1 << 20);
      RunZip(r, u, c.archive, out.path());
      ASSERT_FALSE(r.rec.ends.empty());
      size_t refused = 0;
      for (auto& [name, pass] : r.rec.ends) {
        if (name == "after.txt") {
          EXPECT_TRUE(pass);
          continue;
        }
        ++refused;
        EXPECT_FALSE(pass) << name;
        EXPECT_FALSE(rtl::FileExists(out / Native(name))) << name;
      }
      if (c.refused != 0) {
        EXPECT_EQ(refused, c.refused);
      }
      EXPECT_EQ(r.rec.Codes(), std::vector<int>{});
      EXPECT_TRUE(r.asked.empty());
      EXPECT_EQ(boxes.texts, std::vector<std::string>(refused, "Unsupported compression method"));
      EXPECT_EQ(r.rec.deactivates, 1);
      EXPECT_EQ(ListFiles(out.path()).size(), memory ? 0u : r.rec.ends.size() - refused);
    }
  }
}

// A central directory many times the size of the window it is read
// through, with records across every window boundary and one record (its
// comment) longer than the window: every entry is found, in order, with
// its own name and data.
TEST(UnZIP, ALargeCentralDirectoryIsWalkedWhole) {
  ScratchDir d;
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    entries.push_back({"dir/" + std::string(80 + i % 7, 'n') + n + ".txt", "data " + n});
  }
  entries[1500].comment.assign(65535, 'c');
  entries[1500].extra.assign(65535, 'x');  // with the comment, above 128 KiB
  entries[2999].comment = "last";
  const std::string arc = Write(d, "large.zip", BuildZip(entries));
  ZipRun r;
  TUnZIP u;
  u.SetMemoryOutput(64);
  std::vector<std::string> got;
  r.rec.end = [&](const std::string&, bool pass) {
    if (pass) got.push_back(u.MemoryOutput());
  };
  RunZip(r, u, arc, d.path());
  ASSERT_EQ(r.rec.begins.size(), entries.size());
  ASSERT_EQ(got.size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(r.rec.begins[i], "dir\\" + entries[i].name.substr(4)) << i;
    EXPECT_EQ(got[i], entries[i].data) << i;
  }
  EXPECT_EQ(got.back(), entries.back().data);
  EXPECT_EQ(r.rec.Codes(), std::vector<int>{});
}

TEST(UnZIP, NamesAttributesAndOutputsThatCannotBeMade) {
  ScratchDir d, out;
  rtl::ForceFolders(out / "blocked.txt");  // a folder where a file should go
  std::vector<ZipEntry> entries = {
      {"../../escape.txt", "up"},
      {"/abs/root.txt", "root"},
      {"C:\\drive.txt", "drive"},
      {"a/../../b.txt", "b"},
      {"jar-folder/", ""},  // a folder by its name alone
      {"label", "", 0x08},  // a volume label
      {"blocked.txt", "blocked"},
      {"after.txt", "after"},
      {"unix-ro.txt", "ro", 0x81240001u},    // mode r--r--r-- plus DOS read-only
      {"unix-mode.txt", "rw", 0x41ED0000u},  // a folder mode, no DOS bits: a file
      {"aes.bin", "????", 0x20, 99, 1},      // AES: unsupported, no password asked
  };
  std::string arc = Write(d, "names.zip", BuildZip(entries));
  TBoxes boxes;
  ZipRun r;
  TUnZIP u;
  RunZip(r, u, arc, out.path());
  std::set<std::string> expect = {"escape.txt", "abs\\root.txt", "drive.txt",    "a\\b.txt",
                                  "after.txt",  "unix-ro.txt",   "unix-mode.txt"};
  std::set<std::string> got = ListFiles(out.path());
  EXPECT_EQ(got, expect);
  EXPECT_FALSE(rtl::FileExists(d / "escape.txt"));
  EXPECT_EQ(r.rec.Pass("blocked.txt"), 0);
  EXPECT_TRUE(r.rec.HasError("blocked.txt", 25134));
  EXPECT_FALSE(r.rec.HasError("blocked.txt", 25117));
  EXPECT_EQ(r.rec.Pass("after.txt"), 1);
  EXPECT_EQ(r.rec.Pass("aes.bin"), 0);
  EXPECT_TRUE(r.asked.empty());
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Unsupported compression method"});
  EXPECT_TRUE(rtl::FileGetAttr(out / "unix-ro.txt") & rtl::faReadOnly);
  EXPECT_FALSE(rtl::FileGetAttr(out / "unix-mode.txt") & (rtl::faReadOnly | rtl::faDirectory));
  EXPECT_EQ(vortest::ReadText(out / "escape.txt"), "up");
  rtl::FileSetAttr(out / "unix-ro.txt", 0);
}

// Damage inside a legacy stream: the decoder's message in the box, then the
// CRC check fails; a shrunk stream cut short still decodes what it holds.
TEST(UnZIP, DamagedLegacyStreams) {
  if (vortest::FixturesDir().empty()) GTEST_SKIP() << "no fixtures";
  struct Case {
    const char* fixture;
    std::function<void(Bytes&, size_t)> damage;  // given the data offset
    std::vector<std::string> boxes;
  } cases[] = {
      {"zip/imploding-4Kdict-2trees.zip",
       [](Bytes& b, size_t d) { b[d + 1] = 0x20; },  // three 1-bit codes
       {"Ambiguous Shannon-Fano decode tree encountered"}},
      {"zip/SHRUNK.ZIP",
       [](Bytes& b, size_t d) {  // the first 9-bit codes: 'A', then 256 3
         const uint32_t codes = 0x41 | 256u << 9 | 3u << 18;
         for (int i = 0; i < 4; ++i) b[d + size_t(i)] = uint8_t(codes >> (8 * i));
       },
       {"Bad block"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    Bytes b = vortest::ReadBytes(vortest::Fixture(c.fixture));
    const size_t data = 30 + rtl::GetU16(&b[26]) + rtl::GetU16(&b[28]);
    c.damage(b, data);
    ScratchDir d, out;
    const std::string arc = Write(d, "damaged.zip", b);
    TBoxes boxes;
    ZipRun r;
    TUnZIP u;
    RunZip(r, u, arc, out.path());
    EXPECT_EQ(boxes.texts, c.boxes);
    ASSERT_FALSE(r.rec.ends.empty());
    EXPECT_FALSE(r.rec.ends[0].second);
    EXPECT_TRUE(r.rec.HasError(r.rec.ends[0].first, 25117));
  }
}

TEST(UnZIP, OutputStopsAtTheDeclaredSize) {
  // Stored data longer than the entry declares: cut there, the entry fails
  // (CRC check, and the outcome says why); the next entry is untouched.
  ZipEntry big{"big.txt", std::string(70000, 'b')};
  big.unpacked = 1000;
  ScratchDir dir, out;
  std::string arc = Write(dir, "t.zip", BuildZip({big, {"next.txt", "next"}}));
  ZipRun r;
  TUnZIP u;
  RunZip(r, u, arc, out.path());
  EXPECT_EQ(vortest::ReadBytes(out / "big.txt").size(), 1000u);
  EXPECT_EQ(r.rec.Pass("big.txt"), 0);
  EXPECT_EQ(r.rec.Pass("next.txt"), 1);
  EXPECT_EQ(r.rec.Codes(), std::vector<int>{msgCrcFailed});
}

TEST(UnZIP, DeepStoredPathsAreRefusedWithoutFolders) {
  // 20,000 levels (40 KB of name): refused for that entry, nothing made,
  // memory and stack bounded; the entry after it is extracted.
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "a/";
  ScratchDir dir, out;
  std::string arc = Write(dir, "t.zip", BuildZip({{deep + "f.txt", "deep"}, {"ok.txt", "ok"}}));
  ZipRun r;
  TUnZIP u;
  RunZip(r, u, arc, out.path());
  EXPECT_EQ(ListFiles(out.path()), std::set<std::string>{"ok.txt"});
  EXPECT_FALSE(rtl::DirectoryExists(out / "a"));
  EXPECT_EQ(r.rec.Codes(), std::vector<int>{msgOpenError});
  EXPECT_EQ(r.rec.Pass("ok.txt"), 1);
}

TEST(UnZIP, EntriesSharingDataAreRefused) {
  // The second and third central headers name the first entry's local
  // header (a small archive that would write its data again and again).
  ScratchDir dir, out;
  const std::string a = std::string(100, 'a') + "PK\x03\x04" + std::string(2900, 'a');
  Bytes z = BuildZip({{"a.txt", a}, {"b.txt", "b"}, {"c.txt", "c"}});
  const size_t cd = rtl::GetU32(&z[z.size() - 6]);
  const size_t second = cd + 46 + 5, third = second + 46 + 5;
  rtl::PutU32(&z[second + 42], 0);
  rtl::PutU32(&z[third + 42], 30 + 5 + 100);  // a local header inside a.txt's data
  std::string arc = Write(dir, "t.zip", z);
  ZipRun r;
  TUnZIP u;
  RunZip(r, u, arc, out.path());
  EXPECT_EQ(ListFiles(out.path()), std::set<std::string>{"a.txt"});
  EXPECT_EQ(r.rec.Pass("a.txt"), 1);
  EXPECT_EQ(r.rec.Codes(), (std::vector<int>{msgOverlappingData, msgOverlappingData}));
  EXPECT_TRUE(r.rec.HasError("b.txt", msgOverlappingData));
  EXPECT_EQ(ArcMessage(msgOverlappingData),
            "Entry data overlap an earlier entry (possible zip bomb)");
}

}  // namespace
