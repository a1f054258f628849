// vorcli show and set: the Description page headless, over a private
// database; show never writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#else
#include <unistd.h>
#endif

#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "tests/cli/KvxFile.h"
#include "tests/common/TestUtil.h"

namespace {

using vortest::RunCli;
using vortest::SetEnv;

std::string Lines(std::string S) {  // the platform's line ends as LF
  std::string out;
  for (char c : S)
    if (c != '\r') out += c;
  return out;
}

// The current folder of the test (and so of the vorcli it starts) while
// the object lives.
class TInFolder {
 public:
  explicit TInFolder(const std::string& Folder) : back_(rtl::CurrentFolder()) { Change(Folder); }
  ~TInFolder() { Change(back_); }
  TInFolder(const TInFolder&) = delete;
  TInFolder& operator=(const TInFolder&) = delete;

 private:
  static void Change(const std::string& Folder) {
#ifdef _WIN32
    const int rc = ::_chdir(Folder.c_str());
#else
    const int rc = ::chdir(Folder.c_str());
#endif
    if (rc != 0) throw std::runtime_error("cannot change to " + Folder);
  }
  std::string back_;
};

}  // namespace

TEST(CliShow, SetThenShowFromEverySource) {
  vortest::ScratchDir dir;
  const std::string db = dir / "d.kvx", file = dir / "a.txt";
  vortest::WriteText(file, "x");
  std::string out, err;
  // A missing database is refused, and not created.
  EXPECT_EQ(RunCli({"show", file, "--db", db}, &out, &err), 1);
  EXPECT_NE(err.find("does not exist"), std::string::npos);
  EXPECT_FALSE(rtl::FileExists(db));

  EXPECT_EQ(RunCli({"set", "--db", db, file, "two\nlines"}, &out, &err), 0) << err;
  EXPECT_EQ(RunCli({"show", file, "--source", "--db=" + db}, &out, &err), 0) << err;
  EXPECT_EQ(Lines(out), "source: full key\ntwo\nlines\n");

  // The rich text round-trips through standard input.
  EXPECT_EQ(RunCli({"show", file, "--rtf", "--db", db}, &out, &err), 0);
  EXPECT_EQ(out.rfind("{\\rtf", 0), 0u);
  const std::string rtf = dir / "in.rtf";
  vortest::WriteText(rtf, out);
  const std::string other = dir / "b.txt";
  vortest::WriteText(other, "x");
  EXPECT_EQ(RunCli({"set", other, "-", "--db", db}, &out, &err, rtf), 0) << err;
  EXPECT_EQ(RunCli({"show", other, "--rtf", "--db", db}, &out, &err), 0);
  EXPECT_EQ(out, vortest::ReadText(rtf));

  // The name record: shown for a moved file, and not copied by show.
  rtl::ForceFolders(dir / "sub");
  const std::string moved = dir / "sub" + rtl::PathDelim + "a.txt";
  vortest::WriteText(moved, "x");
  const auto before = vortest::ReadBytes(db);
  TFileTime t0;
  int64_t size0;
  ASSERT_TRUE(rtl::FileStamp(db, t0, size0));
  EXPECT_EQ(RunCli({"show", moved, "--source", "--db", db}, &out, &err), 0);
  EXPECT_EQ(Lines(out), "source: name record " + file + "\ntwo\nlines\n");
  EXPECT_EQ(vortest::ReadBytes(db), before);
  TFileTime t1;
  int64_t size1;
  ASSERT_TRUE(rtl::FileStamp(db, t1, size1));
  EXPECT_EQ(t0, t1);

  // The list file; an empty text deletes.
  vortest::WriteText(dir / "descript.ion", "c.txt listed here\r\n");
  vortest::WriteText(dir / "c.txt", "x");
  EXPECT_EQ(RunCli({"show", dir / "c.txt", "--source", "--db", db}, &out, &err), 0);
  EXPECT_EQ(Lines(out), "source: descript.ion\nlisted here\n");
  EXPECT_EQ(RunCli({"set", file, "", "--db", db}, &out, &err), 0) << err;
  EXPECT_EQ(RunCli({"show", file, "--db", db}, &out, &err), 1);
  EXPECT_EQ(out, "");
}

TEST(CliShow, ArchiveEntriesAndTheArchivePage) {
  if (vortest::FixturesDir().empty()) GTEST_SKIP() << "no fixtures";
  vortest::ScratchDir dir;
  const std::string db = dir / "d.kvx";
  std::string out, err;
  ASSERT_EQ(RunCli({"set", dir / "x", "seed", "--db", db}, &out, &err), 0) << err;
  const std::string zip = vortest::Fixture("zip/sh_infozip_mixed.zip");
  EXPECT_EQ(RunCli({"show", zip, "--source", "--db", db}, &out, &err), 0) << err;
  EXPECT_EQ(Lines(out).substr(0, 50), "source: archive entry README.TXT\nquis sit dolor ad");
  EXPECT_EQ(RunCli({"list", zip, "--page"}, &out, &err), 0);
  EXPECT_EQ(out.substr(0, 40), "File Name\tDate\tSize\tPacked\tPath\nDATA.BIN");
}

// A read-only show of a large database leaves a lookup cache in the user's
// cache folder; the next show answers through it alike.
TEST(CliShow, LargeDatabaseGetsALookupCache) {
  vortest::ScratchDir dir;
  const char* env = rtl::kWindows ? "LOCALAPPDATA" : "XDG_CACHE_HOME";
  const char* old = std::getenv(env);
  const std::string saved = old ? old : "", cache = dir / "cache";
  SetEnv(env, cache);
  std::string data;
  std::vector<vortest::RawEntry> entries;
  for (int i = 7999; i >= 0; --i) {  // descending, as stored
    char name[32];
    std::snprintf(name, sizeof name, "f%05d.txt", i);
    const std::string value = "description " + std::to_string(i);
    entries.push_back({dir / name, uint32_t(data.size()), uint32_t(value.size()), 0});
    data += value;
  }
  const std::string db = dir / "big.kvx", file = dir / "f04321.txt";
  vortest::WriteText(db, vortest::RawKvx(data, entries));
  vortest::WriteText(file, "x");
  auto cacheFiles = [&] {
    int n = 0;
    rtl::ForEachEntry(rtl::IncludeTrailingPathDelimiter(cache) +
                          (rtl::kWindows ? "Vorendo\\Cache\\kvx\\*.kxc" : "vorendo/kvx/*.kxc"),
                      [&](const rtl::TSearchRec&) { return ++n, true; });
    return n;
  };
  std::string out, err;
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(RunCli({"show", file, "--db", db}, &out, &err), 0) << err;
    EXPECT_EQ(Lines(out), "description 4321\n");
    EXPECT_EQ(cacheFiles(), 1);
  }
  SetEnv(env, saved);
}

// A PATH typed relative to the current folder is the full path the window
// gets from the shell: the folder's descript.ion is found, set files under
// the full key, and info shows the full path.
TEST(CliShow, RelativePathsAreFullPaths) {
  vortest::ScratchDir dir;
  const std::string sep(1, rtl::PathDelim);
  const std::string db = dir / "d.kvx", sub = dir / "sub";
  ASSERT_TRUE(rtl::ForceFolders(sub));
  vortest::WriteText(dir / "descript.ion", "a.txt Hello\r\n");
  vortest::WriteText(dir / "a.txt", "hi");
  vortest::WriteText(dir / "b.txt", "hi");
  std::string out, err;
  ASSERT_EQ(RunCli({"set", dir / "seed", "seed", "--db", db}, &out, &err), 0) << err;

  struct Case {
    std::string folder, path;
  } lists[] = {
      {dir.path(), "a.txt"},
      {dir.path(), "." + sep + "a.txt"},
      {sub, ".." + sep + "a.txt"},
      {sub, ".." + sep + "sub" + sep + ".." + sep + "a.txt"},
  };
  for (const Case& c : lists) {
    TInFolder in(c.folder);
    EXPECT_EQ(RunCli({"show", c.path, "--source", "--db", db}, &out, &err), 0) << c.path << err;
    EXPECT_EQ(Lines(out), "source: descript.ion\nHello\n") << c.path;
  }

  {
    TInFolder in(dir.path());
    ASSERT_EQ(RunCli({"set", "b.txt", "typed here", "--db", db}, &out, &err), 0) << err;
    ASSERT_EQ(RunCli({"info", "b.txt"}, &out, &err), 0) << err;
    EXPECT_EQ(out.rfind("File:              " + dir / "b.txt" + "\n", 0), 0u) << out;
  }
  {
    TInFolder in(sub);
    ASSERT_EQ(RunCli({"set", ".", "the folder", "--db", db}, &out, &err), 0) << err;
    EXPECT_EQ(RunCli({"show", ".." + sep + "b.txt", "--source", "--db", db}, &out, &err), 0);
    EXPECT_EQ(Lines(out), "source: full key\ntyped here\n");
  }
  EXPECT_EQ(RunCli({"show", dir / "b.txt", "--source", "--db", db}, &out, &err), 0) << err;
  EXPECT_EQ(Lines(out), "source: full key\ntyped here\n");
  EXPECT_EQ(RunCli({"show", sub, "--source", "--db", db}, &out, &err), 0) << err;
  EXPECT_EQ(Lines(out), "source: full key\nthe folder\n");
}
